// Name sets and pipeline contexts in the device layer with stand-in
// renderers: the references that keep a freed set alive through contexts
// and users, the filter test, a context's deletion with renderers that
// leave its list as they drop it, and a level list that cannot be made.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"

namespace pex_test {
namespace {

constexpr uint8_t CreatePipelineContext = 14, CopyPipelineContext = 15, FreePipelineContext = 16,
                  GetPipelineContext = 17, ChangePipelineContext = 18, CreateNameSet = 49, FreeNameSet = 51;
// Both items lie above 31, so Mask puts them in the second word, as bits 28 and 31.
constexpr int NameSetItem = 60, PscItem = 63;

// Renderers in the order LeaveAndRecord saw them. It is global because the hook is a plain
// function with no state of its own; SetUp empties it for each test.
std::vector<void *> dropped;

class PexNameSetsAndContexts : public PexTestScreen {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    saved = ddUsers;
    dropped.clear();
  }
  void TearDown() override {
    // The hooks are restored before the base class tears down, so nothing it does can reach a hook
    // installed by a test.
    ddUsers = saved;
    PexTestScreen::TearDown();
  }

  // Items of bits 32-63 in the second mask word.
  static Wire &Mask(Wire &w, int item) {
    // Item 60 yields the words 0, 1 << 28, 0. Each conditional evaluates its shift only when the
    // count is in range, as shifting a 32-bit value by 32 or more is undefined.
    return w.Card32(item < 32 ? 1u << item : 0).Card32(item >= 32 ? 1u << (item - 32) : 0).Card32(0);
  }
  int NewContext(TestClient &c, uint32_t id) {
    // The three trailing zero words are an empty item mask, so no attribute values follow.
    Wire body = Body(c).Card16(PEXIeee754_32).Pad(2).Card32(id).Card32(0).Card32(0).Card32(0);
    return Pex(c, CreatePipelineContext, body);
  }
  int NameSetOf(TestClient &c, uint32_t pc, uint32_t set) {
    Wire body = Body(c).Card16(PEXIeee754_32).Pad(2).Card32(pc);
    return Pex(c, ChangePipelineContext, Mask(body, NameSetItem).Card32(set));
  }
  int Levels(TestClient &c, uint32_t pc, const std::vector<float> &levels) {
    Wire body = Body(c).Card16(PEXIeee754_32).Pad(2).Card32(pc);
    // The length covers 24 padding bytes, the count with its own padding (4 bytes) and the floats:
    // two levels give 28 + 8 = 36. It must fit 16 bits, which allows at most 16376 levels.
    Mask(body, PscItem).Card16(PEXPSCWcLevelCurves).Card16(uint16_t(28 + 4 * levels.size())).Pad(24);
    body.Card16(uint16_t(levels.size())).Pad(2);
    for (float v : levels) Float(body, v);
    return Pex(c, ChangePipelineContext, body);
  }
  // Returns null once the id no longer resolves, which is how the tests see that a client's name
  // is gone even though the set may live on.
  static ddNameSet *SetOf(uint32_t id) {
    auto *handle = static_cast<ddNameSetHandle *>(FindResourceByType(id, PEX.nameSetType));
    return handle ? handle->nameSet : nullptr;
  }
  static ddPipelineContext *ContextOf(uint32_t id) {
    return static_cast<ddPipelineContext *>(FindResourceByType(id, PEX.pipelineContextType));
  }

