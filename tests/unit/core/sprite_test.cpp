// The sprite on small trees: the crossing events of pointer moves with
// their details in every relation of the windows, KeymapNotify after an
// entry, the shaped confinement against a pixel model, QueryPointer,
// WarpPointer with its source rectangle, and RecolorCursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cursor.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_test_screen.h"
#include "resource.h"
#include "sprite.h"

namespace {

using namespace input_test;
using window_test::As;
using window_test::Pair;
using window_test::ScreenHeight;
using window_test::ScreenWidth;
using window_test::TestClient;

// Bits 4 and 5 of an X event mask: EnterWindow and LeaveWindow.
constexpr uint32_t CrossingMask = 0x10 | 0x20;

// Clients 0 and 1 make the windows and client 2 listens on them, so what client 2 receives is the
// record of the sprite's path. A test calls MakeTree first when it wants names in that record.
// Name accepts null window pointers, so Crossings also works in a test that never makes this tree
// and then names its windows "?".
class SpriteTest : public InputTestScreen {
 protected:
  // root > a (4,4 30x30) > b (5,5 10x10: 9..19 on the root); root > c (40,4 20x20)
  void MakeTree(uint32_t mask = CrossingMask) {
    a = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 4, 4, 30, 30);
    b = MakeMapped(client(0), client(0).Id(2), a->drawable.id, 5, 5, 10, 10);
    c = MakeMapped(client(1), client(1).Id(3), root()->drawable.id, 40, 4, 20, 20);
    for (WindowRecord *w : {root(), a, b, c}) Select(client(2), w->drawable.id, mask);
    // Drops what building the tree sent, so the first look at the output shows the test's own
    // moves.
    for (auto &k : clients) k.output.clear();
  }
  std::string Name(uint32_t id) {
    if (id == root()->drawable.id) return "root";
    if (a && id == a->drawable.id) return "a";
    if (b && id == b->drawable.id) return "b";
    if (c && id == c->drawable.id) return "c";
    return id ? "?" : "none";
  }
  // The crossing events client 2 got since the last look, as text.
  std::vector<std::string> Crossings() {
    std::vector<std::string> seen;
    // Indexed by the event's detail code, so the order must stay that of the protocol's codes 0 to
    // 4.
    static const char *Details[] = {"Ancestor", "Virtual", "Inferior", "Nonlinear", "NonlinearVirtual"};
    for (const WireEvent &e : client(2).Packets()) {
      if (e.type != EventEnterNotify && e.type != EventLeaveNotify) continue;
      auto v = As<DeviceEventView>(e);
      std::string text = std::string(e.type == EventEnterNotify ? "enter " : "leave ") + Name(v.event) + " " +
                         Details[v.detail];
      if (v.child) text += " child " + Name(v.child);
      seen.push_back(text);
    }
    // The next call must report just the moves made after this one.
    client(2).output.clear();
    return seen;
  }
  WindowRecord *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(SpriteTest, MovesBetweenWindowsSendTheCrossingEventsOfTheirRelation) {
  MakeTree();
  ASSERT_EQ(SpriteWindow(), a);
  // Each row starts where the row before left the pointer, so rows can't be reordered alone. From
  // (10,10) in b to (50,10) in c, b and c are the two ends, a is passed on the way out, and the
  // root, as their common ancestor, gets nothing. The last row stays inside a, so no event is due.
  struct Move {
    int x, y;
    std::vector<std::string> events;
  } moves[] = {
      {10, 10, {"leave a Inferior", "enter b Ancestor"}},
      {50, 10, {"leave b Nonlinear", "leave a NonlinearVirtual child b", "enter c Nonlinear"}},
      {62, 46, {"leave c Ancestor", "enter root Inferior"}},
      {10, 10, {"leave root Inferior", "enter a Virtual child b", "enter b Ancestor"}},
      {20, 20, {"leave b Ancestor", "enter a Inferior"}},
      {21, 20, {}},
  };
  for (const Move &m : moves) {
    MoveTo(m.x, m.y);
    EXPECT_EQ(Crossings(), m.events) << m.x << "," << m.y;
  }
}

TEST_F(SpriteTest, CrossingEventsCarryThePositionStateAndFlags) {
  MakeTree();
  Post(EventKeyPress, ShiftKey);
  // c lies at (40,4) on the root, so the root position (50,10) is (10,6) within c. The pointer
  // starts in a, and going from a to c enters one window, hence a single enter event.
  MoveTo(50, 10);
  auto enters = client(2).EventsOfType(EventEnterNotify);
  ASSERT_EQ(enters.size(), 1u);
  auto e = As<DeviceEventView>(enters[0]);
  EXPECT_EQ(e.rootX, 50);
  EXPECT_EQ(e.eventX, 10);
  EXPECT_EQ(e.eventY, 6);
  EXPECT_EQ(e.state, 1) << "Shift is down";
  // Key and button events keep their same-screen flag in this byte, while crossing events keep
  // their mode there.
  EXPECT_EQ(e.sameScreenOrMode, NotifyNormal);
  EXPECT_EQ(e.flags, 3) << "same screen, and in the PointerRoot focus";
  EXPECT_EQ(e.sequence, uint16_t(client(2).record.sequence));
}

TEST_F(SpriteTest, EnteringAWindowIsNoMotionAndKeymapStateFollowsTheEntry) {
  MakeTree();
  // The 0x10 is EnterWindow. Leave events are not selected, so the two packets expected below are
  // the entry and the key map, and a motion event sent along with the entry would show up as a
  // third.
  Select(client(1), c->drawable.id, EventMaskPointerMotion | EventMaskKeymapState | 0x10);
  Post(EventKeyPress, KeyA);
  MoveTo(50, 10);
  std::vector<WireEvent> got = client(1).Packets();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, EventEnterNotify);
  EXPECT_EQ(got[1].type, EventKeymapNotify);
  // KeymapNotify has no sequence number: byte 0 is the type and the key bits follow, with those of
  // keys 0 to 7 left out. Byte n therefore holds keys 8n to 8n+7, and the key code indexes the
  // packet directly. Key 38, for example, is bit 6 of byte 4.
  EXPECT_TRUE(reinterpret_cast<const uint8_t *>(&got[1])[KeyA / 8] & (1 << (KeyA % 8)));
  MoveTo(51, 10);
  EXPECT_EQ(client(1).EventsOfType(EventMotionNotify).size(), 1u) << "a move within the window is a motion";
}

