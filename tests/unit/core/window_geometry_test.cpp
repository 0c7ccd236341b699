// Geometry, stacking, reparenting, mapping and the tree queries, with the
// clip lists checked against the pixel model after every step.
#include "allocator.h"
#include "core/window_test_screen.h"
#include "core_utilities.h"
#include "options.h"
#include "window_requests.h"

namespace window_test {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own. The
// framework constructs a new fixture object for each test, so the tests can number their windows
// from 1 again.
class WindowGeometry : public WindowTestScreen {};

// Packs a signed coordinate into a request word with the upper half zero. The cast through 16 bits
// drops the sign extension: -32000 becomes 0x8300, not 0xFFFF8300.
uint32_t Word(int v) { return uint32_t(uint16_t(v)); }

// The eastern gravities add the whole width change (10 - 3 = 7) and the southern ones the whole
// height change (20 - 5 = 15). Static ignores both changes and yields the third and fourth
// arguments, 1 and 2. GravityForget leaves the position as NorthWest does.
TEST(WindowGravity, DestinationOfEachGravity) {
  struct Case {
    unsigned gravity;
    int x, y;
  } cases[] = {
      {GravityForget, 10, 20},  {GravityNorthWest, 10, 20}, {GravityNorth, 9, 20},
      {GravityNorthEast, 7, 20}, {GravityWest, 10, 18},     {GravityCenter, 9, 18},
      {GravityEast, 7, 18},     {GravitySouthWest, 10, 15}, {GravitySouth, 9, 15},
      {GravitySouthEast, 7, 15}, {GravityStatic, 1, 2},
  };
  for (const Case &k : cases) {
    int x, y;
    // dw = -3 halves to -1 (toward zero), dh = -5 halves to -2.
    ApplyGravity(10, 20, 1, 2, -3, -5, k.gravity, &x, &y);
    EXPECT_EQ(x, k.x) << k.gravity;
    EXPECT_EQ(y, k.y) << k.gravity;
  }
}

// The model is compared after each single step, so a failure points at the operation that broke
// the clips and not at a later one.
TEST_F(WindowGeometry, MapStackAndUnmapKeepClipsRight) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 2, 2, 30, 20, 2);
  ExpectClipsMatchModel(root());
  MakeMapped(c, c.Id(2), r, 20, 10, 30, 30, 1);
  ExpectClipsMatchModel(root());
  // The child's border box begins 5 pixels left of the parent's inside, so the parent has to cut
  // it off on that side.
  MakeMapped(c, c.Id(3), c.Id(1), -5, 5, 12, 12, 1);
  ExpectClipsMatchModel(root());
  // Window 2 was mapped later and covers part of window 1. Raising window 1 swaps who loses the
  // shared area; firstChild is the top of the stack.
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackAbove}), 0);
  EXPECT_EQ(root()->firstChild, Window(c.Id(1)));
  ExpectClipsMatchModel(root());
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWY, {Word(10), Word(12)}), 0);
  ExpectClipsMatchModel(root());
  // One request grows the width (30 to 50), shrinks the height (30 to 8) and widens the border, so
  // area is both gained and given up in the same step. The values stand in the order of their mask
  // bits.
  ASSERT_EQ(Configure(c, c.Id(2), CWWidth | CWHeight | CWBorderWidth, {50, 8, 3}), 0);
  ExpectClipsMatchModel(root());
  // This takes child 3 off the screen along with its parent and uncovers what window 1 hid of
  // window 2. The map request below names only window 1, yet the model check covers the child too.
  c.SetRequest(OpUnmapWindow, 0, {c.Id(1)});
  ASSERT_EQ(HandleUnmapWindow(&c.record), 0);
  ExpectClipsMatchModel(root());
  c.SetRequest(OpMapWindow, 0, {c.Id(1)});
  ASSERT_EQ(HandleMapWindow(&c.record), 0);
  ExpectClipsMatchModel(root());
  c.SetRequest(OpUnmapSubwindows, 0, {r});
  ASSERT_EQ(HandleUnmapSubwindows(&c.record), 0);
  ExpectClipsMatchModel(root());
  c.SetRequest(OpMapSubwindows, 0, {r});
  ASSERT_EQ(HandleMapSubwindows(&c.record), 0);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, WindowsNearTheCoordinateLimitsClipRight) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  // A window far to the left whose right part is on the screen.
  MakeMapped(c, c.Id(1), r, -32000, 5, 32010, 10, 1);
  ExpectClipsMatchModel(root());
  // The inside starts at -32000 + 1 = -31999 and is 32010 wide, so it ends before 11: column 10 is
  // the last one inside and column 11 is the right border.
  EXPECT_TRUE(RegionHas(&Window(c.Id(1))->clipList, 10, 7));
  EXPECT_FALSE(RegionHas(&Window(c.Id(1))->clipList, 11, 7));  // the border
  // One whose far edge lies beyond 32767.
  MakeMapped(c, c.Id(2), r, 40, 30, 32760, 32760, 2);
  // The inside of window 2 starts at 42 and would end at 42 + 32760 = 32802, which does not fit a
  // signed 16-bit coordinate.
  ExpectClipsMatchModel(root());
  ASSERT_EQ(Configure(c, c.Id(1), CWX, {Word(-31990)}), 0);
  ExpectClipsMatchModel(root());
  // A child whose inside would start beyond 32767 must not wrap around to
  // the left, where its width would bring it onto the screen.
  WindowRecord *beyond = MakeMapped(c, c.Id(3), r, 32767, 0, 40000, 10, 5);
  // 32767 plus the border of 5 is 32772, which would wrap to -32764 in 16 bits; a width of 40000
  // would then reach column 7236 and cover the screen. The position is held at 32767 instead.
  EXPECT_EQ(beyond->drawable.x, 32767);
  EXPECT_FALSE(miRegionHasArea(&beyond->borderClip));
  // The same overflow one level down, without a border: the parent's inside at 10 plus 32767 is
  // 32777. The parent is wide enough that its own clip would not hide a child that wrapped around.
  WindowRecord *wide = MakeMapped(c, c.Id(4), r, 10, 0, 65000, 20);
  WindowRecord *child = MakeMapped(c, c.Id(5), c.Id(4), 32767, 0, 40000, 10);
  EXPECT_EQ(child->drawable.x, 32767);
  EXPECT_FALSE(miRegionHasArea(&child->borderClip));
  // A wrapped child would have taken this pixel from its parent, so it must still belong to the
  // parent.
  EXPECT_TRUE(RegionHas(&wide->clipList, 15, 5));
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, ConfigureWindowChecksItsValues) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 0, 0, 10, 10);
  MakeMapped(c, c.Id(2), r, 5, 5, 10, 10);
  // Window 3 exists to be a sibling with the wrong parent, and window 4 to be a window that cannot
  // have a border.
  MakeMapped(c, c.Id(3), c.Id(1), 0, 0, 5, 5);
  ASSERT_EQ(Create(c, c.Id(4), r, 0, 0, 5, 5, 0, WindowClassInputOnly), 0);
  struct Case {
    const char *what;
    uint32_t window, mask;
    std::vector<uint32_t> values;
    int error;
    uint32_t errorValue;
  } cases[] = {
      {"width 0", c.Id(1), CWWidth, {0}, ErrorBadValue, 0},
      {"sibling without stack mode", c.Id(1), CWSibling, {c.Id(2)}, ErrorBadMatch, 0},
      {"sibling of another parent", c.Id(1), CWSibling | CWStackMode, {c.Id(3), StackAbove}, ErrorBadMatch, 0},
      {"itself as sibling", c.Id(1), CWSibling | CWStackMode, {c.Id(1), StackAbove}, ErrorBadMatch, 0},
      {"unknown sibling", c.Id(1), CWSibling | CWStackMode, {0x999, StackAbove}, ErrorBadWindow, 0x999},
      {"stack mode 5", c.Id(1), CWStackMode, {5}, ErrorBadValue, 5},
      {"border width on InputOnly", c.Id(4), CWBorderWidth, {1}, ErrorBadMatch, 0},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(Configure(c, k.window, k.mask, k.values), k.error) << k.what;
    // BadMatch carries no offending value in these cases, so the zeros in those rows are fillers
    // and are not compared.
    if (k.error != ErrorBadMatch) {
      EXPECT_EQ(c.record.errorValue, k.errorValue) << k.what;
    }
  }
  // The mask announces one value but the length of 3 words covers only the header, the window and
  // the mask. A handler that trusted the mask would read past the request.
  c.SetRequest(OpConfigureWindow, 0, {c.Id(1), CWX}, 3);
  EXPECT_EQ(HandleConfigureWindow(&c.record), ErrorBadLength);
  // The width is still the original one after the refused requests, including the one that asked
  // for 0.
  EXPECT_EQ(Window(c.Id(1))->drawable.width, 10);
}