  ddUserProcs saved;
};

TEST_F(PexNameSetsAndContexts, ContextsCountTheirNameSetThroughChangeCopyFreeAndReuse) {
  TestClient &c = client(0);
  uint32_t a = c.Id(1), b = c.Id(2), pc = c.Id(3), copy = c.Id(4);
  ASSERT_EQ(Pex(c, CreateNameSet, Body(c).Card32(a)), 0);
  ASSERT_EQ(Pex(c, CreateNameSet, Body(c).Card32(b)), 0);
  // The pointers are kept because the id will stop leading to setB while the contexts still hold
  // it.
  ddNameSet *setA = SetOf(a), *setB = SetOf(b);
  ASSERT_EQ(NewContext(c, pc), 0);
  ASSERT_EQ(NewContext(c, copy), 0);
  ASSERT_EQ(NameSetOf(c, pc, a), 0);
  EXPECT_EQ(setA->refCount, 1u);
  // Replacing the set must release the old reference as well as take the new one, so the counts
  // move from 1 and 0 to 0 and 1.
  ASSERT_EQ(NameSetOf(c, pc, b), 0);
  EXPECT_EQ(setA->refCount, 0u);
  EXPECT_EQ(setB->refCount, 1u);
  Wire body = Body(c).Card32(pc).Card32(copy);
  ASSERT_EQ(Pex(c, CopyPipelineContext, Mask(body, NameSetItem)), 0);
  EXPECT_EQ(setB->refCount, 2u);
  // Freed by its client, the set stays for the two contexts; the id is
  // free for a new set that they do not see.
  ASSERT_EQ(Pex(c, FreeNameSet, Body(c).Card32(b)), 0);
  EXPECT_EQ(SetOf(b), nullptr);
  ASSERT_EQ(Pex(c, CreateNameSet, Body(c).Card32(b)), 0);
  // The old set is still allocated here, so the new one cannot share its address and the
  // comparison is meaningful.
  EXPECT_NE(SetOf(b), setB);
  EXPECT_EQ(ContextOf(pc)->attributes.pNameSet->nameSet, setB);
  EXPECT_EQ(ContextOf(pc)->attributes.pNameSet->id, PEXAlreadyFreed);
  ASSERT_EQ(Pex(c, FreePipelineContext, Body(c).Card32(pc)), 0);
  EXPECT_EQ(setB->refCount, 1u);
  ASSERT_EQ(Pex(c, FreePipelineContext, Body(c).Card32(copy)), 0);  // the last: the old set goes
  // The count of 0 shows that the contexts released the set they held and did not look it up again
  // by the reused id.
  EXPECT_EQ(SetOf(b)->refCount, 0u);
  // An unknown set is the NameSet error with nothing kept.
  ASSERT_EQ(NewContext(c, pc), 0);
  EXPECT_EQ(NameSetOf(c, pc, c.Id(99)), PEXErrorCode(PEXNameSetError));
  EXPECT_EQ(ContextOf(pc)->attributes.pNameSet, nullptr);
}

TEST_F(PexNameSetsAndContexts, AUserOfTwoFiltersKeepsTheSetUntilBothGo) {
  TestClient &c = client(0);
  uint32_t id = c.Id(5);
  ASSERT_EQ(Pex(c, CreateNameSet, Body(c).Card32(id)), 0);
  // The handle is fetched before the free, since afterwards the id no longer finds it.
  auto *handle = static_cast<ddNameSetHandle *>(FindResourceByType(id, PEX.nameSetType));
  int renderer = 0, workstation = 0;
  // The same renderer registers twice and so holds two references; one removal must leave the
  // other in place.
  ASSERT_EQ(ddUpdateNameSetRefs(handle, &renderer, PEXRefRenderer, false), 0);
  ASSERT_EQ(ddUpdateNameSetRefs(handle, &renderer, PEXRefRenderer, false), 0);
  ASSERT_EQ(ddUpdateNameSetRefs(handle, &workstation, PEXRefWorkstation, false), 0);
  EXPECT_EQ(ddUpdateNameSetRefs(handle, &renderer, 7, false), ErrorBadValue);
  ASSERT_EQ(Pex(c, FreeNameSet, Body(c).Card32(id)), 0);
  EXPECT_EQ(handle->id, PEXAlreadyFreed);
  ddUpdateNameSetRefs(handle, &renderer, PEXRefRenderer, true);
  ddUpdateNameSetRefs(handle, &workstation, PEXRefWorkstation, true);
  // One renderer reference remains, so the handle and its set may still be read. After the next
  // call neither may be touched.
  EXPECT_EQ(handle->nameSet->rendRefs->count, 1u);
  ddUpdateNameSetRefs(handle, &renderer, PEXRefRenderer, true);  // the last: the set goes
}

ddNameBits Names(std::initializer_list<uint32_t> names) {
  ddNameBits bits = {};
  // Name 200 becomes bit 8 of word 6, and name 3 bit 3 of word 0. The index is not checked, so
  // names must fit the words array.
  for (uint32_t n : names) bits.words[n / 32] |= 1u << (n % 32);
  return bits;
}

TEST_F(PexNameSetsAndContexts, FilterFlags) {
  const ddNameBits three = Names({3}), other = Names({200}), none = {};
  // Highlighting and invisibility filters are pointers and may be null, while pick and search
  // filters are held by value and are empty when unused. The pointers refer to the locals above,
  // which outlive the loop.
  struct Case {
    const char *what;
    uint16_t purpose;
    const ddNameBits *highlightIncl, *highlightExcl, *invisibleIncl;
    ddNameBits pickIncl, searchNormalIncl, searchInvertedIncl, searchInvertedExcl;
    ddNameBits current;
    uint16_t flags;
  };
  // The flags combine: the highlighted row expects 1 more than the row excluded from it, and the
  // invisible row 2 more. An empty current set yields 0 when rendering, even with filters present,
  // but passes a search that has none. Inverted inclusion rejects a match unless the exclusion
  // matches too.
  const Case cases[] = {
      {"rendering passes", PEXTraverseRender, nullptr, nullptr, nullptr, {}, {}, {}, {}, three, PEXPassesFilter},
      {"highlighted", PEXTraverseRender, &three, nullptr, nullptr, {}, {}, {}, {}, three, 5},
      {"excluded from highlighting", PEXTraverseRender, &three, &three, nullptr, {}, {}, {}, {}, three, 4},
      {"invisible", PEXTraverseRender, &other, nullptr, &three, {}, {}, {}, {}, three, 6},
      {"empty current set: nothing", PEXTraverseRender, &three, nullptr, &three, {}, {}, {}, {}, none, 0},
      {"picked", PEXTraversePick, nullptr, nullptr, nullptr, three, {}, {}, {}, three, PEXPassesFilter},
      {"not picked", PEXTraversePick, nullptr, nullptr, nullptr, other, {}, {}, {}, three, 0},
      {"search without filters passes, even empty", PEXTraverseSearch, nullptr, nullptr, nullptr, {}, {}, {}, {},
       none, PEXPassesFilter},
      {"search normal inclusion", PEXTraverseSearch, nullptr, nullptr, nullptr, {}, three, {}, {}, three, 4},
      {"search normal inclusion missed", PEXTraverseSearch, nullptr, nullptr, nullptr, {}, other, {}, {}, three, 0},
      {"search inverted inclusion", PEXTraverseSearch, nullptr, nullptr, nullptr, {}, {}, three, {}, three, 0},
      {"search inverted, excluded again", PEXTraverseSearch, nullptr, nullptr, nullptr, {}, {}, three, three, three,
       4},
  };
  for (const Case &k : cases) {
    // Zeroing gives the filters a case does not set a null or empty value, so nothing carries over
    // from the previous case.
    ddNameFilters filters = {};
    filters.traversalPurpose = k.purpose;
    filters.highlightIncl = k.highlightIncl;
    filters.highlightExcl = k.highlightExcl;
    filters.invisibilityIncl = k.invisibleIncl;
    filters.pickIncl = k.pickIncl;
    filters.searchNormalIncl = k.searchNormalIncl;
    filters.searchInvertedIncl = k.searchInvertedIncl;
    filters.searchInvertedExcl = k.searchInvertedExcl;
    EXPECT_EQ(ddComputeFilterFlags(filters, k.current), k.flags) << k.what;
  }
}

// The hook receives the renderer but not the context, so the test must set this before it frees
// the context.
ddPipelineContext *droppedContext = nullptr;
void LeaveAndRecord(ddRenderer *renderer, uint32_t) {
  dropped.push_back(renderer);
  // As a renderer does: it leaves the context's list when it drops it.
  void *self = renderer;
  // The list takes the address of an entry, and an entry here is itself a pointer, hence the
  // address of a void pointer variable.
  PEXTypedListRemove(&self, droppedContext->rendRefs);
}

TEST_F(PexNameSetsAndContexts, DeletionDropsEveryRendererOnceWhileTheyLeaveTheList) {
  TestClient &c = client(0);
  uint32_t pc = c.Id(6);
  ASSERT_EQ(NewContext(c, pc), 0);
  ddPipelineContext *context = ContextOf(pc);
  int r1 = 0, r2 = 0, r3 = 0;
  for (void *r : {static_cast<void *>(&r1), static_cast<void *>(&r2), static_cast<void *>(&r3)})
    ASSERT_EQ(PEXTypedListAdd(&r, 1, context->rendRefs), 0);
  droppedContext = context;
  ddUsers.dropPipelineContext = LeaveAndRecord;
  ASSERT_EQ(Pex(c, FreePipelineContext, Body(c).Card32(pc)), 0);
  // Each removal shrinks the list during the deletion. A plain index walk over a list that closes
  // its gaps would drop r1, find r2 moved to slot 0, and go on to r3, missing r2.
  EXPECT_EQ(dropped, (std::vector<void *>{&r1, &r2, &r3}));
}

// Refuses one exact size and passes the rest to malloc, so the request's other allocations succeed
// and the failure lands on the chosen one.
struct FailingHeap {
  static inline size_t failSize = 0;
  static void *Allocate(size_t size) { return size == failSize ? nullptr : std::malloc(size); }
};

TEST_F(PexNameSetsAndContexts, ALevelListThatCannotBeMadeKeepsTheOldOne) {
  TestClient &c = client(0);
  uint32_t pc = c.Id(7);
  ASSERT_EQ(NewContext(c, pc), 0);
  ASSERT_EQ(Levels(c, pc, {0.25f, 0.5f}), 0);
  RuntimeHeap heap = ServerRuntimeHeap;
  // With 4-byte floats this is 12000 bytes, the size of the 3000 levels requested below.
  FailingHeap::failSize = 3 * sizeof(float) * 1000;
  ServerRuntimeHeap.allocate = FailingHeap::Allocate;
  int result = Levels(c, pc, std::vector<float>(3000, 1.0f));
  // The heap is restored before anything is asserted, so a failed check cannot leave the failing
  // allocator in place for later tests.
  ServerRuntimeHeap = heap;
  EXPECT_EQ(result, ErrorBadAlloc);
  const ddParaSurfCharacteristics &psc = ContextOf(pc)->attributes.psc;
  EXPECT_EQ(psc.pscType, PEXPSCWcLevelCurves);
  // This stops the test on a mismatch, because the next check reads the second level.
  ASSERT_EQ(psc.data.level.numLevels, 2);
  EXPECT_EQ(psc.data.level.levels[1], 0.5f);
  // The reply reports the old list.
  Wire get = Body(c).Card16(PEXIeee754_32).Pad(2).Card32(pc);
  ASSERT_EQ(Pex(c, GetPipelineContext, Mask(get, PscItem)), 0);
  // The 32-byte reply header is followed by 4 bytes of type and length, 28 fixed bytes and two
  // floats.
  ASSERT_EQ(c.output.size(), 32u + 4 + 28 + 8);
  uint16_t length;
  // The length follows the 2-byte type, which starts at offset 32.
  std::memcpy(&length, c.output.data() + 34, 2);
  EXPECT_EQ(length, 36);
}

}  // namespace
}  // namespace pex_test