// The row search of the shaped confinement, one pixel at a time.
bool ModelConfine(BoxRegion *region, int *x, int *y) {
  // The extents are half-open: x2 and y2 are the first column and row outside the region.
  RegionBox found, e = region->extents;
  if (miRegionHasPoint(region, *x, *y, &found)) return true;
  // Looks for a pixel in row r, first from x to the right, then to the left. The right wins even
  // when the left is nearer: from x 20, with pixels at 18 and 50, the answer is 50. The point is
  // written on success alone, so each further row is searched from the original x.
  auto row = [&](int r) {
    if (r < e.y1 || r >= e.y2) return false;
    // Starting at the extents' edge serves a point left of the region, and the leftward loop below
    // does the same for a point right of it.
    for (int px = std::max(*x, int(e.x1)); px < e.x2; px++)
      if (miRegionHasPoint(region, px, r, &found)) return *x = px, *y = r, true;
    for (int px = std::min(*x - 1, e.x2 - 1); px >= e.x1; px--)
      if (miRegionHasPoint(region, px, r, &found)) return *x = px, *y = r, true;
    return false;
  };
  // Rows from y downwards come first, and the rows above are tried when those hold nothing,
  // however close they are.
  for (int r = std::max(*y, int(e.y1)); r < e.y2; r++)
    if (row(r)) return true;
  for (int r = std::min(*y - 1, e.y2 - 1); r >= e.y1; r--)
    if (row(r)) return true;
  // Reached just for an empty region, since otherwise some row within the extents holds a pixel.
  return false;
}