TEST_F(WindowGeometry, ConfigureNotifyOnlyWhenSomethingChanges) {
  TestClient &c = client(0);
  MakeMapped(c, c.Id(1), root()->drawable.id, 4, 4, 10, 10, 1, EventMaskStructureNotify);
  // All three values are named in the mask but equal the current ones, so what counts is a real
  // change and not the presence of a mask bit.
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWY | CWBorderWidth, {4, 4, 1}), 0);
  EXPECT_TRUE(c.EventsOfType(EventConfigureNotify).empty());
  ASSERT_EQ(Configure(c, c.Id(1), CWX, {7}), 0);
  auto events = c.EventsOfType(EventConfigureNotify);
  ASSERT_EQ(events.size(), 1u);
  auto e = As<ConfigureNotifyEvent>(events[0]);
  EXPECT_EQ(e.window, c.Id(1));
  // The event gives the outer corner relative to the parent; the border of 1 is not added,
  // although the inside now starts at 8.
  EXPECT_EQ(e.x, 7);
  EXPECT_EQ(e.y, 4);
  EXPECT_EQ(e.width, 10);
  EXPECT_EQ(e.borderWidth, 1);
}

TEST_F(WindowGeometry, BorderChangeInPlaceUsesTheBorderProcedure) {
  TestClient &c = client(0);
  MakeMapped(c, c.Id(1), root()->drawable.id, 10, 10, 10, 10, 2);
  // Drops the calls recorded while the window was created and mapped, so that the exact list below
  // holds only those of the configure.
  calls.clear();
  // x + bw stays 12: only the border changes.
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWY | CWBorderWidth, {Word(8), Word(8), 4}), 0);
  EXPECT_EQ(calls, std::vector<std::string>({"SetBorderWidth", "PaintBorder"}));
  EXPECT_EQ(Window(c.Id(1))->borderWidth, 4);
  EXPECT_EQ(Window(c.Id(1))->drawable.x, 12);
  ExpectClipsMatchModel(root());
  calls.clear();
  // Now the inside moves from 12 to 20 + 4 = 24, so the short way for borders no longer applies
  // and the window itself has to be relocated.
  ASSERT_EQ(Configure(c, c.Id(1), CWX, {Word(20)}), 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "WindowRelocate");
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, TopIfOnAnUnmappedWindowStaysUnlessBugCompatible) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  ASSERT_EQ(Create(c, c.Id(1), r, 0, 0, 10, 10), 0);
  MakeMapped(c, c.Id(2), r, 2, 2, 10, 10);
  // Window 2 lies above window 1 and overlaps it from (2, 2), so TopIf would raise window 1 if an
  // unmapped window counted as obscured.
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackTopIf}), 0);
  EXPECT_EQ(root()->firstChild, Window(c.Id(2)));
  // With the flag set the same request raises the window although it is still unmapped. The flag
  // is a global, so it is put back for the tests that follow.
  BugCompatibility = true;
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackTopIf}), 0);
  BugCompatibility = false;
  EXPECT_EQ(root()->firstChild, Window(c.Id(1)));
}

