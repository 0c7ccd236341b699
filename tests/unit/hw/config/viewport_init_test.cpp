// The viewport's first placement: centred without a configured origin, a
// configured origin kept, and any origin (also one near the ends of the
// 32-bit range) moved inside the virtual screen.
#include <gtest/gtest.h>

#include <cstdint>

#include "config_records.h"
#include "screen_driver.h"
#include "viewport.h"

namespace {

struct Placement {
  int32_t x0, y0;        // configured origin (-1: none)
  int32_t wantX, wantY;  // placed origin of a 640x480 mode on 1024x768
};

const Placement Cases[] = {
    {-1, -1, 192, 144},
    {300, 200, 300, 200},
    {1000, 1000, 384, 288},
    {INT32_MAX, 0, 384, 0},
    {0, INT32_MAX, 0, 288},
    {0, INT32_MIN, 0, 0},
    {INT32_MIN, 5, 192, 144},
};

class ViewportPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(ViewportPlacement, TheModesWindowEndsInsideTheVirtualScreen) {
  const Placement &c = GetParam();
  ModeLine mode{};
  mode.hDisplay = 640, mode.vDisplay = 480;
  mode.next = mode.previous = &mode;
  ScreenDriver d{};
  d.modes = &mode;
  d.virtualX = 1024, d.virtualY = 768;
  d.frameX0 = c.x0, d.frameY0 = c.y0;
  InitViewport(&d);
  EXPECT_EQ(d.frameX0, c.wantX);
  EXPECT_EQ(d.frameY0, c.wantY);
  EXPECT_EQ(d.frameX1, c.wantX + 639);
  EXPECT_EQ(d.frameY1, c.wantY + 479);
}

INSTANTIATE_TEST_SUITE_P(Origins, ViewportPlacement, ::testing::ValuesIn(Cases));

}  // namespace