TEST(ConfinePointTest, FindsThePointTheRowSearchFinds) {
  // The fixed seed gives the same regions and points in each run, so a reported trial number can
  // be reproduced.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; trial++) {
    BoxRegion *region = miRegionNew(nullptr, 0);
    // Counts down to 0 inclusive, which unites one to five boxes. The region is thus never empty,
    // as ModelConfine needs in order to find a point.
    for (int n = random() % 5; n >= 0; n--) {
      int x = int(random() % 60), y = int(random() % 60);
      RegionBox box = {int16_t(x), int16_t(y), int16_t(x + 1 + random() % 20), int16_t(y + 1 + random() % 20)};
      BoxRegion *piece = miRegionNew(&box, 1);
      miRegionUnite(region, region, piece);
      miRegionFree(piece);
    }
    for (int i = 0; i < 40; i++) {
      // The boxes lie within 0 to 79 and the points run from -10 to 89, so points fall outside the
      // region on all four sides as well as in its gaps.
      int x = int(random() % 100) - 10, y = int(random() % 100) - 10;
      int mx = x, my = y;
      ASSERT_TRUE(ModelConfine(region, &mx, &my));
      ConfinePointToRegion(region, &x, &y);
      ASSERT_EQ(std::make_pair(x, y), std::make_pair(mx, my)) << "trial " << trial;
    }
    miRegionFree(region);
  }
  // A region 30000 rows high costs one look per band, not per pixel.
  RegionBox tall[] = {{0, 0, 10, 10}, {5, 30000, 6, 30001}};
  BoxRegion *sparse = miRegionNew(&tall[0], 1);
  BoxRegion *far = miRegionNew(&tall[1], 1);
  miRegionUnite(sparse, sparse, far);
  // Below y 20 the first row with a pixel is 30000, and there x comes back from 30000 to 5. The
  // big box ends just eleven rows above the point but loses, because the search goes down first.
  int x = 30000, y = 20;
  ConfinePointToRegion(sparse, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 30000));
  miRegionFree(sparse);
  miRegionFree(far);
}

// Overlays the start of the reply, so field order and sizes must match the wire. The members need
// no padding between them, which puts mask at byte 24.
struct QueryPointerView {
  uint8_t type, sameScreen;
  uint16_t sequence;
  uint32_t length, root, child;
  int16_t rootX, rootY, winX, winY;
  uint16_t mask;
};

TEST_F(SpriteTest, QueryPointerReportsThePositionAndTheChildOnTheWay) {
  MakeTree();
  // This point is inside b, so the sprite's path is root, a, b. Each query below reports the next
  // window on that path after the one asked about: a for the root, b for a. Within a, at (4,4), x
  // 12 becomes 8.
  MoveTo(12, 13);
  Post(EventButtonPress, 1);
  client(0).SetRequest(OpQueryPointer, 0, {root()->drawable.id});
  ASSERT_EQ(HandleQueryPointer(&client(0).record), 0);
  auto r = As<QueryPointerView>(client(0).Packets()[0]);
  EXPECT_EQ(r.sameScreen, 1);
  EXPECT_EQ(r.root, root()->drawable.id);
  EXPECT_EQ(r.child, a->drawable.id);
  EXPECT_EQ(r.rootX, 12);
  EXPECT_EQ(r.rootY, 13);
  EXPECT_EQ(r.mask, 0x100) << "button 1";
  client(0).SetRequest(OpQueryPointer, 0, {a->drawable.id});
  ASSERT_EQ(HandleQueryPointer(&client(0).record), 0);
  r = As<QueryPointerView>(client(0).Packets()[0]);
  EXPECT_EQ(r.child, b->drawable.id);
  EXPECT_EQ(r.winX, 8);
  client(0).SetRequest(OpQueryPointer, 0, {c->drawable.id});
  ASSERT_EQ(HandleQueryPointer(&client(0).record), 0);
  EXPECT_EQ(As<QueryPointerView>(client(0).Packets()[0]).child, 0u) << "the sprite is not inside c";
  client(0).SetRequest(OpQueryPointer, 0, {0x999});
  EXPECT_EQ(HandleQueryPointer(&client(0).record), ErrorBadWindow);
}

// The window under the pointer as a walk of every child finds it: the
// topmost mapped child whose outer box holds the point, level by level.
WindowRecord *WindowUnderPoint(WindowRecord *root, int x, int y) {
  WindowRecord *found = root;
  for (WindowRecord *w = root->firstChild; w;) {
    // Siblings are linked from the top of the stack down, so the first match is the visible one.
    // An unmapped window is passed over together with its whole subtree.
    if (w->mapped && PointInOuterBox(w, x, y)) {
      found = w;
      // Going into the children gives up the siblings below w for good: when no child holds the
      // point, the loop ends and w remains the answer.
      w = w->firstChild;
    } else {
      w = w->nextSibling;
    }
  }
  return found;
}

