// The 8-bit SVGA colormap procedures on a brought-up screen: stored colours
// reach the DAC and the register image only for the installed colormap,
// the border colour keeps to a black entry, and installs swap the DAC.
#include <gtest/gtest.h>

#include "bringup_fixture.h"
#include "colormap.h"
#include "svga_colormaps.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

struct BringupColormapTest : BringupFixture {
  void SetUp() override {
    ProbeFor({"640x480"}, true);
    ASSERT_EQ(BringUp(), 0);
    screen = ScreenTable.screens[0];
    installed = InstalledColormaps[0];
    ASSERT_NE(installed, nullptr);
  }
  ~BringupColormapTest() override { LcdDacWorkaround = 0; }
  ColormapRecord *NewColormap() {
    ColormapRecord *cm = nullptr;
    VisualRecord *visual = installed->visual;
    EXPECT_EQ(MakeColormap(FakeClientID(0), screen, visual, &cm, AllocNone, 0), ErrorSuccess);
    return cm;
  }
  void Store(ColormapRecord *cm, uint32_t pixel, uint16_t r, uint16_t g, uint16_t b) {
    WireColorItem item = {pixel, r, g, b, 7, 0};
    screen->StoreColors(cm, 1, &item);
  }
  Rgb Image(int pixel) const {
    return {NewVideoState->dac[3 * pixel], NewVideoState->dac[3 * pixel + 1], NewVideoState->dac[3 * pixel + 2]};
  }
  uint8_t Overscan() const { return NewVideoState->attribute[0x11]; }
  // Fills every DAC entry with a non-black colour through the installed
  // colormap.
  void NoBlackAnywhere(uint16_t level) {
    for (int i = 0; i < 256; i++) Store(installed, uint32_t(i), level, level, level);
  }
  ScreenRecord *screen = nullptr;
  ColormapRecord *installed = nullptr;
};

TEST_F(BringupColormapTest, StoredColoursReachTheDacAndTheRegisterImage) {
  Store(installed, 7, 0x8000, 0x4000, 0xFFFF);
  EXPECT_EQ(Dac(7), (Rgb{0x20, 0x10, 0x3F}));
  EXPECT_EQ(Image(7), (Rgb{0x20, 0x10, 0x3F}));
}

TEST_F(BringupColormapTest, ColoursOfAColormapThatIsNotInstalledChangeNothing) {
  ColormapRecord *other = NewColormap();
  ASSERT_NE(other, nullptr);
  Rgb before = Dac(7), image = Image(7);
  Store(other, 7, 0x8000, 0x4000, 0xFFFF);
  EXPECT_EQ(Dac(7), before);
  EXPECT_EQ(Image(7), image);
}

TEST_F(BringupColormapTest, TheLcdWorkaroundAvoidsFullIntensity) {
  LcdDacWorkaround = 1;
  Store(installed, 9, 0xFFFF, 0x0400, 0xFFFF);
  EXPECT_EQ(Dac(9), (Rgb{0x3E, 0x01, 0x3E}));
}

TEST_F(BringupColormapTest, ANonBlackBorderEntryMovesTheBorderToTheHighestBlackEntry) {
  NoBlackAnywhere(0x8000);
  Store(installed, 40, 0, 0, 0);
  Store(installed, 200, 0, 0, 0);
  uint8_t border = Overscan();
  Store(installed, border, 0, 0, 0);  // black into the border entry: it stays
  EXPECT_EQ(Overscan(), border);
  Store(installed, border, 0xFFFF, 0, 0);
  EXPECT_EQ(Overscan(), border == 200 ? 40 : 200);
}

TEST_F(BringupColormapTest, WithoutABlackEntryTheBorderTakesTheDarkestOne) {
  NoBlackAnywhere(0x8000);
  // Scanning down from 255: entry 100 is darker than the rest, entry 30 is
  // darker still in two components only, so 100 stays the choice.
  Store(installed, 100, 0x1000, 0x1000, 0x1000);
  Store(installed, 30, 0x0C00, 0x0C00, 0x2000);
  uint8_t border = Overscan();
  ASSERT_EQ(border, 255);
  Store(installed, border, 0xFFFF, 0xFFFF, 0xFFFF);
  EXPECT_EQ(Overscan(), 100);
  Store(installed, 100, 0xFFFF, 0xFFFF, 0xFFFF);
  EXPECT_EQ(Overscan(), 30);
}

TEST_F(BringupColormapTest, InstallingAnotherColormapLoadsItsColoursAndUninstallingRestoresTheDefault) {
  ColormapRecord *other = NewColormap();
  ASSERT_NE(other, nullptr);
  uint16_t r = 0x4000, g = 0x8000, b = 0xC000;
  uint32_t pixel = 0;
  ASSERT_EQ(ColormapAllocColor(other, &r, &g, &b, &pixel, 0), ErrorSuccess);
  Rgb defaultColour = Dac(int(pixel));
  screen->InstallColormap(other);
  EXPECT_EQ(InstalledColormaps[0], other);
  EXPECT_EQ(Dac(int(pixel)), (Rgb{0x10, 0x20, 0x30}));
  uint32_t ids[1] = {};
  ASSERT_EQ(screen->ListInstalledColormaps(screen, ids), 1);
  EXPECT_EQ(ids[0], other->id);
  screen->UninstallColormap(other);
  EXPECT_EQ(InstalledColormaps[0], installed);
  EXPECT_EQ(Dac(int(pixel)), defaultColour);
}

}  // namespace
