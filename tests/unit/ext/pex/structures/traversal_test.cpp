// The walk of structure networks with a renderer whose primitives report
// pick hits: pick-one paths in both orders with the pick ids in effect,
// the last hit winning, a path that cannot grow dropping its hit and
// recording BadAlloc, the depth limit checked before descending, and
// start paths that skip to their element running its attributes only, and
// the check that a pick start path follows the network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/pick_state.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/renderer_picking.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/structure_traversal.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"

namespace pex_test {
namespace {

constexpr uint8_t CreateStructure = 30, DestroyStructures = 32;
constexpr uint16_t PolylineType = 85, PickIdType = 68, LabelType = 76;

// Kept at file level because the execute table and the heap take plain functions, which have no
// way to reach the fixture.
int primitivesRun = 0;
bool failAllocations = false;

// Takes the place of the polyline's drawing procedure and reports a hit whenever it runs, so a
// test controls hits by where it puts polylines.
int HitPrimitive(ddRenderer *renderer, ddElement *) {
  primitivesRun++;
  renderer->ddContext->pickHit = 1;
  return 0;
}

void *FailingAllocate(size_t n) { return failAllocations ? nullptr : std::malloc(n); }
void *FailingResize(void *p, size_t n) { return failAllocations ? nullptr : std::realloc(p, n); }

// The renderer is put into the picking state by hand, so Walk() can start the traversal directly
// without a pick request.
class PexTraversal : public PexTestScreen {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    primitivesRun = 0;
    renderer = ddAllocRenderer(client(0).Id(900), &root()->drawable, nullptr);
    ASSERT_NE(renderer, nullptr);
    renderer->drawable = nullptr;  // no GCs: the primitives below draw nothing
    ASSERT_EQ(ddInitRenderer(renderer), 0);
    renderer->state = ddRendererState::Picking;
    renderer->pickType = ddPickType::One;
    renderer->executeTable[PolylineType] = HitPrimitive;
    pick.state = ddCreatePickState();
  }
  void TearDown() override {
    ddFreePickState(pick.state);
    ddFreeRenderer(renderer);
    PexTestScreen::TearDown();
  }

  // Each inner vector is one command in words, the first giving just the type. All words are
  // stored first and the header is then written over the first one: {68, 9} becomes type 68,
  // length 2 and the word 9. Elements are numbered from 1 in the order given.
  ddStructureHandle *Make(const std::vector<std::vector<uint32_t>> &elements) {
    TestClient &c = client(0);
    uint32_t id = c.Id(++made);
    EXPECT_EQ(Pex(c, CreateStructure, Body(c).Card32(id)), 0);
    auto *s = static_cast<ddStructureHandle *>(FindResourceByType(id, PEX.structureType));
    for (const auto &words : elements) {
      std::vector<uint8_t> command(4 * words.size());
      for (size_t i = 0; i < words.size(); i++) PEXStore32(&command[4 * i], words[i]);
      PEXStore16(&command[0], uint16_t(words[0]));
      PEXStore16(&command[2], uint16_t(words.size()));
      EXPECT_EQ(ddStoreElements(s, {command.data(), 1}).error, 0);
    }
    return s;
  }
  static std::vector<uint32_t> Execute(ddStructureHandle *child) { return {75, child->sid}; }
  // The zeros have only to make a command that can be stored, as HitPrimitive doesn't look at the
  // element.
  static std::vector<uint32_t> Polyline() { return {PolylineType, 0, 0, 0}; }
  static std::vector<uint32_t> PickId(uint32_t id) { return {PickIdType, id}; }
  static std::vector<uint32_t> Label() { return {LabelType, 1}; }

  // Returns a copy, so what a test compares doesn't depend on the list. A missing list reads as an
  // empty path, since the list may not exist before a hit.
  std::vector<ddPickPathEntry> Path() const {
    const PEXTypedList *path = pick.state->path;
    if (!path) return {};
    const ddPickPathEntry *e = PEXTypedListItems<ddPickPathEntry>(path);
    return {e, e + path->count};
  }
  // Walks the whole structure, from element 1 to its last. Errors met on the way are read from
  // state->error, which is why some tests ignore the result.
  int Walk(ddStructureHandle *root, ddTraversalState *state) {
    return ddTraverseStructure(renderer, root, 1, root->pStruct->numElements, &pick, nullptr, state);
  }