// Among more siblings than one block of the children's box table, every
// kind of tree change, over the pointer or away from it, leaves the sprite
// in the window a walk of the tree finds, with the crossing events sent.
TEST_F(SpriteTest, TheSpriteWindowFollowsEveryTreeChangeAmongManySiblings) {
  // Hides the fixture's window c, which stays null here because MakeTree is not called.
  TestClient &c = client(0);
  const uint32_t r = root()->drawable.id;
  // The seed repeats a run of the same build. The standard leaves open how the distribution
  // computes its numbers and in which order picks within one argument list run, so another
  // toolchain may go through other trees.
  std::mt19937 random(24);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<uint32_t> alive;
  uint32_t nextId = 1;
  auto make = [&](uint32_t parent) {
    uint32_t id = c.Id(nextId++);
    MakeMapped(c, id, parent, pick(-4, 60), pick(-4, 44), pick(1, 8), pick(1, 8), pick(0, 2));
    alive.push_back(id);
  };
  // The first 130 windows are children of the root, and the last 20 go into one of the first ten,
  // which gives the tree some depth.
  for (int i = 0; i < 150; i++) make(i < 130 || alive.empty() ? r : alive[size_t(pick(0, 9))]);
  Select(client(2), r, CrossingMask);
  auto request = [&](uint8_t op, std::vector<uint32_t> words) {
    c.SetRequest(op, 0, words);
    // Errors are returned but the loop below ignores them. Random picks include requests the
    // protocol refuses, such as reparenting a window into its own subtree, and the sprite must be
    // right after those too. An opcode not named here is handled as DestroyWindow, so a new one
    // needs its own branch.
    return op == OpMapWindow       ? HandleMapWindow(&c.record)
           : op == OpUnmapWindow   ? HandleUnmapWindow(&c.record)
           : op == OpReparentWindow ? HandleReparentWindow(&c.record)
                                   : HandleDestroyWindow(&c.record);
  };
  int x = 30, y = 20;
  MoveTo(x, y);
  for (int step = 0; step < 400; step++) {
    size_t at = size_t(pick(0, int(alive.size()) - 1));
    uint32_t id = alive[at];
    // Any live window, which may be no sibling at all or the very window being changed.
    uint32_t sibling = alive[size_t(pick(0, int(alive.size()) - 1))];
    switch (pick(0, 9)) {
      case 0: request(OpMapWindow, {id}); break;
      case 1: request(OpUnmapWindow, {id}); break;
      // Puts the corner up to 6 pixels left of and above the pointer's coordinates, so that a
      // child of the root often lands under the pointer.
      case 2: Configure(c, id, CWX | CWY, {uint32_t(x - pick(0, 6)), uint32_t(y - pick(0, 6))}); break;
      case 3: Configure(c, id, CWX | CWY | CWWidth | CWHeight, {uint32_t(pick(-4, 60)), uint32_t(pick(-4, 44)),
                                                              uint32_t(pick(1, 12)), uint32_t(pick(1, 12))});
        break;
      case 4: Configure(c, id, CWBorderWidth, {uint32_t(pick(0, 4))}); break;
      case 5: Configure(c, id, CWStackMode, {uint32_t(pick(StackAbove, StackOpposite))}); break;
      case 6: Configure(c, id, CWSibling | CWStackMode, {sibling, uint32_t(pick(StackAbove, StackOpposite))}); break;
      case 7: request(OpReparentWindow, {id, pick(0, 1) ? r : sibling, Pair(pick(-2, 30), pick(-2, 30))}); break;
      case 8:
        request(OpDestroyWindow, {id});
        // Destroying a window takes its descendants along, so all ids that no longer resolve are
        // dropped, not just this one. This has to precede the make below, which picks a parent
        // from the list. The window made there also keeps the list from being empty, which the
        // picks at the top of the loop rely on.
        alive.erase(std::remove_if(alive.begin(), alive.end(), [&](uint32_t w) { return !Window(w); }), alive.end());
        make(pick(0, 3) || alive.empty() ? r : alive[size_t(pick(0, int(alive.size()) - 1))]);
        break;
      default:
        c.SetRequest(OpCirculateWindow, uint8_t(pick(0, 1)), {pick(0, 1) ? r : Window(id)->parent->drawable.id});
        HandleCirculateWindow(&c.record);
        break;
    }
    WindowRecord *expected = WindowUnderPoint(root(), x, y);
    ASSERT_EQ(SpriteWindow(), expected) << "step " << step;
    // The pointer moves at one step in eight. In the steps between, the tree changes alone must
    // bring the sprite to the right window.
    if (step % 8 == 7) {
      x = pick(0, ScreenWidth - 1);
      y = pick(0, ScreenHeight - 1);
      MoveTo(x, y);
      ASSERT_EQ(SpriteWindow(), WindowUnderPoint(root(), x, y)) << "step " << step;
    }
  }
  EXPECT_FALSE(Crossings().empty());
}

