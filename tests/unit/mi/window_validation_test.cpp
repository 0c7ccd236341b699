// Window-tree validation: clip lists, border clips, visibility and the
// exposed areas after each kind of tree change, against the pixel model.
#include "core/window_test_screen.h"

namespace window_test {
namespace {

uint32_t Word(int v) { return uint32_t(uint16_t(v)); }

class WindowValidationTest : public WindowTestScreen {
 protected:
  std::vector<uint32_t> ids;
  // Clip lists (window coordinates) of every window before a change.
  std::vector<PixelSet> before;

  WindowRecord *Add(uint32_t n, uint32_t parent, int x, int y, int w, int h, int bw = 0) {
    TestClient &c = client(0);
    WindowRecord *window = MakeMapped(c, c.Id(n), parent, x, y, w, h, bw, EventMaskExposure);
    ids.push_back(c.Id(n));
    return window;
  }
  void Remember() {
    before.clear();
    for (uint32_t id : ids) before.push_back(ClipPixels(Window(id)));
    client(0).output.clear();
  }
  // Every window was told exactly what became visible in it (window
  // coordinates), except the ones whose whole inside is expected.
  void ExpectExposures(std::set<uint32_t> wholeInside = {}) {
    ExpectClipsMatchModel(root());
    for (size_t i = 0; i < ids.size(); i++) {
      WindowRecord *w = Window(ids[i]);
      PixelSet expected = wholeInside.count(ids[i]) ? ClipPixels(w) : Minus(ClipPixels(w), before[i]);
      EXPECT_EQ(ExposedPixels(client(0), ids[i]), expected) << "window " << std::hex << ids[i];
    }
  }
};

TEST_F(WindowValidationTest, MappingExposesWhatBecomesVisible) {
  uint32_t r = root()->drawable.id;
  Add(1, r, 0, 0, 30, 30, 1);
  Add(2, r, 20, 20, 30, 20, 2);
  Remember();
  Add(3, Window(client(0).Id(1))->drawable.id, 10, 10, 30, 30, 1);
  ids.pop_back();
  ExpectExposures();
  EXPECT_EQ(Pixel(15, 15), 0x55);  // the new window's background
  EXPECT_EQ(Pixel(11, 11), 0);     // its border
}

TEST_F(WindowValidationTest, UnmapRestackAndMoveExposeTheUncovered) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  Add(1, r, 0, 0, 30, 30, 1);
  Add(2, r, 10, 5, 30, 20, 2);
  Add(3, c.Id(2), 2, 2, 8, 8, 1);
  Add(4, r, 25, 20, 20, 20);
  Remember();
  ASSERT_EQ(Configure(c, c.Id(1), CWStackMode, {StackAbove}), 0);
  ExpectExposures();
  Remember();
  ASSERT_EQ(Configure(c, c.Id(2), CWX | CWY, {Word(15), Word(12)}), 0);
  ExpectExposures();
  Remember();
  c.SetRequest(OpUnmapWindow, 0, {c.Id(1)});
  ASSERT_EQ(HandleUnmapWindow(&c.record), 0);
  ExpectExposures();
  Remember();
  ASSERT_EQ(Configure(c, c.Id(4), CWSibling | CWStackMode, {c.Id(2), StackBelow}), 0);
  ExpectExposures();
}

// MapSubwindows marks in one walk what marking for each mapped child finds:
// windows still mapped among them, above and below, overlapping and not,
// with children of their own, get exactly what becomes visible in them.
TEST_F(WindowValidationTest, MapSubwindowsAmongMappedSiblingsExposesTheUncovered) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  Add(1, r, 0, 0, 30, 30, 1);
  Add(2, r, 10, 5, 30, 20, 2);
  Add(3, r, 25, 20, 20, 20);
  Add(4, c.Id(3), 2, 2, 8, 8, 1);
  Add(5, r, 40, 0, 10, 10);
  Add(6, r, 5, 25, 12, 12, 1);
  Add(7, r, 60, 40, 5, 5);
  for (uint32_t n : {2u, 5u, 6u}) {
    c.SetRequest(OpUnmapWindow, 0, {c.Id(n)});
    ASSERT_EQ(HandleUnmapWindow(&c.record), 0);
  }
  Remember();
  c.SetRequest(OpMapSubwindows, 0, {r});
  ASSERT_EQ(HandleMapSubwindows(&c.record), 0);
  ExpectExposures();
}

