// Switching a screen to an adjacent mode of its ring: the viewport keeps its
// centre inside the virtual screen, a failed switch keeps the old mode, a
// ring of one mode and a held lock switch nothing.  The viewport following
// the pointer, and the pointer leaving a screen at its edges.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "config_records.h"
#include "device_startup.h"
#include "mi_pointer.h"
#include "pointer_screens.h"
#include "screen.h"
#include "screen_driver.h"
#include "viewport.h"

namespace {

class ModeSwitching : public ::testing::Test {
 protected:
  void SetUp() override {
    current = this;
    saved = ScreenTable;
    savedIndex = ScreenInfoPrivateIndex;
    ScreenInfoPrivateIndex = 0;
    ScreenTable.screens[0] = &screen;
    ScreenTable.screenCount = 1;
    screen.privates = privates;
    privates[0] = &driver;
    const int widths[3] = {640, 800, 1024}, heights[3] = {480, 600, 768};
    for (int i = 0; i < 3; i++) {
      modes[i].hDisplay = widths[i];
      modes[i].vDisplay = heights[i];
      modes[i].next = &modes[(i + 1) % 3];
      modes[i].previous = &modes[(i + 2) % 3];
    }
    driver.modes = &modes[0];
    driver.virtualX = 1024, driver.virtualY = 768;
    driver.frameX0 = 192, driver.frameX1 = 831, driver.frameY0 = 144, driver.frameY1 = 623;
    driver.SwitchMode = [](ModeLine *mode) {
      current->switched.push_back(mode);
      return current->switchWorks;
    };
    driver.AdjustFrame = [](int x, int y) { current->adjusted.push_back({x, y}); };
    SetModeSwitchLock(&screen, 0);
  }
  void TearDown() override {
    SetModeSwitchLock(&screen, 0);
    ScreenTable = saved;
    ScreenInfoPrivateIndex = savedIndex;
  }

  ScreenRecord screen{};
  ScreenDriver driver{};
  ModeLine modes[3]{};
  void *privates[1] = {};
  ScreenTableRecord saved{};
  int savedIndex = -1;
  int switchWorks = 1;
  std::vector<ModeLine *> switched;
  std::vector<std::pair<int, int>> adjusted;
  static inline ModeSwitching *current = nullptr;
};

TEST_F(ModeSwitching, TheViewportKeepsItsCentreInsideTheVirtualScreen) {
  SwitchToAdjacentMode(&screen, 1);
  EXPECT_EQ(driver.modes, &modes[1]);
  EXPECT_EQ(driver.frameX0, 111);
  EXPECT_EQ(driver.frameX1, 910);
  EXPECT_EQ(driver.frameY0, 83);
  EXPECT_EQ(driver.frameY1, 682);
  SwitchToAdjacentMode(&screen, 1);  // the whole virtual screen
  EXPECT_EQ(driver.frameX0, 0);
  EXPECT_EQ(driver.frameX1, 1023);
  SwitchToAdjacentMode(&screen, 1);  // round to the first mode, centred (rounded down)
  EXPECT_EQ(driver.modes, &modes[0]);
  EXPECT_EQ(driver.frameX0, 191);
  EXPECT_EQ(driver.frameX1, 830);
  driver.frameX0 = 0, driver.frameX1 = 639;  // against the left edge
  SwitchToAdjacentMode(&screen, -1);
  EXPECT_EQ(driver.modes, &modes[2]);
  EXPECT_EQ(driver.frameX0, 0);
  EXPECT_EQ(adjusted.size(), 4u);
  EXPECT_EQ(adjusted.back(), (std::pair<int, int>{0, 0}));
}

TEST_F(ModeSwitching, AFailedSwitchKeepsTheModeAndStillShowsTheViewport) {
  switchWorks = 0;
  SwitchToAdjacentMode(&screen, 1);
  EXPECT_EQ(switched, (std::vector<ModeLine *>{&modes[1]}));
  EXPECT_EQ(driver.modes, &modes[0]);
  EXPECT_EQ(driver.frameX0, 192);
  EXPECT_EQ(adjusted, (std::vector<std::pair<int, int>>{{192, 144}}));
}

TEST_F(ModeSwitching, OneModeOrALockSwitchesNothing) {
  modes[0].next = modes[0].previous = &modes[0];
  SwitchToAdjacentMode(&screen, 1);
  EXPECT_TRUE(switched.empty());
  EXPECT_EQ(adjusted.size(), 1u);
  modes[0].next = &modes[1];
  SetModeSwitchLock(&screen, 1);
  SwitchToAdjacentMode(&screen, 1);
  EXPECT_TRUE(switched.empty());
  EXPECT_EQ(adjusted.size(), 1u);
}

TEST_F(ModeSwitching, TheViewportFollowsThePointerJustFarEnough) {
  struct Case {
    int x, y;
    int x0, x1, y0, y1;
    bool adjusts;
  } cases[] = {
      {500, 300, 192, 831, 144, 623, false},  // inside: nothing moves, nothing is shown
      {100, 300, 100, 739, 144, 623, true},
      {900, 300, 261, 900, 144, 623, true},
      {900, 767, 261, 900, 288, 767, true},
      {0, 0, 0, 639, 0, 479, true},
  };
  for (const Case &c : cases) {
    adjusted.clear();
    PanViewportToPointer(&screen, c.x, c.y);
    EXPECT_EQ((std::vector<int>{driver.frameX0, driver.frameX1, driver.frameY0, driver.frameY1}),
              (std::vector<int>{c.x0, c.x1, c.y0, c.y1}))
        << c.x << "," << c.y;
    EXPECT_EQ(adjusted.size(), c.adjusts ? 1u : 0u);
    if (c.adjusts) {
      EXPECT_EQ(adjusted[0], (std::pair<int, int>{c.x0, c.y0}));
    }
  }
}

TEST_F(ModeSwitching, ThePointerWrapsAcrossScreensOnlyWhenThereAreTwo) {
  screen.width = 640;
  ScreenRecord other{};
  other.index = 1;
  other.width = 800;
  ScreenRecord *at = &screen;
  int x = 640, y = 7;
  EXPECT_FALSE(PointerScreenProcs.PickScreenAtEdge(&at, &x, &y)) << "one screen";
  ScreenTable.screens[1] = &other;
  ScreenTable.screenCount = 2;
  x = 300;
  EXPECT_FALSE(PointerScreenProcs.PickScreenAtEdge(&at, &x, &y)) << "inside";
  x = 645;
  EXPECT_TRUE(PointerScreenProcs.PickScreenAtEdge(&at, &x, &y));
  EXPECT_EQ(at, &other);
  EXPECT_EQ(x, 5);
  x = 810;  // off the last screen's right edge: round to the first
  EXPECT_TRUE(PointerScreenProcs.PickScreenAtEdge(&at, &x, &y));
  EXPECT_EQ(at, &screen);
  EXPECT_EQ(x, 10);
  x = -3;  // off the first screen's left edge: the last one, from its right
  EXPECT_TRUE(PointerScreenProcs.PickScreenAtEdge(&at, &x, &y));
  EXPECT_EQ(at, &other);
  EXPECT_EQ(x, 797);
  EXPECT_EQ(y, 7);
}

}  // namespace