  ddRenderer *renderer = nullptr;
  ddPickHandle pick{};
  uint32_t made = 0;
};

bool Same(const ddPickPathEntry &e, ddStructureHandle *s, uint32_t offset, uint32_t pickId) {
  return e.structure == s && e.offset == offset && e.pickId == pickId;
}

TEST_F(PexTraversal, PickOneRecordsTheLastHitInEitherPathOrder) {
  ddStructureHandle *leaf = Make({Label(), Polyline(), PickId(9), Polyline()});
  ddStructureHandle *root = Make({PickId(7), Label(), Execute(leaf)});
  for (uint16_t order : {0, 1}) {
    pick.state->pathOrder = order;
    ddTraversalState state = {};
    EXPECT_EQ(Walk(root, &state), 0);
    EXPECT_EQ(state.error, 0);
    EXPECT_EQ(pick.state->status, 1);
    std::vector<ddPickPathEntry> path = Path();
    ASSERT_EQ(path.size(), 2u);
    // Order 0 lists the path from the root down and order 1 from the hit up, so the same two
    // entries are expected at swapped places.
    const ddPickPathEntry &top = path[order == 0 ? 0 : 1], &hit = path[order == 0 ? 1 : 0];
    // The root's entry names its third element, the one that executes the leaf, with pick id 7 set
    // before it.
    EXPECT_TRUE(Same(top, root, 3, 7));
    EXPECT_TRUE(Same(hit, leaf, 4, 9));  // the second hit, under the pick id set before it
  }
  // Two walks over two polylines each: a hit doesn't end the walk, which is how the last one wins.
  EXPECT_EQ(primitivesRun, 4);
}

TEST_F(PexTraversal, AHitWhosePathCannotGrowIsDroppedWithBadAlloc) {
  ddStructureHandle *root = Make({Polyline()});
  PEXTypedListFree(pick.state->path);  // made on demand, when the hit comes
  pick.state->path = nullptr;
  RuntimeHeap saved = ServerRuntimeHeap;
  ServerRuntimeHeap.allocate = FailingAllocate;
  ServerRuntimeHeap.resize = FailingResize;
  ddTraversalState state = {};
  // The structure is stored already, so the refusal falls on the walk alone. The flag and the heap
  // are both put back before anything is checked.
  failAllocations = true;
  Walk(root, &state);
  failAllocations = false;
  ServerRuntimeHeap = saved;
  // The failure is reported through the state, while the pick state shows neither a hit nor a
  // partial path.
  EXPECT_EQ(state.error, ErrorBadAlloc);
  EXPECT_EQ(pick.state->status, 0);
  EXPECT_TRUE(Path().empty());
}

TEST_F(PexTraversal, TheDepthLimitIsCheckedBeforeDescending) {
  ddStructureHandle *leaf = Make({Polyline()});
  ddStructureHandle *root = Make({Execute(leaf), Polyline()});
  // The first value is the last depth allowed, where the root runs but the leaf may not. The
  // second is close to the top of 16 bits, where two more steps would wrap to 0 and pass a check
  // made too late.
  for (uint16_t start : {uint16_t(ddMaxTraversalDepth - 1), uint16_t(65534)}) {
    primitivesRun = 0;
    ddTraversalState state = {};
    state.depth = start;
    Walk(root, &state);
    EXPECT_EQ(primitivesRun, 1) << start;  // the root's own primitive only
  }
  ddTraversalState state = {};
  // One level higher the leaf lands exactly on the last allowed depth, so its primitive runs as
  // well as the root's.
  state.depth = ddMaxTraversalDepth - 2;
  primitivesRun = 0;
  Walk(root, &state);
  EXPECT_EQ(primitivesRun, 2);
}

TEST_F(PexTraversal, SkippingToAPickStartPathRunsNoPrimitiveBeforeItsElement) {
  ddStructureHandle *leaf = Make({Polyline(), Polyline(), Polyline()});
  ddStructureHandle *root = Make({Polyline(), Execute(leaf), Polyline()});
  PEXTypedList *start = PEXTypedListCreate(PEXListPickPath);
  // The path goes through the root's second element, which executes the leaf, to the leaf's second
  // polyline.
  ddPickPathEntry entries[2] = {{root, 2, 0}, {leaf, 2, 0}};
  ASSERT_EQ(PEXTypedListAdd(entries, 2, start), 0);
  ddSetPickStartPath(renderer, start);
  ddTraversalState state = {};
  state.mode = ddTraversalMode::SkipToPickStart;
  // The cursor points into the list the renderer holds, so the start path must be set before it is
  // taken.
  state.pickCursor = PEXTypedListItems<ddPickPathEntry>(renderer->pickStartPath);
  Walk(root, &state);
  // The element the path ends at is skipped as well, so the leaf resumes at its third.
  EXPECT_EQ(primitivesRun, 2);  // the leaf's third and the root's last
  // The last hit is in the root itself, so the path is a single entry, with pick id 0 as none was
  // set.
  EXPECT_TRUE(Same(Path().back(), root, 3, 0));
}

}  // namespace
}  // namespace pex_test