// Windows made in rows fill the box table block by block; a window that
// leaves (unmapped first, so that no marking looks at its block) hands its
// slot to the last one made, far from the others of that block, and a
// reparented window takes a new slot: the sprite still finds each of them
// under the pointer.
TEST_F(SpriteTest, TheSpriteFindsWindowsThatChangedPlaceInTheBoxTable) {
  TestClient &c = client(0);
  const uint32_t r = root()->drawable.id;
  constexpr uint32_t Count = 200;  // rows of 20, three blocks and more
  // Window n + 1 is 2 x 2 at (3 * (n % 20), 4 * (n / 20)), with gaps of root between neighbours.
  // The last, n = 199, covers x 57 to 58 and y 36 to 37, and its two opposite corners are probed
  // before and after the removal.
  for (uint32_t n = 0; n < Count; n++) MakeMapped(c, c.Id(n + 1), r, int(n % 20) * 3, int(n / 20) * 4, 2, 2);
  auto check = [&](int x, int y, uint32_t id) {
    MoveTo(x, y);
    EXPECT_EQ(SpriteWindow(), Window(id)) << x << "," << y;
  };
  check(57, 36, c.Id(Count));
  c.SetRequest(OpUnmapWindow, 0, {c.Id(1)});
  ASSERT_EQ(HandleUnmapWindow(&c.record), 0);
  c.SetRequest(OpDestroyWindow, 0, {c.Id(1)});
  ASSERT_EQ(HandleDestroyWindow(&c.record), 0);
  check(58, 37, c.Id(Count));
  check(0, 0, r);
  check(3, 0, c.Id(2));
  // Window 199 leaves (54,36) for the origin of window 2, which it covers exactly: x 3 to 4, y 0
  // to 1. Its old place must then show the root.
  c.SetRequest(OpReparentWindow, 0, {c.Id(Count - 1), c.Id(2), Pair(0, 0)});
  ASSERT_EQ(HandleReparentWindow(&c.record), 0);
  check(54, 36, r);
  check(4, 1, c.Id(Count - 1));
  c.SetRequest(OpReparentWindow, 0, {c.Id(Count - 1), r, Pair(60, 40)});
  ASSERT_EQ(HandleReparentWindow(&c.record), 0);
  check(61, 41, c.Id(Count - 1));
  // Now it covers x 30 to 31 and y 1 to 2, overlapping window 11, which is at (30,0). Point (31,1)
  // is in both, so the answer depends on stacking: 199 is on top after its reparenting, and 11
  // shows once 199 is lowered.
  ASSERT_EQ(Configure(c, c.Id(Count - 1), CWX | CWY, {30, 1}), 0);
  check(31, 1, c.Id(Count - 1));
  ASSERT_EQ(Configure(c, c.Id(Count - 1), CWStackMode, {StackBelow}), 0);
  check(31, 1, c.Id(11));
}

