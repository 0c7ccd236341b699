// Structure networks seen from the workstations' side, which no client can
// reach yet: appearance counts as postings and links come and go, a
// doubling chain counted without walking its paths, destruction unposting
// each posting once through the workstations' hook, counted references
// and ChangeStructureRefs moving postings.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wks_appearance.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"

namespace pex_test {
namespace {

constexpr uint8_t CreateStructure = 30;

// Gives distinct non-null addresses, such as 0x200 for 2, which serve as keys to compare. Nothing
// may dereference them.
ddPhigsWks *Workstation(uintptr_t n) { return reinterpret_cast<ddPhigsWks *>(n * 0x100); }

// Structures are created by client requests and so are real resources, while links and postings go
// straight to the store's functions. Tests can then look at counts and lists directly.
class PexNetwork : public PexTestScreen {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    saved = ddStructureStore.workstations;
    // The workstations here are bare addresses: no workstation procedure
    // may reach them, only the hooks a test installs.
    ddStructureStore.workstations = {};
  }
  void TearDown() override {
    // The structures still posted to bare addresses go first.
    ddStructureStore.workstations = {};
    // The clients' resources have to go while the hooks are empty. Restoring the saved hooks first
    // could pass a bare address to a real workstation procedure.
    PexTestScreen::TearDown();
    ddStructureStore.workstations = saved;
  }

  // The structure belongs to the resource table under its new id, so tests don't free it.
  ddStructureHandle *Make() {
    TestClient &c = client(0);
    uint32_t id = c.Id(++made);
    EXPECT_EQ(Pex(c, CreateStructure, Body(c).Card32(id)), 0);
    return static_cast<ddStructureHandle *>(FindResourceByType(id, PEX.structureType));
  }
  // Returns levels + 1 structures from the top down, with times execute elements between
  // neighbours. Chain(40, 2) has its leaf at index 40, reached from the top in 2^40 ways.
  std::vector<ddStructureHandle *> Chain(int levels, int times) {
    std::vector<ddStructureHandle *> chain = {Make()};
    for (int i = 0; i < levels; i++) {
      chain.push_back(Make());
      Link(chain[i], chain[i + 1], times);
    }
    return chain;
  }
  // Builds times commands of two words, type 75 and the child's id, and stores them in one call.
  // It expects success, so a link that should be refused is stored by hand.
  static void Link(ddStructureHandle *parent, ddStructureHandle *child, int times = 1) {
    std::vector<uint8_t> commands(8 * times);
    for (int i = 0; i < times; i++) {
      PEXStore16(&commands[8 * i], 75);
      PEXStore16(&commands[8 * i + 2], 2);
      PEXStore32(&commands[8 * i + 4], child->sid);
    }
    EXPECT_EQ(ddStoreElements(parent, {commands.data(), uint32_t(times)}).error, 0);
  }
  // Adds one posting, or takes one away with remove set. Posting twice to the same workstation
  // counts twice.
  static int Post(ddStructureHandle *s, ddPhigsWks *w, bool remove = false) {
    return ddUpdateStructureRefs(s, w, ddRefWorkstation, remove);
  }
  // Counts the ways down to the structure from postings above it. Its own posting is no such way,
  // so a posted structure with no posted ancestor has 0.
  static uint64_t Paths(ddStructureHandle *s, ddPhigsWks *w) { return ddAppearancePaths(s->pStruct, w); }