namespace pex_test {
namespace {

TEST_F(PexTraversal, APickStartPathMustFollowTheNetworkThroughLiveStructures) {
  ddStructureHandle *leaf = Make({Polyline(), Polyline()});
  ddStructureHandle *root = Make({Label(), Execute(leaf)});
  ddStructureHandle *gone = Make({Polyline()});
  struct Case {
    std::vector<ddPickPathEntry> path;
    bool valid;
  };
  // Offset 0 and any existing element are valid at the end of a path, but an entry before the end
  // has to name an element that executes the next structure.
  const Case cases[] = {
      {{}, true},
      {{{root, 0, 0}}, true},
      {{{root, 2, 0}}, true},
      {{{leaf, 1, 0}}, true},  // any structure may begin a path
      {{{root, 3, 0}}, false},  // past the end
      {{{root, 2, 0}, {leaf, 2, 0}}, true},
      {{{root, 2, 0}, {leaf, 3, 0}}, false},
      {{{root, 1, 0}, {leaf, 1, 0}}, false},  // a label executes nothing
      {{{root, 2, 0}, {root, 1, 0}}, false},  // not the structure executed
      {{{root, 0, 0}, {leaf, 1, 0}}, false},
      {{{gone, 0, 0}}, false},                // destroyed below
  };
  // Holding a reference keeps the destroyed structure's memory readable, so the last case tests
  // the check and not a dangling pointer.
  PEXTypedList *holdsGone = PEXTypedListCreate(PEXListPickPath);
  const ddPickPathEntry entry = {gone, 0, 0};
  ASSERT_EQ(PEXTypedListAdd(&entry, 1, holdsGone), 0);
  ddHoldPickPath(holdsGone, false);
  TestClient &c = client(0);
  // Destroyed after the table is built, so its entries name the structure by the pointer it had
  // while alive.
  ASSERT_EQ(Pex(c, DestroyStructures, Body(c).Card32(1).Card32(gone->sid)), 0);
  for (const Case &k : cases) {
    PEXTypedList *path = PEXTypedListCreate(PEXListPickPath);
    ASSERT_EQ(PEXTypedListAdd(k.path.data(), uint32_t(k.path.size()), path), 0);
    EXPECT_EQ(ddValidatePickStartPath(path), k.valid ? 0 : PEXErrorCode(PEXPathError)) << &k - cases;
    // These paths took no references, so just the list is freed; the one that holds the destroyed
    // structure goes through ddFreePickPath.
    PEXTypedListFree(path);
  }
  ddFreePickPath(holdsGone);  // the destroyed structure goes with its last reference
}

}  // namespace
}  // namespace pex_test