TEST_F(SpriteTest, WarpPointerMovesWithinTheSourceRectangleOnly) {
  MakeTree();
  MoveTo(20, 20);
  // A destination of 0 makes dx and dy an offset from the pointer, otherwise they are a position
  // in that window. The event queue is drained before returning, so the checks see the sprite
  // after the warp.
  auto warp = [&](uint32_t source, uint32_t destination, int sx, int sy, int sw, int sh, int dx, int dy) {
    client(0).SetRequest(OpWarpPointer, 0,
                         {source, destination, window_test::Pair(sx, sy), window_test::Pair(sw, sh),
                          window_test::Pair(dx, dy)});
    int error = HandleWarpPointer(&client(0).record);
    miEventQueueDrain();
    return error;
  };
  // Relative, from where the pointer is.
  EXPECT_EQ(warp(0, 0, 0, 0, 0, 0, 3, -2), 0);
  EXPECT_EQ(std::make_pair(Sprite.hotX, Sprite.hotY), std::make_pair(23, 18));
  // A source rectangle that does not hold the pointer: nothing happens.
  EXPECT_EQ(warp(a->drawable.id, 0, 0, 0, 5, 5, 1, 1), 0);
  EXPECT_EQ(Sprite.hotX, 23);
  // Width 0 leaves it open to the right.
  EXPECT_EQ(warp(a->drawable.id, 0, 10, 10, 0, 5, 1, 1), 0);
  EXPECT_EQ(Sprite.hotX, 24);
  // Into a window, clamped to the screen.
  EXPECT_EQ(warp(0, c->drawable.id, 0, 0, 0, 0, 100, 2), 0);
  EXPECT_EQ(std::make_pair(Sprite.hotX, Sprite.hotY), std::make_pair(window_test::ScreenWidth - 1, 6));
  EXPECT_EQ(SpriteWindow(), root());
  EXPECT_EQ(warp(0x999, 0, 0, 0, 0, 0, 1, 1), ErrorBadWindow);
  EXPECT_EQ(warp(0, 0x999, 0, 0, 0, 0, 1, 1), ErrorBadWindow);
}

std::vector<std::pair<CursorRecord *, bool>> Recoloured;
void RecordRecolour(ScreenRecord *, CursorRecord *cursor, bool displayed) { Recoloured.push_back({cursor, displayed}); }

TEST_F(SpriteTest, RecolorCursorStoresTheColoursOnEveryScreen) {
  CursorRecord &cursor = *MakeCursorFromBits(static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(8, 8))),
                                              static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(8, 8))),
                                              {8, 8, 0, 0}, {});
  uint32_t id = client(0).Id(77);
  ASSERT_TRUE(AddResource(id, ResourceTypeCursor, &cursor));
  screen.RecolourCursor = RecordRecolour;
  Recoloured.clear();
  // The six 16-bit colours are packed two to a word: fore red and green, fore blue and back red,
  // back green and blue. Checking the first and the last covers both ends of the request.
  client(0).SetRequest(OpRecolorCursor, 0, {id, window_test::Pair(1, 2), window_test::Pair(3, 4),
                                            window_test::Pair(5, 6)});
  ASSERT_EQ(HandleRecolorCursor(&client(0).record), 0);
  EXPECT_EQ(cursor.foreRed, 1);
  EXPECT_EQ(cursor.backBlue, 6);
  ASSERT_EQ(Recoloured.size(), 1u);
  EXPECT_EQ(Recoloured[0], std::make_pair(&cursor, false)) << "not the cursor shown";
  // The sprite shows the root's cursor: recolouring it says so.
  uint32_t rootCursor = client(0).Id(78);
  // The new resource needs a reference of its own, because releasing it at the end of the test
  // must not take away the cursor the sprite still shows.
  ReferenceCursor(SpriteCursor());
  ASSERT_TRUE(AddResource(rootCursor, ResourceTypeCursor, SpriteCursor()));
  client(0).SetRequest(OpRecolorCursor, 0, {rootCursor, 0, 0, 0});
  ASSERT_EQ(HandleRecolorCursor(&client(0).record), 0);
  EXPECT_TRUE(Recoloured.back().second);
  ReleaseResourceOfType(id, ResourceTypeCursor, false);
  ReleaseResourceOfType(rootCursor, ResourceTypeCursor, false);
  client(0).SetRequest(OpRecolorCursor, 0, {0x999, 0, 0, 0});
  EXPECT_EQ(HandleRecolorCursor(&client(0).record), ErrorBadCursor);
  EXPECT_EQ(client(0).record.errorValue, 0x999u);
}

}  // namespace
