// Painting window backgrounds and borders on the banked screen: pixels,
// parent-relative backgrounds, tiles rotated to one word and tiles of any
// width, across bank ends.
#include <gtest/gtest.h>

#include <random>

#include "banked_screen.h"
#include "cfb.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// Paints one two-box region through vga256PaintWindowArea and compares the emulated screen, byte
// by byte, with a value worked out for that pixel. The fixture links a parent and a child window
// on one banked screen; the tests then change only their background and border fields and the cfb
// private record. Inside is the reference for the region, so its boxes must stay equal to those
// given to RegionOf.
constexpr int Stride = 1024, Rows = 80;

struct Vga256WindowPaint : ::testing::Test {
  BankedScreen s{0x1000, Stride, Rows};
  WindowRecord parent{}, child{};
  cfbWindowPrivate parentPriv{}, childPriv{};
  void *parentWords[1] = {&parentPriv}, *childWords[1] = {&childPriv};
  BoxRegion *region = RegionOf({{10, 2, 1000, 40}, {0, 40, 30, 78}});
  Vga256WindowPaint() {
    // Index 0 picks the only slot of parentWords and childWords; a larger one would read past
    // them.
    cfbWindowIndex = 0;
    s.screen.PaintBackground = vga256PaintWindowArea;
    for (WindowRecord *w : {&parent, &child}) {
      w->drawable = s.root->drawable;
      // The origin (3, 1) is no multiple of the tile sizes, so a tile laid from the screen corner
      // instead of the window corner gives wrong pixels.
      w->drawable.x = 3;
      w->drawable.y = 1;
    }
    parent.privates = parentWords;
    child.privates = childWords;
    child.parent = &parent;
  }
  ~Vga256WindowPaint() override { miRegionFree(region); }
  bool Inside(int x, int y) { return InRegion({{10, 2, 1000, 40}, {0, 40, 30, 78}}, x, y); }
};

TEST_F(Vga256WindowPaint, PixelBackgroundsAndBorders) {
  child.backgroundKind = BackgroundPixel;
  child.background.pixel = 0x42;
  vga256PaintWindowArea(&child, region, 0);
  child.borderPixelSet = 1;
  child.border.pixel = 0x24;
  // Box ends are exclusive: this is row 79 alone, below the region's last row, so the two paints
  // cannot overlap.
  BoxRegion *border = RegionOf({{0, 79, 1024, 80}});
  vga256PaintWindowArea(&child, border, 1);
  miRegionFree(border);
  std::vector<uint8_t> m = s.Memory();
  for (int y = 0; y < Rows; ++y)
    for (int x = 0; x < Stride; ++x)
      ASSERT_EQ(m[size_t(y) * Stride + x], Inside(x, y) ? 0x42 : y == 79 ? 0x24 : 0) << x << "," << y;
  EXPECT_TRUE(s.GuardsIntact());
}

TEST_F(Vga256WindowPaint, ParentRelativeTakesTheParentsPixelAndNoneDrawsNothing) {
  child.backgroundKind = BackgroundNone;
  vga256PaintWindowArea(&child, region, 0);
  EXPECT_EQ(s.Memory(), std::vector<uint8_t>(size_t(Stride) * Rows, 0));
  child.backgroundKind = BackgroundParentRelative;
  parent.backgroundKind = BackgroundPixel;
  parent.background.pixel = 0x99;
  vga256PaintWindowArea(&child, region, 0);
  std::vector<uint8_t> m = s.Memory();
  for (int y = 0; y < Rows; ++y)
    for (int x = 0; x < Stride; ++x) ASSERT_EQ(m[size_t(y) * Stride + x], Inside(x, y) ? 0x99 : 0);
}

TEST_F(Vga256WindowPaint, TiledBackgroundsFollowTheWindowOrigin) {
  std::mt19937 rng(41);
  for (int width : {4, 6}) {
    TestPixmap tile(&s.screen, width, 3, 8);
    for (auto &w : tile.words) w = uint32_t(rng());
    TestPixmap rotated(&s.screen, 4, 3, 8);
    // The window origin is worked into the copy: rotated (0, 0) takes tile row (0 - 1 + 3) % 3 = 2
    // and column 1. It can then be indexed by screen x % 4 and y % 3.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        rotated.Bytes()[y * 4 + x] = tile.Bytes()[((y - 1 + 3) % 3) * tile.pixmap.stride + ((x - 3) % 4 + 4) % 4];
    child.backgroundKind = BackgroundPixmap;
    child.background.pixmap = &tile.pixmap;
    // Four 8-bit pixels make one 32-bit word. A tile of width 6 does not fit the rotated copy, so
    // its flag is clear and the pixels must come from the tile itself.
    childPriv.fastBackground = width == 4;
    childPriv.rotatedBackground = &rotated.pixmap;
    vga256PaintWindowArea(&child, region, 0);
    std::vector<uint8_t> m = s.Memory();
    for (int y = 0; y < Rows; ++y)
      for (int x = 0; x < Stride; ++x) {
        if (!Inside(x, y)) continue;
        const uint8_t expected =
            tile.Bytes()[((y - 1) % 3 + 3) % 3 * tile.pixmap.stride + ((x - 3) % width + width) % width];
        ASSERT_EQ(m[size_t(y) * Stride + x], expected) << width << " at " << x << "," << y;
      }
  }
}

}  // namespace
