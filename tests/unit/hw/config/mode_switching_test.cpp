// Switching a screen to an adjacent mode of its ring: the viewport keeps its
// centre inside the virtual screen, a failed switch keeps the old mode, a
// ring of one mode and a held lock switch nothing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "config_records.h"
#include "device_startup.h"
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

}  // namespace
