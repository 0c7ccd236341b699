// The screen saver's switch on the window test screen: blanking through the
// screen when it is preferred and works, the black and the root-background
// saver windows otherwise, the cycle that moves only the latter, a screen
// left unsaved, the extension's hook, and a saver window a client destroys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc.h"
#include "options.h"
#include "screen_saver.h"
#include "screen_saver_settings.h"
#include "window_test_screen.h"

namespace {

using window_test::WindowTestScreen;

std::vector<int> Blanks;  // BlankScreen arguments, in order
bool BlankWorks = true;
std::vector<std::pair<int, bool>> HookCalls;
bool HookTakes = false;

class ScreenSaverTest : public WindowTestScreen {
 protected:
  void SetUp() override {
    WindowTestScreen::SetUp();
    screen.BlankScreen = [](ScreenRecord *, int on) {
      Blanks.push_back(on);
      return BlankWorks;
    };
    // No scratch GC: the logo is left out, the saver window is what is tested.
    screen.CreateGC = [](GCRecord *) { return false; };
    Blanks.clear();
    HookCalls.clear();
    BlankWorks = true;
    HookTakes = false;
    saved = {SaverBlanking, SaverExposures, LogoScreenSaver};
    SaverBlanking = 1;
    SaverExposures = 1;
  }
  void TearDown() override {
    SetScreenSaverState(ScreenSaverForce, 0);
    SaverBlanking = saved.blanking;
    SaverExposures = saved.exposures;
    LogoScreenSaver = saved.logo;
    WindowTestScreen::TearDown();
  }
  WindowRecord *SaverWindow() { return ScreenSavers[0].saverWindow; }
  bool FrameIs(uint8_t value) {
    for (auto &row : frame)
      for (uint8_t pixel : row)
        if (pixel != value) return false;
    return true;
  }
  struct {
    int32_t blanking, exposures;
    bool logo;
  } saved{};
};

TEST_F(ScreenSaverTest, APreferredBlankingThatWorksMakesNoSaverWindow) {
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_EQ(Blanks, std::vector<int>{ScreenSaverActivate});
  EXPECT_EQ(ScreenSavers[0].blankState, BlankedByScreen);
  EXPECT_EQ(SaverWindow(), nullptr);
  EXPECT_EQ(SaverState, SaverStateOn);
  // On again is a cycle, which a blanked screen ignores.
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_EQ(Blanks.size(), 1u);
  SetScreenSaverState(ScreenSaverDeactivate, 0);
  EXPECT_EQ(Blanks, (std::vector<int>{ScreenSaverActivate, ScreenSaverDeactivate}));
  EXPECT_EQ(SaverState, SaverStateOff);
}

TEST_F(ScreenSaverTest, BlankingThatFailsFallsBackToABlackWindowThatNeverMoves) {
  BlankWorks = false;
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_EQ(ScreenSavers[0].blankState, SaverWindowBlack);
  ASSERT_NE(SaverWindow(), nullptr);
  EXPECT_TRUE(FrameIs(uint8_t(screen.blackPixel)));
  // The saver window stays out of the root's children.
  EXPECT_EQ(SaverWindowOnTop(root()), SaverWindow());
  calls.clear();
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "WindowRelocate"), 0);
  SetScreenSaverState(ScreenSaverDeactivate, 0);
  EXPECT_EQ(SaverWindow(), nullptr);
  EXPECT_EQ(ScreenSavers[0].blankState, NotSaved);
  EXPECT_TRUE(FrameIs(uint8_t(screen.whitePixel)));
}

TEST_F(ScreenSaverTest, TheRootBackgroundWindowMovesAtEveryCycle) {
  SaverBlanking = 0;
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_TRUE(Blanks.empty());
  EXPECT_EQ(ScreenSavers[0].blankState, SaverWindowRoot);
  ASSERT_NE(SaverWindow(), nullptr);
  EXPECT_EQ(SaverWindow()->background.pixel, root()->background.pixel);
  for (int cycle = 0; cycle < 20; cycle++) {
    calls.clear();
    SetScreenSaverState(ScreenSaverActivate, 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "WindowRelocate"), 1);
    const DrawableHeader &d = SaverWindow()->drawable;
    // Its corner 0 to 31 pixels above and left of the screen's: it still
    // covers the screen.
    EXPECT_TRUE(d.x <= 0 && d.x > -32 && d.y <= 0 && d.y > -32) << d.x << "," << d.y;
    EXPECT_EQ(SaverState, SaverStateOn);
  }
}

TEST_F(ScreenSaverTest, WithoutExposuresAFailedBlankingLeavesTheScreenUnsaved) {
  BlankWorks = false;
  SaverExposures = 0;
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_EQ(ScreenSavers[0].blankState, NotSaved);
  EXPECT_EQ(SaverWindow(), nullptr);
  EXPECT_TRUE(FrameIs(uint8_t(screen.whitePixel)));
}

