// The SVGA screen at 16 and 32 bits per pixel on the emulated card: the
// TrueColor visual the RGB weight gives, the depths and pixmap formats, the
// colour frame buffer drawing straight into the linear buffer through the
// screen pixmap, the cleared video memory and a later generation.
#include <gtest/gtest.h>

#include <cstring>

#include "bringup_fixture.h"
#include "colormap.h"
#include "core_utilities.h"
#include "device_options.h"

namespace {

struct DirectColourCase {
  int bitsPerPixel;
  uint16_t weight[3];  // as -weight gives it; 0 0 0: not given
  uint32_t red, green, blue;
  int bitsPerRGB, entries;
  uint32_t white;
};

const DirectColourCase Cases[] = {
    {16, {0, 0, 0}, 0xF800, 0x07E0, 0x001F, 6, 64, 0xFFFF},
    {16, {5, 5, 5}, 0x7C00, 0x03E0, 0x001F, 5, 32, 0x7FFF},
    // At 32 bits per pixel the weight is 8, 8, 8 whatever is asked for.
    {32, {5, 6, 5}, 0xFF0000, 0x00FF00, 0x0000FF, 8, 256, 0xFFFFFF},
    {32, {0, 0, 0}, 0xFF0000, 0x00FF00, 0x0000FF, 8, 256, 0xFFFFFF},
};

struct BringupDirectColourTest : BringupFixture, ::testing::WithParamInterface<DirectColourCase> {
  // Probes at the case's pixel size, with the pixmap formats the start-up
  // would build for it.
  void ProbeAt(const DirectColourCase &c) {
    RequestedBitsPerPixel = c.bitsPerPixel;
    std::memcpy(RequestedWeight, c.weight, sizeof RequestedWeight);
    ScreenTable.pixmapFormats[1] = {uint8_t(c.bitsPerPixel), uint8_t(c.bitsPerPixel), 32};
    ProbeFor({"640x480", "800x600"}, true);
  }
  PixmapRecord *ScreenPixmap(ScreenRecord *screen, int bitsPerPixel) {
    return bitsPerPixel == 16 ? cfbScreenPixmap<16>(screen) : cfbScreenPixmap<32>(screen);
  }
  const DepthRecord *Depth(ScreenRecord *screen, int depth) {
    for (int i = 0; i < screen->depthCount; i++)
      if (screen->depths[i].depth == depth) return &screen->depths[i];
    return nullptr;
  }
};

TEST_P(BringupDirectColourTest, TheRootVisualIsTrueColorWithTheWeightsMasks) {
  const DirectColourCase &c = GetParam();
  ProbeAt(c);
  ASSERT_EQ(BringUp(), 0) << probeLog;
  ScreenRecord *screen = ScreenTable.screens[0];
  EXPECT_EQ(screen->rootDepth, c.bitsPerPixel);
  // The pointer layer wraps the driver's teardown.
  EXPECT_NE(screen->ScreenTeardown, svgaScreenTeardown);
  EXPECT_NE(screen->SetPointerPosition, nullptr);
  // The root depth has the one TrueColor visual; bitmaps are a depth too.
  ASSERT_EQ(screen->depthCount, 2);
  const DepthRecord *root = Depth(screen, c.bitsPerPixel), *bitmaps = Depth(screen, 1);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(bitmaps, nullptr);
  EXPECT_EQ(bitmaps->visualCount, 0);
  ASSERT_EQ(root->visualCount, 1);
  ASSERT_EQ(screen->visualCount, 1);
  EXPECT_EQ(root->visualIds[0], screen->rootVisual);
  const VisualRecord *v = FindScreenVisual(screen, screen->rootVisual);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->visualClass, VisualTrueColor);
  EXPECT_EQ(v->planeCount, c.bitsPerPixel);
  EXPECT_EQ((std::array<uint32_t, 3>{v->redMask, v->greenMask, v->blueMask}),
            (std::array<uint32_t, 3>{c.red, c.green, c.blue}));
  EXPECT_EQ((std::array<uint32_t, 3>{v->redOffset, v->greenOffset, v->blueOffset}),
            (std::array<uint32_t, 3>{uint32_t(std::countr_zero(c.red)), uint32_t(std::countr_zero(c.green)), 0}));
  EXPECT_EQ(v->bitsPerRGBValue, c.bitsPerRGB);
  EXPECT_EQ(v->colormapEntries, c.entries);
  // The default colormap of that visual is installed, white all ones.
  EXPECT_EQ(screen->whitePixel, c.white);
  EXPECT_EQ(screen->blackPixel, 0u);
  uint32_t ids[1] = {};
  EXPECT_EQ(screen->ListInstalledColormaps(screen, ids), 1);
  EXPECT_EQ(ids[0], screen->defaultColormap);
  // Storing colours in true colour leaves the DAC alone.
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(screen->defaultColormap, ResourceTypeColormap));
  ASSERT_NE(colormap, nullptr);
  const auto dac = Dac(1);
  WireColorItem item = {1, 0x1234, 0x5678, 0x9ABC, 7, 0};
  screen->StoreColors(colormap, 1, &item);
  EXPECT_EQ(Dac(1), dac);
}