// Changes that mark more windows than are listed at once are revalidated
// and exposed exactly like the small ones; so are the changes after them.
TEST_F(WindowValidationTest, ChangesMarkingHundredsOfOverlappingWindows) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  constexpr uint32_t Count = 300;
  for (uint32_t n = 1; n <= Count; n++) Add(n, r, int(n % 20) * 3, int(n / 20) * 3, 5, 5, n % 3 == 0 ? 1 : 0);
  Add(Count + 1, r, 0, 0, 64, 50, 1);
  Remember();
  c.SetRequest(OpUnmapWindow, 0, {c.Id(Count + 1)});
  ASSERT_EQ(HandleUnmapWindow(&c.record), 0);
  ExpectExposures();
  Remember();
  ASSERT_EQ(Configure(c, c.Id(7), CWX | CWY | CWStackMode, {Word(30), Word(20), StackBelow}), 0);
  ExpectExposures();
  Remember();
  ASSERT_EQ(Configure(c, c.Id(7), CWStackMode, {StackAbove}), 0);
  ExpectExposures();
  Remember();
  c.SetRequest(OpMapWindow, 0, {c.Id(Count + 1)});
  ASSERT_EQ(HandleMapWindow(&c.record), 0);
  ExpectExposures();
}

// Marking asks the children's box table which siblings a box reaches and
// which lie below: after changes that regroup, reorder and reshape more
// siblings than one block of the table holds (a border that grows over its
// neighbours, a reparent there and back, forty windows stacked one after
// another directly below the same sibling, windows destroyed), every raise,
// lower, move and conditional restack exposes exactly what it uncovers.
TEST_F(WindowValidationTest, ChangesAmongManySiblingsAfterRegroupingAndRestackingExposeExactly) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  constexpr uint32_t Count = 100;
  for (uint32_t n = 1; n <= Count; n++) Add(n, r, int(n % 16) * 4, int(n / 16) * 6, 6, 7, n % 4 == 0 ? 1 : 0);
  auto request = [&](uint8_t op, uint8_t data, std::vector<uint32_t> words) {
    c.SetRequest(op, data, words);
    return op == OpReparentWindow ? HandleReparentWindow(&c.record)
           : op == OpDestroyWindow ? HandleDestroyWindow(&c.record)
                                   : HandleCirculateWindow(&c.record);
  };
  Remember();
  ASSERT_EQ(Configure(c, c.Id(10), CWBorderWidth, {3}), 0);
  ExpectExposures();
  Remember();
  ASSERT_EQ(request(OpReparentWindow, 0, {c.Id(11), c.Id(12), Pair(1, 1)}), 0);
  ExpectExposures({c.Id(11)});
  Remember();
  ASSERT_EQ(request(OpReparentWindow, 0, {c.Id(11), r, Pair(20, 20)}), 0);
  ExpectExposures({c.Id(11)});
  for (uint32_t n = 30; n < 70; n++)
    ASSERT_EQ(Configure(c, c.Id(n), CWSibling | CWStackMode, {c.Id(5), StackBelow}), 0);
  for (uint32_t n = 1; n <= 4; n++) {
    ASSERT_EQ(request(OpDestroyWindow, 0, {c.Id(n)}), 0);
    ids.erase(std::find(ids.begin(), ids.end(), c.Id(n)));
  }
  struct Change {
    uint32_t window, mask;
    std::vector<uint32_t> values;
  } changes[] = {
      {50, CWStackMode, {StackAbove}},
      {5, CWStackMode, {StackBelow}},
      {45, CWSibling | CWStackMode, {c.Id(60), StackAbove}},
      {60, CWX | CWY, {Word(21), Word(13)}},
      {35, CWStackMode, {StackOpposite}},
      {66, CWStackMode, {StackTopIf}},
      {10, CWStackMode, {StackBottomIf}},
      {10, CWBorderWidth, {0}},
  };
  for (const Change &change : changes) {
    Remember();
    ASSERT_EQ(Configure(c, c.Id(change.window), change.mask, change.values), 0);
    ExpectExposures();
  }
  Remember();
  ASSERT_EQ(request(OpCirculateWindow, CirculateRaiseLowest, {r}), 0);
  ExpectExposures();
}