TEST_F(ScreenSaverTest, TheExtensionsHookTakesTheScreensItDealsWith) {
  ScreenSavers[0].externalSaver = [](ScreenRecord *, int kind, bool forced) {
    HookCalls.push_back({kind, forced});
    return HookTakes;
  };
  HookTakes = true;
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_TRUE(Blanks.empty());
  EXPECT_EQ(SaverState, SaverStateOn);
  SetScreenSaverState(ScreenSaverForce, 0);
  // A forced switch first tells the screen, then asks the hook.
  EXPECT_EQ(Blanks, std::vector<int>{ScreenSaverForce});
  EXPECT_EQ(HookCalls, (std::vector<std::pair<int, bool>>{{ScreenSaverActivate, false}, {ScreenSaverDeactivate, true}}));
  ScreenSavers[0].externalSaver = nullptr;
}

TEST_F(ScreenSaverTest, ASaverWindowDestroyedByAClientIsForgotten) {
  SaverBlanking = 0;
  SetScreenSaverState(ScreenSaverActivate, 0);
  ASSERT_NE(SaverWindow(), nullptr);
  client(0).SetRequest(OpDestroySubwindows, 0, {root()->drawable.id});
  ASSERT_EQ(HandleDestroySubwindows(&client(0).record), 0);
  EXPECT_EQ(SaverWindow(), nullptr);
  // A cycle and the switch off find no window to move or free.
  SetScreenSaverState(ScreenSaverActivate, 0);
  SetScreenSaverState(ScreenSaverDeactivate, 0);
  EXPECT_EQ(SaverState, SaverStateOff);
  // The next time on makes a new one.
  SetScreenSaverState(ScreenSaverActivate, 0);
  EXPECT_NE(SaverWindow(), nullptr);
}

TEST_F(ScreenSaverTest, AForcedResetCountsAsInput) {
  SetScreenSaverState(ScreenSaverActivate, 0);
  LastDeviceEventTime = {0, 0};
  SetScreenSaverState(ScreenSaverForce, 0);
  EXPECT_EQ(SaverState, SaverStateOff);
  EXPECT_EQ(LastDeviceEventTime.milliseconds, CurrentServerTime.milliseconds);
  SetScreenSaverState(ScreenSaverForce, 1);
  EXPECT_EQ(SaverState, SaverStateOn);
}

// The logo's quadrilaterals as drawn, in screen coordinates.
std::vector<std::vector<WirePoint>> Quads;
WindowRecord *LogoWindow = nullptr;

void RecordQuad(DrawableHeader *, GCRecord *, int shape, int mode, int count, WirePoint *points) {
  EXPECT_EQ(shape, 1);  // convex
  EXPECT_EQ(mode, 0);   // origin
  std::vector<WirePoint> quad;
  for (int i = 0; i < count; i++)
    quad.push_back({int16_t(points[i].x + LogoWindow->drawable.x), int16_t(points[i].y + LogoWindow->drawable.y)});
  Quads.push_back(quad);
}

GCFuncTable LogoFuncs = {
    .ValidateGC = [](GCRecord *, uint32_t, DrawableHeader *) {},
    .ChangeGC = [](GCRecord *, uint32_t) {},
    .CopyGC = [](GCRecord *, uint32_t, GCRecord *) {},
    .FreeGC = [](GCRecord *) {},
    .ReplaceClip = [](GCRecord *, int, void *, int) {},
    .RemoveClip = [](GCRecord *) {},
    .DuplicateClip = [](GCRecord *, GCRecord *) {},
    .layerWord = 0,
};
GCOpTable MakeLogoOps() {
  GCOpTable ops{};
  ops.FillPoly = RecordQuad;
  return ops;
}
GCOpTable LogoOps = MakeLogoOps();

TEST_F(ScreenSaverTest, TheLogoIsEvenAtLeast32WideAndLiesOnTheScreenWhateverItsSize) {
  screen.CreateGC = [](GCRecord *gc) {
    gc->funcs = &LogoFuncs;
    gc->ops = &LogoOps;
    return true;
  };
  SaverBlanking = 0;
  LogoScreenSaver = false;
  SetScreenSaverState(ScreenSaverActivate, 0);
  LogoWindow = SaverWindow();
  ASSERT_NE(LogoWindow, nullptr);
  // The logo reads the screen's size alone: draw it on a 640 x 480 screen.
  screen.width = 640;
  screen.height = 480;
  for (int draw = 0; draw < 200; draw++) {
    Quads.clear();
    DrawSaverLogo(LogoWindow);
    ASSERT_EQ(Quads.size(), 5u);
    int x1 = 640, x2 = -1, y1 = 480, y2 = -1;
    for (const auto &quad : Quads)
      for (WirePoint p : quad) {
        x1 = std::min<int>(x1, p.x), x2 = std::max<int>(x2, p.x);
        y1 = std::min<int>(y1, p.y), y2 = std::max<int>(y2, p.y);
      }
    const int size = x2 - x1;
    EXPECT_EQ(size, y2 - y1);
    EXPECT_TRUE(size >= 32 && size <= 478 && size % 2 == 0) << size;
    EXPECT_TRUE(x1 >= 0 && y1 >= 0 && x2 <= 640 && y2 <= 480) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
  // Screens too small for a logo of 32 still get one, as big as they allow.
  for (int side : {1, 2, 31, 32, 33}) {
    screen.width = uint16_t(side);
    screen.height = uint16_t(side);
    Quads.clear();
    DrawSaverLogo(LogoWindow);
    EXPECT_EQ(Quads.size(), 5u) << side;
  }
  screen.width = window_test::ScreenWidth;
  screen.height = window_test::ScreenHeight;
}

}  // namespace