  uint32_t made = 0;
  ddWorkstationHooks saved;
};

TEST_F(PexNetwork, AppearanceCountsFollowLinksAndPostings) {
  ddStructureHandle *a = Make(), *b = Make(), *e = Make();
  ddPhigsWks *w = Workstation(1);
  Link(a, b);
  Link(b, e);
  ASSERT_EQ(Post(a, w), 0);
  EXPECT_EQ(Paths(a, w), 0u);
  EXPECT_EQ(Paths(b, w), 1u);
  EXPECT_EQ(Paths(e, w), 1u);
  Link(a, b);  // a second way through a
  EXPECT_EQ(Paths(e, w), 2u);
  // Removes the first of the two links from a to b, which leaves one way down.
  ddDeleteRange(a, 1, 1);
  EXPECT_EQ(Paths(b, w), 1u);
  EXPECT_EQ(Paths(e, w), 1u);
  ASSERT_EQ(Post(b, w), 0);
  // One way comes from a through b, the other from b's own posting; taking a's posting back below
  // leaves the second.
  EXPECT_EQ(Paths(e, w), 2u);
  Post(a, w, true);
  EXPECT_EQ(Paths(b, w), 0u);
  EXPECT_EQ(Paths(e, w), 1u);
  Post(b, w, true);
  // An appearance entry goes away when its count reaches zero and doesn't stay in the list as an
  // empty one.
  for (ddStructureHandle *s : {a, b, e}) EXPECT_EQ(s->pStruct->wksAppearOn.count, 0u);
}

TEST_F(PexNetwork, ADoublingChainIsCountedNotEnumerated) {
  std::vector<ddStructureHandle *> chain = Chain(40, 2);
  ddPhigsWks *w = Workstation(2);
  ASSERT_EQ(Post(chain[20], w), 0);
  // Twenty levels lie between the posting and the leaf, and each doubles the ways, giving 2^20.
  EXPECT_EQ(Paths(chain[40], w), uint64_t(1) << 20);
  // From the top the leaf would be reached 2^40 ways: refused, unchanged.
  EXPECT_EQ(Post(chain[0], w), ErrorBadAlloc);
  EXPECT_EQ(chain[0]->pStruct->wksPostedTo->count, 0u);
  EXPECT_EQ(Paths(chain[40], w), uint64_t(1) << 20);
  EXPECT_EQ(Paths(chain[1], w), 0u);
  // A link that would do the same is refused too, and the chain stays.
  ddStructureHandle *top = Make();
  ASSERT_EQ(Post(top, w), 0);
  std::vector<uint8_t> command(8);
  PEXStore16(&command[0], 75), PEXStore16(&command[2], 2), PEXStore32(&command[4], chain[0]->sid);
  EXPECT_EQ(ddStoreElements(top, {command.data(), 1}).error, ErrorBadAlloc);
  // A refused link may be left on neither side: no element in the would-be parent and no parent
  // recorded in the child.
  EXPECT_EQ(top->pStruct->numElements, 0u);
  EXPECT_EQ(chain[0]->pStruct->parents->count, 0u);
  EXPECT_EQ(Paths(chain[40], w), uint64_t(1) << 20);
  Post(chain[20], w, true);
  Post(top, w, true);
  for (ddStructureHandle *s : chain) EXPECT_EQ(s->pStruct->wksAppearOn.count, 0u);
}

// The hooks are plain functions, so what they see is kept in statics. Unpost removes the posting
// itself, as the store expects of a workstation.
struct HookRecord {
  static inline std::vector<ddPhigsWks *> unposted;
  static inline uint32_t told = 0;
  static int Unpost(ddPhigsWks *w, ddStructureHandle *s) {
    unposted.push_back(w);
    return ddUpdateStructureRefs(s, w, ddRefWorkstation, true);
  }
  static void ResourceChanged(int, PEXTypedList *workstations) { told = workstations->count; }
};

TEST_F(PexNetwork, DestroyingAStructureUnpostsEachPostingOnce) {
  ddStructureStore.workstations.unpost = HookRecord::Unpost;
  ddStructureStore.workstations.resourceChanged = HookRecord::ResourceChanged;
  HookRecord::unposted.clear();
  ddStructureHandle *s = Make(), *child = Make(), *above = Make();
  ddPhigsWks *w1 = Workstation(1), *w2 = Workstation(2), *w3 = Workstation(3);
  Link(above, s);
  Link(s, child);
  Post(s, w1), Post(s, w2), Post(s, w1), Post(above, w3);
  // Two postings of s to w1 times one link to the child. Destroying s must therefore call the hook
  // for w1 twice, in the order posted.
  EXPECT_EQ(Paths(child, w1), 2u);
  ReleaseResource(s->sid, 0);
  EXPECT_EQ(HookRecord::unposted, (std::vector<ddPhigsWks *>{w1, w2, w1}));
  EXPECT_EQ(HookRecord::told, 3u);  // w1, w2 and w3, which it appeared on
  EXPECT_EQ(child->pStruct->wksAppearOn.count, 0u);
  EXPECT_EQ(child->pStruct->parents->count, 0u);
  // The element in the parent that executed s is deleted with it, so no reference to the destroyed
  // structure stays in the network.
  EXPECT_EQ(above->pStruct->numElements, 0u);
}

TEST_F(PexNetwork, CountedReferencesKeepADestroyedStructure) {
  ddStructureHandle *s = Make(), *parent = Make();
  Link(parent, s);
  // Two references of different kinds, neither tied to a workstation, keep the structure's memory
  // after its resource is released.
  ddUpdateStructureRefs(s, nullptr, ddRefPickPath, false);
  ddUpdateStructureRefs(s, nullptr, ddRefCounted, false);
  ReleaseResource(s->sid, 0);
  EXPECT_EQ(s->sid, PEXAlreadyFreed);
  EXPECT_EQ(parent->pStruct->numElements, 0u);
  ddUpdateStructureRefs(s, nullptr, ddRefPickPath, true);
  // One reference is still held, so the structure can be read and is merely marked to be freed.
  EXPECT_EQ(s->pStruct->freeFlag, 1);
  ddUpdateStructureRefs(s, nullptr, ddRefCounted, true);  // the last: freed (the sanitizer checks)
}

TEST_F(PexNetwork, ChangeStructureRefsMovesPostingsAndAppearances) {
  ddStructureHandle *parent = Make(), *old = Make(), *fresh = Make(), *leaf = Make();
  ddPhigsWks *w1 = Workstation(1), *w2 = Workstation(2);
  Link(parent, old);
  Link(fresh, leaf);
  Post(parent, w1), Post(old, w1), Post(old, w2), Post(fresh, w2);
  ASSERT_EQ(ddChangeStructureRefs(old, fresh), 0);
  EXPECT_EQ(old->pStruct->wksPostedTo->count, 0u);
  EXPECT_EQ(old->pStruct->wksAppearOn.count, 0u);
  // The posting to w2 that fresh already had and the one moved from old end up as one, hence 2 and
  // not 3.
  EXPECT_EQ(fresh->pStruct->wksPostedTo->count, 2u);
  EXPECT_EQ(Paths(fresh, w1), 1u);  // through the parent
  // One way starts at the posting moved to fresh, the other at the parent, whose execute element
  // now names fresh.
  EXPECT_EQ(Paths(leaf, w1), 2u);
  EXPECT_EQ(Paths(leaf, w2), 1u);
  EXPECT_EQ(ddExecutedStructure(parent->pStruct->zeroElement->next), fresh);
}

TEST_F(PexNetwork, TheDepthOfANetworkIsBounded) {
  // A chain of ddMaxNetworkDepth - 1 links has ddMaxNetworkDepth structures, the deepest allowed;
  // one more below its end is refused.
  std::vector<ddStructureHandle *> chain = Chain(int(ddMaxNetworkDepth) - 1, 1);
  EXPECT_EQ(ddCheckNewLink(chain.back(), Make()), ErrorBadAlloc);
  // A link back to an ancestor, or to the structure itself, would close a cycle, and it is told
  // apart from excess depth by its error.
  EXPECT_EQ(ddCheckNewLink(chain[1], chain[0]), ErrorBadMatch);
  EXPECT_EQ(ddCheckNewLink(chain[5], chain[5]), ErrorBadMatch);
  // A shortcut from top to bottom is accepted because it makes no path longer.
  EXPECT_EQ(ddCheckNewLink(chain[0], chain.back()), ErrorSuccess);
  EXPECT_NE(ddWalkNetwork(chain[0], ddWalkDirection::Children, ddWalkOrder::Topological), nullptr);
}

}  // namespace
}  // namespace pex_test