TEST_P(BringupDirectColourTest, TheScreenPixmapIsTheClearedLinearBufferTheMonitorShows) {
  const DirectColourCase &c = GetParam();
  uint8_t *memory = const_cast<uint8_t *>(Shown().memory);
  std::memset(memory, 0xAB, Shown().memorySize);
  ProbeAt(c);
  ASSERT_EQ(BringUp(), 0) << probeLog;
  ScreenRecord *screen = ScreenTable.screens[0];
  void *devicePrivate = screen->layerPrivate;
  ASSERT_TRUE(screen->MakeScreenResources(screen));
  EXPECT_EQ(screen->layerPrivate, devicePrivate);
  PixmapRecord *pixmap = ScreenPixmap(screen, c.bitsPerPixel);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(pixmap->pixels, LinearFrameBuffer);
  EXPECT_EQ(pixmap->stride, SvgaScreenDriver.displayWidth * c.bitsPerPixel / 8);
  EXPECT_EQ(pixmap->drawable.bitsPerPixel, c.bitsPerPixel);
  EXPECT_EQ((std::array<int, 2>{pixmap->drawable.width, pixmap->drawable.height}),
            (std::array<int, 2>{SvgaScreenDriver.virtualX, SvgaScreenDriver.virtualY}));
  // The windows span the buffer: no bank is ever selected.
  EXPECT_EQ(CurrentChipset.setReadWrite, (DoNothingHook<void, int>));
  EXPECT_EQ(WriteWindowTop - WriteWindowBottom, ptrdiff_t(LinearFrameBufferSize));
  // All of the configured video memory starts black (0).
  size_t bytes = size_t(SvgaScreenDriver.videoRam) * 1024;
  for (size_t offset : {size_t(0), size_t(0x12345), bytes - 1}) EXPECT_EQ(VideoByte(offset), 0) << offset;
  ScanoutState shown = Shown();
  EXPECT_EQ(shown.bitsPerPixel, c.bitsPerPixel);
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(Display(), "on");

  // A pixel written through the screen pixmap is the monitor's, in true
  // colour: the white pixel shows white, the red mask full red.  The
  // monitor shows the viewport.  The card's 16-bit modes are 5:6:5, so a
  // 5:5:5 weight describes pixels it shows otherwise.
  if (c.green == 0x03E0) return;
  auto put = [&](int x, int y, uint32_t pixel) {
    uint8_t *row = static_cast<uint8_t *>(pixmap->pixels) + size_t(y + SvgaScreenDriver.frameY0) * pixmap->stride;
    x += SvgaScreenDriver.frameX0;
    std::memcpy(row + x * c.bitsPerPixel / 8, &pixel, size_t(c.bitsPerPixel / 8));
  };
  put(3, 2, screen->whitePixel);
  put(4, 2, c.red);
  MonitorPicture picture = RenderMonitorPicture(card.Scanout());
  auto rgb = [&](int x, int y) {
    const uint8_t *p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgb(3, 2), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(rgb(4, 2), (std::array<uint8_t, 3>{0xFF, 0, 0}));
  EXPECT_EQ(rgb(5, 2), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_P(BringupDirectColourTest, ALaterGenerationKeepsMemoryAndMakesAFreshScreenPixmap) {
  const DirectColourCase &c = GetParam();
  ProbeAt(c);
  ASSERT_EQ(BringUp(1), 0) << probeLog;
  ASSERT_TRUE(ScreenTable.screens[0]->MakeScreenResources(ScreenTable.screens[0]));
  TearDownScreens();
  EXPECT_EQ(InstalledColormaps[0], nullptr);
  LinearFrameBuffer[100] = 0x5A;
  ASSERT_EQ(BringUp(2), 0);
  ScreenRecord *screen = ScreenTable.screens[0];
  ASSERT_TRUE(screen->MakeScreenResources(screen));
  EXPECT_EQ(LinearFrameBuffer[100], 0x5A);
  EXPECT_EQ(ScreenPixmap(screen, c.bitsPerPixel)->pixels, LinearFrameBuffer);
  EXPECT_EQ(screen->rootDepth, c.bitsPerPixel);
  ASSERT_NE(InstalledColormaps[0], nullptr);
  EXPECT_EQ(InstalledColormaps[0]->id, screen->defaultColormap);
}

INSTANTIATE_TEST_SUITE_P(Weights, BringupDirectColourTest, ::testing::ValuesIn(Cases));

using BringupWeightTest = BringupFixture;

TEST_F(BringupWeightTest, AWeightWiderThanThePixelBringsUpNoScreen) {
  RequestedBitsPerPixel = 16;
  RequestedWeight[0] = RequestedWeight[1] = RequestedWeight[2] = 6;
  ScreenTable.pixmapFormats[1] = {16, 16, 32};
  ProbeFor({"640x480"}, true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BringUp(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SVGA: RGB weight 666 does not fit 16 bits per pixel\n");
  EXPECT_EQ(ScreenTable.screenCount, 0);
}

}  // namespace