TEST_F(WindowValidationTest, MovingAnUnobscuredWindowOnlyShiftsItsClips) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  Add(1, r, 5, 5, 20, 20, 1);
  Add(2, c.Id(1), 2, 2, 5, 5);
  Remember();
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWY, {Word(10), Word(12)}), 0);
  ExpectExposures();
  EXPECT_TRUE(ExposedPixels(c, c.Id(1)).empty());
  EXPECT_TRUE(ExposedPixels(c, c.Id(2)).empty());
  EXPECT_EQ(Window(c.Id(1))->visibility, VisibilityUnobscured);
  // The contents moved with the window.
  EXPECT_EQ(Pixel(16, 18), 0x55);
}

TEST_F(WindowValidationTest, RestackLeavesTheParentsClipAlone) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  Add(1, r, 0, 0, 20, 20);
  Add(2, r, 10, 10, 20, 20);
  uint32_t serial = root()->drawable.serialNumber;
  Remember();
  c.SetRequest(OpCirculateWindow, CirculateRaiseLowest, {r});
  ASSERT_EQ(HandleCirculateWindow(&c.record), 0);
  ExpectExposures();
  EXPECT_EQ(root()->drawable.serialNumber, serial);
  EXPECT_FALSE(ExposedPixels(c, c.Id(1)).empty());
}

TEST_F(WindowValidationTest, ResizeWithBitGravity) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  Add(1, r, 5, 5, 20, 20, 1);
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBitGravity, GravityNorthWest});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  Remember();
  ASSERT_EQ(Configure(c, c.Id(1), CWWidth | CWHeight, {30, 25}), 0);
  ExpectExposures();
  Remember();
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBitGravity, GravityForget});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  ASSERT_EQ(Configure(c, c.Id(1), CWWidth, {28}), 0);
  ExpectExposures({c.Id(1)});
}

TEST_F(WindowValidationTest, ResizeWithWindowGravityMovesChildren) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  Add(1, r, 5, 5, 30, 30, 1);
  Add(2, c.Id(1), 20, 20, 6, 6, 1);
  Add(3, c.Id(1), 1, 1, 6, 6);
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(2), CWWinGravity, GravitySouthEast});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  Remember();
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWWidth | CWHeight, {Word(2), 36, 33}), 0);
  EXPECT_EQ(Window(c.Id(2))->origin.x, 27);
  EXPECT_EQ(Window(c.Id(2))->origin.y, 24);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowValidationTest, VisibilityNotifyOnlyWhenSelected) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0), &other = client(1);
  Add(1, r, 0, 0, 10, 10);
  Select(other, c.Id(1), EventMaskVisibilityChange);
  Add(2, r, 0, 0, 20, 20);
  auto events = other.EventsOfType(EventVisibilityNotify);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(As<VisibilityNotifyEvent>(events.back()).state, VisibilityFullyObscured);
  EXPECT_TRUE(c.EventsOfType(EventVisibilityNotify).empty());
}

TEST_F(WindowValidationTest, ClearAreaPaintsToTheEdgesAndHonoursNoBackground) {
  uint32_t r = root()->drawable.id;
  TestClient &c = client(0);
  WindowRecord *w = Add(1, r, 10, 10, 20, 20);
  w->background.pixel = 0x77;
  calls.clear();
  miClearArea(w, 5, 6, 0, 0, false);
  EXPECT_EQ(Pixel(15, 16), 0x77);
  EXPECT_EQ(Pixel(29, 29), 0x77);
  EXPECT_EQ(Pixel(14, 16), 0x55);
  EXPECT_EQ(Pixel(30, 29), 1);  // the root's white, outside the window
  w->backgroundKind = BackgroundNone;
  calls.clear();
  c.output.clear();
  miClearArea(w, 0, 0, 4, 4, false);
  EXPECT_TRUE(calls.empty());
  frame[10][10] = 0x99;
  miClearArea(w, 0, 0, 4, 4, true);
  EXPECT_EQ(Pixel(10, 10), 0x99);  // nothing to paint with
  EXPECT_EQ(ExposedPixels(c, c.Id(1)).size(), 16u);
}

