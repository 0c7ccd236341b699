// Expose reports of a window and GraphicsExpose reports of a copy.
#include "core/window_test_screen.h"

namespace window_test {
namespace {

// Feeds regions of small boxes to the exposure procedures and reads back the events and painted
// pixels. SetUp maps one window that selects Expose events, then clears the output and the
// recorded calls, so what a test sees comes from its own steps. Regions are in screen coordinates,
// while the events are relative to the window.
class ExposureRegion : public WindowTestScreen {
 protected:
  WindowRecord *window = nullptr;
  void SetUp() override {
    WindowTestScreen::SetUp();
    window = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 4, 4, 60, 40, 0, EventMaskExposure);
    client(0).output.clear();
    calls.clear();
  }
  // A region of n separate one-pixel boxes along a row of the window.
  BoxRegion *Dots(int n) {
    BoxRegion *region = miRegionNew(nullptr, 1);
    for (int i = 0; i < n; i++) {
      // Dots alternate between window rows 1 and 3 and lie two columns apart, so they never touch
      // and cannot merge into fewer boxes. Dot 0 is at 0,1, dot 1 at 2,3 and dot 2 at 4,1.
      int x = window->drawable.x + 2 * i, y = window->drawable.y + 1 + i % 2 * 2;
      RegionBox box = {int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1)};
      BoxRegion *dot = miRegionNew(&box, 1);
      miRegionUnite(region, region, dot);
      miRegionFree(dot);
    }
    return region;
  }
  std::vector<ExposeEvent> Exposes() {
    std::vector<ExposeEvent> result;
    for (const WireEvent &e : client(0).EventsOfType(EventExpose)) result.push_back(As<ExposeEvent>(e));
    return result;
  }
};

TEST_F(ExposureRegion, NothingToDoWithoutAreas) {
  BoxRegion *empty = miRegionNew(nullptr, 1);
  // An empty region and a null one both mean no area.
  miWindowExposeRegion(window, empty, nullptr);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(client(0).Packets().empty());
  // Other areas alone are reported, not painted.
  BoxRegion *other = Dots(2);
  miWindowExposeRegion(window, empty, other);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Exposes().size(), 2u);
  miRegionFree(other);
  miRegionFree(empty);
}

TEST_F(ExposureRegion, LongReportsBecomeTheirBoundingBox) {
  struct Case {
    int dots;
    size_t events;
  } cases[] = {{25, 25}, {26, 1}};
  for (const Case &k : cases) {
    // Exposes does not consume the output, so events of the previous case would be counted again.
    client(0).output.clear();
    BoxRegion *region = Dots(k.dots);
    ASSERT_EQ(miRegionBoxCount(region), k.dots);
    miWindowExposeRegion(window, region, nullptr);
    auto events = Exposes();
    ASSERT_EQ(events.size(), k.events) << k.dots;
    // The count tells how many events still follow: 24 down to 0 for 25 dots, and 0 for the single
    // box.
    for (size_t i = 0; i < events.size(); i++) EXPECT_EQ(events[i].count, events.size() - 1 - i);
    EXPECT_EQ(events[0].x, 0);
    EXPECT_EQ(events[0].y, 1);
    if (k.events == 1) {
      // With 26 dots the last is at column 50, so the box spans columns 0 to 50 and rows 1 to 3.
      EXPECT_EQ(events[0].width, 2 * 25 + 1);
      EXPECT_EQ(events[0].height, 3);
      // Window position 1,2 lies between the dots but inside the bounding box.
      EXPECT_EQ(Pixel(window->drawable.x + 1, window->drawable.y + 2), 0x55);
    }
    EXPECT_FALSE(miRegionHasArea(region));  // left empty
    miRegionFree(region);
  }
}

TEST_F(ExposureRegion, NoBackgroundStillReports) {
  window->backgroundKind = BackgroundNone;
  frame[6][6] = 0x99;
  BoxRegion *region = Dots(3);
  miWindowExposeRegion(window, region, nullptr);
  EXPECT_EQ(Pixel(6, 6), 0x99);
  // Three boxes are below the limit, so they are reported one by one.
  EXPECT_EQ(Exposes().size(), 3u);
  miRegionFree(region);
}

TEST_F(ExposureRegion, GraphicsExposeCountsRunDown) {
  BoxRegion *region = Dots(3);
  // The events go to the client passed in, and the drawable id is simply copied into them.
  miSendGraphicsExposeEvents(&client(1).record, region, 0x1234, 62, 0);
  auto events = client(1).EventsOfType(EventGraphicsExpose);
  ASSERT_EQ(events.size(), 3u);
  for (int i = 0; i < 3; i++) {
    auto e = As<GraphicsExposeEvent>(events[i]);
    EXPECT_EQ(e.count, 2 - i);
    EXPECT_EQ(e.drawable, 0x1234u);
    EXPECT_EQ(e.majorOpcode, 62);
  }
  client(1).output.clear();
  // A null region still answers the client, with a single NoExpose.
  miSendGraphicsExposeEvents(&client(1).record, nullptr, 0x1234, 63, 0);
  auto none = client(1).EventsOfType(EventNoExpose);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(As<NoExposeEvent>(none[0]).majorOpcode, 63);
  miRegionFree(region);
}

}  // namespace
}  // namespace window_test
