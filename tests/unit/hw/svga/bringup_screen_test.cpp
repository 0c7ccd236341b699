// The SVGA screen bring-up on the emulated card as the monitor shows it:
// the mode, the screen record, the cleared video memory and the DAC loaded
// from the default colormap; a later generation, the mode switch, the frame
// adjust and the way back to text mode.
#include <gtest/gtest.h>

#include <cstring>

#include "bringup_fixture.h"
#include "colormap.h"
#include "vbe.h"

namespace {

using BringupScreenTest = BringupFixture;

TEST_F(BringupScreenTest, LinearScreenShowsTheModeWithTheDefaultColormapInTheDac) {
  ProbeFor({"640x480", "800x600"}, true);
  ASSERT_EQ(BringUp(), 0);
  ScreenRecord *screen = ScreenTable.screens[0];
  EXPECT_EQ(SvgaScreenRecord, screen);
  EXPECT_EQ(screen->width, SvgaScreenDriver.virtualX);
  EXPECT_EQ(screen->height, SvgaScreenDriver.virtualY);
  EXPECT_EQ(screen->rootDepth, 8);
  // The pointer layer fills the cursor slots and wraps the driver's
  // teardown.
  EXPECT_NE(screen->SetPointerPosition, nullptr);
  EXPECT_NE(screen->ShowCursor, nullptr);
  EXPECT_NE(screen->ScreenTeardown, svgaScreenTeardown);
  ScanoutState shown = Shown();
  EXPECT_TRUE(shown.graphics);
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 480);
  EXPECT_EQ(shown.bitsPerPixel, 8);
  EXPECT_EQ(Display(), "on");
  // The default colormap's white and black are in the DAC, 6 bits each.
  EXPECT_EQ(Dac(int(screen->whitePixel)), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(Dac(int(screen->blackPixel)), (std::array<uint8_t, 3>{0, 0, 0}));
  // All of video memory holds the black pixel, whatever its value.
  for (size_t offset : {size_t(0), size_t(0x12345), shown.memorySize - 1})
    EXPECT_EQ(VideoByte(offset), screen->blackPixel) << offset;
  // The installed colormap is the default one.
  uint32_t ids[1] = {};
  EXPECT_EQ(screen->ListInstalledColormaps(screen, ids), 1);
  EXPECT_EQ(ids[0], screen->defaultColormap);
}

TEST_F(BringupScreenTest, ABankedScreenClearsOnlyTheConfiguredVideoMemoryBankByBank) {
  // With 1024 KiB configured the clear walks 16 banks of the 64 KiB window
  // and leaves the rest of the card's memory alone.
  SvgaScreenDriver.videoRam = 1024;
  uint8_t *memory = const_cast<uint8_t *>(Shown().memory);
  std::memset(memory, 0xAB, Shown().memorySize);
  ProbeFor({"640x480"}, false);
  ASSERT_EQ(UseLinearFrameBuffer, 0);
  ASSERT_EQ(BringUp(), 0);
  ScreenRecord *screen = ScreenTable.screens[0];
  EXPECT_EQ(screen->layerPrivate != nullptr, true);
  for (size_t offset : {size_t(0), size_t(0x10000), size_t(0xFFFFF)})
    EXPECT_EQ(VideoByte(offset), screen->blackPixel) << offset;
  EXPECT_EQ(VideoByte(0x100000), 0xAB);
  EXPECT_EQ(WriteBank, 15);
  EXPECT_EQ(Display(), "on");
  EXPECT_EQ(Dac(int(screen->whitePixel)), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));
}

TEST_F(BringupScreenTest, TeardownForgetsTheInstalledColormapAndALaterGenerationKeepsMemory) {
  ProbeFor({"640x480"}, true);
  ASSERT_EQ(BringUp(1), 0);
  ScreenRecord *screen = ScreenTable.screens[0];
  VgaRegisterState *saved = SavedVideoState;
  ASSERT_NE(saved, nullptr);
  uint32_t black = screen->blackPixel, white = screen->whitePixel;
  TearDownScreens();
  EXPECT_EQ(InstalledColormaps[0], nullptr);

  // A pixel drawn between the generations survives the second bring-up:
  // only the first clears video memory.
  const_cast<uint8_t *>(Shown().memory)[100] = uint8_t(black ^ 0x5A);
  // A DAC that lost the default colours gets them back only if the new
  // default colormap is really installed, not taken for the old one.
  for (int i = 0; i < 3; i++) NewVideoState->dac[3 * white + i] = 0;
  ASSERT_EQ(BringUp(2), 0);
  EXPECT_EQ(Dac(int(white)), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(VideoByte(100), uint8_t(black ^ 0x5A));
  EXPECT_EQ(SavedVideoState, saved);
  screen = ScreenTable.screens[0];
  ASSERT_NE(InstalledColormaps[0], nullptr);
  EXPECT_EQ(InstalledColormaps[0]->id, screen->defaultColormap);
  EXPECT_EQ(Display(), "on");
}

TEST_F(BringupScreenTest, ModeSwitchAndFrameAdjustAsTheMonitorShowsThem) {
  SvgaScreenDriver.virtualX = 1024;
  SvgaScreenDriver.virtualY = 768;
  ProbeFor({"640x480", "800x600"}, true);
  EXPECT_EQ(SvgaScreenDriver.frameX0, (1024 - 640) / 2);
  EXPECT_EQ(SvgaScreenDriver.frameY0, (768 - 480) / 2);
  ASSERT_EQ(BringUp(), 0);
  ScanoutState shown = Shown();
  EXPECT_EQ(shown.stride, 1024u);
  EXPECT_EQ(shown.displayStart, uint32_t(SvgaScreenDriver.frameY0 * 1024 + SvgaScreenDriver.frameX0));

  ModeLine *next = SvgaScreenDriver.modes->next;
  ASSERT_EQ(next->hDisplay, 800);
  ASSERT_EQ(svgaSwitchMode(next), 1);
  shown = Shown();
  EXPECT_EQ(shown.width, 800);
  EXPECT_EQ(shown.height, 600);
  EXPECT_EQ(shown.stride, 1024u);
  EXPECT_EQ(Display(), "on");
  // The palette survives the register load of the switch.
  ScreenRecord *screen = ScreenTable.screens[0];
  EXPECT_EQ(Dac(int(screen->whitePixel)), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));

  svgaAdjustFrame(224, 168);
  EXPECT_EQ(Shown().displayStart, uint32_t(168 * 1024 + 224));
}

TEST_F(BringupScreenTest, LeavingGraphicsModeShowsTextAgain) {
  vbeSavedTextMode = biosGetVideoMode();
  ProbeFor({"640x480"}, true);
  ASSERT_EQ(BringUp(), 0);
  ASSERT_TRUE(Shown().graphics);
  vbeStop();
  EXPECT_FALSE(Shown().graphics);
  EXPECT_EQ(RenderMonitorPicture(card.Scanout()).mode, "text");
}

}  // namespace