TEST_F(WindowGeometry, StackModesPlaceTheWindow) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 0, 0, 10, 10);    // bottom
  MakeMapped(c, c.Id(2), r, 30, 30, 10, 10);  // middle, apart
  MakeMapped(c, c.Id(3), r, 5, 5, 10, 10);    // top, over 1
  // Lists the ids from the top of the stack down, the order in which the sibling links run.
  auto order = [&] {
    std::vector<uint32_t> ids;
    for (WindowRecord *w = root()->firstChild; w; w = w->nextSibling) ids.push_back(w->drawable.id);
    return ids;
  };
  // Window 1 is at the bottom and hides nobody, so BottomIf leaves the order alone.
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackBottomIf}), 0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{c.Id(3), c.Id(2), c.Id(1)}));
  // Window 3 covers window 1 from (5, 5) to (9, 9), which is enough for TopIf to raise it.
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackTopIf}), 0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{c.Id(1), c.Id(3), c.Id(2)}));
  ASSERT_EQ(Configure(c, c.Id(2), CWStackMode, {StackOpposite}), 0);  // overlaps nobody
  EXPECT_EQ(order(), (std::vector<uint32_t>{c.Id(1), c.Id(3), c.Id(2)}));
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackOpposite}), 0);  // overlaps 3 below
  EXPECT_EQ(order(), (std::vector<uint32_t>{c.Id(3), c.Id(2), c.Id(1)}));
  // With a sibling the window goes directly next to it and not to the end of the stack: window 3
  // lands between 2 and 1.
  ASSERT_EQ(Configure(c, c.Id(3), CWSibling | CWStackMode, {c.Id(2), StackBelow}), 0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{c.Id(2), c.Id(3), c.Id(1)}));
  ASSERT_EQ(Configure(c, c.Id(1), CWSibling | CWStackMode, {c.Id(2), StackAbove}), 0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{c.Id(1), c.Id(2), c.Id(3)}));
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, RedirectedRequestsAreNotCarriedOut) {
  TestClient &app = client(0);
  TestClient &wm = client(1);
  uint32_t r = root()->drawable.id;
  // Selecting this on the root makes the second client the one that decides about requests for the
  // root's children.
  Select(wm, r, EventMaskSubstructureRedirect);
  ASSERT_EQ(Create(app, app.Id(1), r, 0, 0, 10, 10), 0);
  app.SetRequest(OpMapWindow, 0, {app.Id(1)});
  ASSERT_EQ(HandleMapWindow(&app.record), 0);
  EXPECT_FALSE(Window(app.Id(1))->mapped);
  auto requests = wm.EventsOfType(EventMapRequest);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(As<MapRequestEvent>(requests[0]).window, app.Id(1));
  // The request succeeds from the application's view, but the width stays 10 and the wanted 20
  // only travels in the event. The event's mask tells the receiver which fields were asked for.
  ASSERT_EQ(Configure(app, app.Id(1), CWWidth, {20}), 0);
  EXPECT_EQ(Window(app.Id(1))->drawable.width, 10);
  auto configure = wm.EventsOfType(EventConfigureRequest);
  ASSERT_EQ(configure.size(), 1u);
  auto e = As<ConfigureRequestEvent>(configure[0]);
  EXPECT_EQ(e.width, 20);
  EXPECT_EQ(e.valueMask, CWWidth);
  // The redirecting client itself is not redirected.
  wm.SetRequest(OpMapWindow, 0, {app.Id(1)});
  ASSERT_EQ(HandleMapWindow(&wm.record), 0);
  EXPECT_TRUE(Window(app.Id(1))->mapped);
}