TEST_F(WindowValidationTest, AMovingResizedPixmapBorderIsRepaintedWhole) {
  TestClient &c = client(0);
  PixmapRecord tile{};
  tile.drawable.type = DrawablePixmap;
  tile.drawable.depth = 8;
  tile.drawable.screen = &screen;
  tile.refCount = 1;
  ASSERT_TRUE(AddResource(c.Id(50), ResourceTypePixmap, &tile));
  WindowRecord *w = Add(1, root()->drawable.id, 5, 5, 20, 20, 2);
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBorderPixmap, c.Id(50)});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  std::memset(frame, 0, sizeof frame);
  ASSERT_EQ(Configure(c, c.Id(1), CWX | CWY | CWWidth | CWHeight, {Word(8), Word(9), 25, 22}), 0);
  ExpectClipsMatchModel(root());
  int border = 0;
  for (int y = 0; y < ScreenHeight; y++)
    for (int x = 0; x < ScreenWidth; x++)
      if (RegionHas(&w->borderClip, x, y) && !RegionHas(&w->insideRegion, x, y)) {
        border++;
        EXPECT_EQ(Pixel(x, y), 0xBB) << x << "," << y;
      }
  EXPECT_GT(border, 0);
  ReleaseResource(c.Id(50), ResourceTypePixmap);
}

TEST_F(WindowValidationTest, AReshapedWindowUncoversWhatItsShapeLeaves) {
  TestClient &c = client(0);
  WindowRecord *w = Add(1, root()->drawable.id, 10, 10, 20, 20);
  ASSERT_TRUE(EnsureWindowOptional(w));
  RegionBox left = {0, 0, 10, 20};
  w->optional->boundingShape = miRegionNew(&left, 1);
  Remember();
  screen.WindowReshape(w);
  EXPECT_TRUE(RegionHas(&w->clipList, 15, 15));
  EXPECT_FALSE(RegionHas(&w->clipList, 25, 15));
  EXPECT_FALSE(RegionHas(&w->borderClip, 25, 15));
  EXPECT_TRUE(RegionHas(&root()->clipList, 25, 15));
  EXPECT_EQ(Pixel(25, 15), 1);  // the root's background again
  EXPECT_TRUE(ExposedPixels(c, c.Id(1)).empty());
}

TEST_F(WindowValidationTest, ShapedBorderTest) {
  RegionBox universeBox = {0, 0, 10, 10};
  BoxRegion *universe = miRegionNew(&universeBox, 1);
  RegionBox inside = {0, 0, 4, 4}, outside = {20, 20, 24, 24};
  BoxRegion *inShape = miRegionNew(&inside, 1);
  BoxRegion *outShape = miRegionNew(&outside, 1);
  BoxRegion *mixed = miRegionNew(nullptr, 1);
  miRegionUnite(mixed, inShape, outShape);
  RegionBox border = {0, 0, 30, 30};
  EXPECT_EQ(miShapedBorderTest(universe, inShape, &border, 0, 0), 1);
  EXPECT_EQ(miShapedBorderTest(universe, outShape, &border, 0, 0), 0);
  EXPECT_EQ(miShapedBorderTest(universe, mixed, &border, 0, 0), 2);
  // Boxes beyond the border box are no part of the window: a shape that
  // reaches past it shows fully where its visible part is.
  RegionBox beyond = {40, 0, 44, 4};
  BoxRegion *reaching = miRegionNew(&beyond, 1);
  miRegionUnite(reaching, reaching, inShape);
  EXPECT_EQ(miShapedBorderTest(universe, reaching, &border, 0, 0), 1);
  // A box moved past 32767 is cut to the border box, not wrapped round.
  RegionBox wide = {0, 0, 32767, 4}, farBorder = {5, 0, 30, 30};
  BoxRegion *wideShape = miRegionNew(&wide, 1);
  EXPECT_EQ(miShapedBorderTest(universe, wideShape, &farBorder, 5, 0), 2);
  for (BoxRegion *region : {universe, inShape, outShape, mixed, reaching, wideShape}) miRegionFree(region);
}

}  // namespace
}  // namespace window_test
