// The exposures of copies between windows and pixmaps.
#include "core/window_test_screen.h"
#include "gc.h"

// Calls miHandleCopyExposures directly and checks which destination boxes it reports for source
// pixels that a copy could not read. The fixture supplies a GC and a pixmap header filled in by
// hand; windows come from the test screen. No copy is carried out, so only the returned region
// matters, and the caller frees it. This operator lets vectors of boxes be compared.
static bool operator==(const RegionBox &a, const RegionBox &b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

namespace window_test {
namespace {

class ExposureCopy : public WindowTestScreen {
 protected:
  GCRecord gc{};
  PixmapRecord pixmap{};
  void SetUp() override {
    WindowTestScreen::SetUp();
    gc.screen = &screen;
    gc.depth = 8;
    gc.graphicsExposures = 1;
    pixmap.drawable.type = DrawablePixmap;
    pixmap.drawable.depth = 8;
    pixmap.drawable.width = 20;
    pixmap.drawable.height = 20;
    pixmap.drawable.screen = &screen;
  }
  static std::vector<RegionBox> Boxes(BoxRegion *region) {
    std::vector<RegionBox> boxes(miRegionBoxArray(region), miRegionBoxArray(region) + miRegionBoxCount(region));
    // A region without area gives an empty list, whatever its box array still holds.
    if (!miRegionHasArea(region)) boxes.clear();
    return boxes;
  }
};

TEST_F(ExposureCopy, PixmapsNeedNoRegionWork) {
  DrawableHeader *p = &pixmap.drawable;
  gc.graphicsExposures = 0;
  // This copy does miss source pixels, yet with graphics exposures off nobody is to be told.
  EXPECT_EQ(miHandleCopyExposures(p, p, &gc, -5, 0, 10, 10, 0, 0, 0), nullptr);
  gc.graphicsExposures = 1;
  EXPECT_EQ(miHandleCopyExposures(p, p, &gc, 0, 0, 20, 20, 0, 0, 0), nullptr);
  // Source columns -5 to -1 lie outside the pixmap. Moved to the destination at 2,3, they become
  // columns 2 to 6 and rows 3 to 12.
  BoxRegion *exposed = miHandleCopyExposures(p, p, &gc, -5, 0, 10, 10, 2, 3, 0);
  ASSERT_NE(exposed, nullptr);
  EXPECT_EQ(Boxes(exposed), (std::vector<RegionBox>{{2, 3, 7, 13}}));
  miRegionFree(exposed);
}

TEST_F(ExposureCopy, ACoveredSourceReportsTheCoveredPart) {
  TestClient &c = client(0);
  WindowRecord *source = MakeMapped(c, c.Id(1), root()->drawable.id, 0, 0, 20, 20);
  MakeMapped(c, c.Id(2), root()->drawable.id, 10, 0, 20, 20);  // covers the right half
  BoxRegion *exposed =
      miHandleCopyExposures(&source->drawable, &pixmap.drawable, &gc, 0, 0, 20, 10, 0, 5, 0);
  ASSERT_NE(exposed, nullptr);
  // Source columns 10 to 19 are covered, and the copy moves only downwards by 5, so the box keeps
  // its columns and spans rows 5 to 14.
  EXPECT_EQ(Boxes(exposed), (std::vector<RegionBox>{{10, 5, 20, 15}}));
  miRegionFree(exposed);
}

TEST_F(ExposureCopy, LongExposuresOntoAWindowBecomeOneBox) {
  TestClient &c = client(0);
  uint32_t r = root()->drawable.id;
  WindowRecord *destination = MakeMapped(c, c.Id(1), r, 0, 0, 64, 48);
  struct Case {
    int columns;
    // Up to 25 boxes are returned as they are; one more makes the result collapse into a single
    // box.
    size_t boxes;
  } cases[] = {{25, 25}, {26, 1}};
  uint32_t next = 2;
  for (const Case &k : cases) {
    // A source whose every other column is covered by a window above it.
    WindowRecord *source = MakeMapped(c, c.Id(next++), r, 0, 0, 2 * k.columns, 4);
    std::vector<uint32_t> covers;
    // Covers one pixel wide on the even columns leave the odd ones visible, so each cover gives
    // one separate missing box.
    for (int i = 0; i < k.columns; i++) {
      covers.push_back(c.Id(next++));
      MakeMapped(c, covers.back(), r, 2 * i, 0, 1, 4);
    }
    // Row 20 is below the source, which is 4 high, so the destination area stays visible.
    BoxRegion *exposed =
        miHandleCopyExposures(&source->drawable, &destination->drawable, &gc, 0, 0, 2 * k.columns, 4, 0, 20, 0);
    ASSERT_NE(exposed, nullptr);
    EXPECT_EQ(Boxes(exposed).size(), k.boxes) << k.columns;
    miRegionFree(exposed);
    // The covers go before the next case, whose source must be hidden by its own covers alone.
    for (uint32_t id : covers) ReleaseResource(id, ResourceTypeNone);
    ReleaseResource(source->drawable.id, ResourceTypeNone);
  }
}

}  // namespace
}  // namespace window_test