TEST_F(WindowGeometry, StaticGravityKeepsTheScreenPosition) {
  TestClient &c = client(0);
  MakeMapped(c, c.Id(1), root()->drawable.id, 10, 10, 30, 30);
  MakeMapped(c, c.Id(2), c.Id(1), 5, 5, 5, 5, 0, EventMaskStructureNotify);
  MakeMapped(c, c.Id(3), c.Id(1), 6, 6, 5, 5, 0, EventMaskStructureNotify);
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(2), CWWinGravity, GravityStatic});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  // The parent's inside moves from (10, 10) to (3, 4). The static child stays at 15 on the screen,
  // which makes it (12, 11) relative to the parent. The NorthWest child keeps its relative 6 and
  // so moves with the parent to 3 + 6 = 9.
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWY | CWWidth | CWHeight, {Word(3), Word(4), 20, 25}), 0);
  WindowRecord *fixed = Window(c.Id(2));
  EXPECT_EQ(fixed->drawable.x, 15);
  EXPECT_EQ(fixed->drawable.y, 15);
  auto gravity = c.EventsOfType(EventGravityNotify);
  ASSERT_EQ(gravity.size(), 1u);  // none for the NorthWest child
  EXPECT_EQ(As<GravityNotifyEvent>(gravity[0]).window, c.Id(2));
  EXPECT_EQ(Window(c.Id(3))->drawable.x, 9);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, UnmapGravityChildIsUnmappedByAResize) {
  TestClient &c = client(0);
  MakeMapped(c, c.Id(1), root()->drawable.id, 10, 10, 30, 30);
  MakeMapped(c, c.Id(2), c.Id(1), 5, 5, 5, 5, 0, EventMaskStructureNotify);
  // As a window gravity, GravityForget means unmap when the parent is resized.
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(2), CWWinGravity, GravityForget});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  // The child spans 5 to 10 and still fits into the new width of 25, so it is the resize as such
  // that unmaps it, not a lack of room.
  ASSERT_EQ(Configure(c, c.Id(1), CWWidth, {25}), 0);
  EXPECT_FALSE(Window(c.Id(2))->mapped);
  auto unmaps = c.EventsOfType(EventUnmapNotify);
  ASSERT_EQ(unmaps.size(), 1u);
  EXPECT_EQ(As<UnmapNotifyEvent>(unmaps[0]).fromConfigure, 1);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, CirculateWithoutOverlapSendsNothing) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 0, 0, 10, 10, 0, EventMaskStructureNotify);
  MakeMapped(c, c.Id(2), r, 20, 20, 10, 10, 0, EventMaskStructureNotify);
  c.SetRequest(OpCirculateWindow, CirculateRaiseLowest, {r});
  ASSERT_EQ(HandleCirculateWindow(&c.record), 0);
  // Checks for packets of any kind, so a stray event of another type would fail here too.
  EXPECT_TRUE(c.Packets().empty());
  // Window 2 now covers the corner of window 1 from (5, 5), which gives RaiseLowest an obscured
  // window to raise.
  ASSERT_EQ(Configure(c, c.Id(2), CWX | CWY, {5, 5}), 0);
  c.SetRequest(OpCirculateWindow, CirculateRaiseLowest, {r});
  ASSERT_EQ(HandleCirculateWindow(&c.record), 0);
  auto events = c.EventsOfType(EventCirculateNotify);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(As<CirculateEvent>(events[0]).window, c.Id(1));
  EXPECT_EQ(root()->firstChild, Window(c.Id(1)));
  ExpectClipsMatchModel(root());
  // Both the direction and the window are invalid; the answer shows that the direction is checked
  // before the window is looked up.
  c.SetRequest(OpCirculateWindow, 2, {0x999});
  EXPECT_EQ(HandleCirculateWindow(&c.record), ErrorBadValue);
}

TEST_F(WindowGeometry, ReparentMovesTheWindowAndItsClips) {
  TestClient &c = client(0);
  TestClient &watcher = client(1);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 5, 5, 30, 30, 1);
  MakeMapped(c, c.Id(2), c.Id(1), 2, 2, 10, 10);
  MakeMapped(c, c.Id(3), r, 40, 5, 20, 30);
  Select(watcher, c.Id(3), EventMaskSubstructureNotify);
  // Window 2 is a child of window 1, so this would close the tree into a loop.
  c.SetRequest(OpReparentWindow, 0, {c.Id(1), c.Id(2), Pair(0, 0)});
  EXPECT_EQ(HandleReparentWindow(&c.record), ErrorBadMatch);
  c.SetRequest(OpReparentWindow, 0, {c.Id(2), c.Id(3), Pair(3, 4)});
  ASSERT_EQ(HandleReparentWindow(&c.record), 0);
  WindowRecord *w = Window(c.Id(2));
  EXPECT_EQ(w->parent, Window(c.Id(3)));
  // The new parent's inside starts at (40, 5) and neither window has a border: 40 + 3 = 43 and 5 +
  // 4 = 9.
  EXPECT_EQ(w->drawable.x, 43);
  EXPECT_EQ(w->drawable.y, 9);
  EXPECT_TRUE(w->mapped);
  // The watcher selected events on the new parent only, so the one event it gets is the new
  // parent's copy.
  EXPECT_EQ(watcher.EventsOfType(EventReparentNotify).size(), 1u);
  ExpectClipsMatchModel(root());
}

// A parent whose children's table is full: creating or reparenting a window
// into it needs memory, and a shortage answers BadAlloc with the tree as it
// was.
TEST_F(WindowGeometry, NoMemoryForAnotherChildIsBadAllocAndChangesNothing) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 5, 5, 100, 100);
  // These sixteen children use up the table of window 1, so that the next child forces it to grow.
  for (uint32_t i = 0; i < 16; i++) MakeMapped(c, c.Id(10 + i), c.Id(1), int(i) * 5, 0, 4, 4);
  MakeMapped(c, c.Id(2), r, 120, 5, 20, 20);
  WindowRecord *moving = Window(c.Id(2));
  ASSERT_TRUE(EnsureWindowOptional(moving));  // the reparent then needs no other memory

  // The heap is a global set of function pointers. It is saved whole and restored before anything
  // is checked, because the checks and the model need memory themselves; the two results wait in
  // locals until then.
  RuntimeHeap saved = ServerRuntimeHeap;
  ServerRuntimeHeap.allocate = [](size_t) -> void * { return nullptr; };
  ServerRuntimeHeap.resize = [](void *, size_t) -> void * { return nullptr; };
  c.SetRequest(OpReparentWindow, 0, {c.Id(2), c.Id(1), Pair(50, 50)});
  int reparented = HandleReparentWindow(&c.record);
  int created = Create(c, c.Id(3), c.Id(1), 0, 50, 4, 4);
  ServerRuntimeHeap = saved;
  EXPECT_EQ(reparented, ErrorBadAlloc);
  EXPECT_EQ(created, ErrorBadAlloc);
  // The failure must come before the window is unhooked or unmapped, or it would be left outside
  // the tree or hidden.
  EXPECT_EQ(moving->parent, root());
  EXPECT_TRUE(moving->mapped);
  EXPECT_EQ(Window(c.Id(3)), nullptr);
  ExpectClipsMatchModel(root());

  // The same two requests succeed once memory is back, so the shortage was the reason for the
  // refusals and the id of the failed window is still free.
  c.SetRequest(OpReparentWindow, 0, {c.Id(2), c.Id(1), Pair(50, 50)});
  ASSERT_EQ(HandleReparentWindow(&c.record), 0);
  EXPECT_EQ(moving->parent, Window(c.Id(1)));
  EXPECT_EQ(Create(c, c.Id(3), c.Id(1), 0, 50, 4, 4), 0);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, SaveSetWindowsOutliveTheirClientsWindows) {
  TestClient &app = client(0);
  TestClient &wm = client(1);
  uint32_t r = root()->drawable.id;
  MakeMapped(wm, wm.Id(1), r, 10, 10, 40, 30, 2);  // the frame
  MakeMapped(app, app.Id(1), r, 0, 0, 20, 15, 1);
  wm.SetRequest(OpReparentWindow, 0, {app.Id(1), wm.Id(1), Pair(4, 3)});
  ASSERT_EQ(HandleReparentWindow(&wm.record), 0);
  wm.SetRequest(OpChangeSaveSet, SaveSetInsert, {app.Id(1)});
  ASSERT_EQ(HandleChangeSaveSet(&wm.record), 0);
  // A client may not put its own window into its save set.
  wm.SetRequest(OpChangeSaveSet, SaveSetInsert, {wm.Id(1)});
  EXPECT_EQ(HandleChangeSaveSet(&wm.record), ErrorBadMatch);
  WindowRecord *w = Window(app.Id(1));
  // The frame's inside starts at 10 + 2 = 12, so the window's is at 12 + 4 + 1 = 17 and 12 + 3 + 1
  // = 16. This screen position has to survive the loss of the frame.
  int x = w->drawable.x, y = w->drawable.y;
  // The order matters: the save set moves the window out of the frame first, since releasing the
  // resources destroys the frame with whatever is still inside it. The pointer w is used
  // afterwards and depends on this.
  ApplySaveSetOnClose(&wm.record);
  ReleaseClientResources(&wm.record);
  EXPECT_EQ(w->parent, root());
  EXPECT_EQ(w->drawable.x, x);
  EXPECT_EQ(w->drawable.y, y);
  EXPECT_TRUE(w->mapped);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowGeometry, QueriesAnswerFromTheTree) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  MakeMapped(c, c.Id(1), r, 5, 6, 30, 30, 2);
  MakeMapped(c, c.Id(2), c.Id(1), 3, 4, 10, 10, 1);
  MakeMapped(c, c.Id(3), c.Id(1), 20, 20, 5, 5);
  c.SetRequest(OpQueryTree, 0, {c.Id(1)});
  ASSERT_EQ(HandleQueryTree(&c.record), 0);
  // A reply of 32 bytes plus two child ids of 4 bytes each; the length field counts only the extra
  // part, in 4-byte units.
  ASSERT_EQ(c.output.size(), 40u);
  uint32_t words[10];
  std::memcpy(words, c.output.data(), 40);
  EXPECT_EQ(words[1], 2u);  // reply length
  EXPECT_EQ(words[2], r);
  // Word 2 is the root and word 3 the parent, which are the same window here.
  EXPECT_EQ(words[3], r);
  EXPECT_EQ(words[8], c.Id(2));  // bottom first
  EXPECT_EQ(words[9], c.Id(3));

  c.SetRequest(OpGetGeometry, 0, {c.Id(2)});
  ASSERT_EQ(HandleGetGeometry(&c.record), 0);
  auto geometry = As<WireEvent>(*reinterpret_cast<WireEvent *>(c.output.data()));
  int16_t gx, gy;
  uint16_t gbw;
  std::memcpy(&gx, &c.output[12], 2);
  std::memcpy(&gy, &c.output[14], 2);
  std::memcpy(&gbw, &c.output[20], 2);
  EXPECT_EQ(geometry.detail, 8);  // depth
  // The position is the outer corner relative to the parent, as it was given at creation, without
  // the border of 1.
  EXPECT_EQ(gx, 3);
  EXPECT_EQ(gy, 4);
  EXPECT_EQ(gbw, 1);
  c.SetRequest(OpGetGeometry, 0, {0x999});
  // The request also accepts pixmaps, so an unknown id is a bad drawable and not a bad window.
  EXPECT_EQ(HandleGetGeometry(&c.record), ErrorBadDrawable);

  // (1, 1) in window 2 is (12, 14) on the screen.
  c.SetRequest(OpTranslateCoordinates, 0, {c.Id(2), r, Pair(1, 1)});
  ASSERT_EQ(HandleTranslateCoordinates(&c.record), 0);
  uint32_t child;
  int16_t tx, ty;
  std::memcpy(&child, &c.output[8], 4);
  std::memcpy(&tx, &c.output[12], 2);
  std::memcpy(&ty, &c.output[14], 2);
  EXPECT_EQ(c.output[1], 1);
  // The reply names the direct child of the destination under the point, hence window 1 and not
  // window 2 inside it.
  EXPECT_EQ(child, c.Id(1));
  // Offsets and borders add up along the tree: 5 + 2 + 3 + 1 + 1 = 12 and 6 + 2 + 4 + 1 + 1 = 14.
  EXPECT_EQ(tx, 12);
  EXPECT_EQ(ty, 14);
}

}  // namespace
}  // namespace window_test
