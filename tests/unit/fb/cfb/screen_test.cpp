// Screen set-up of the colour frame buffer through NewScreen: the visual and
// depth lists, the screen pixmap over the frame memory, the default colormap
// and a teardown that leaves no installed colormap behind.
#include <gtest/gtest.h>

#include <vector>

#include "allocator.h"
#include "cfb.h"
#include "client.h"
#include "colormap.h"
#include "generation.h"
#include "options.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

namespace {

std::vector<uint32_t> frame(64 * 20);

template <int PSZ>
bool SetUp(int, ScreenRecord *screen, int, char **) {
  return cfbOpenScreen<PSZ>(screen, frame.data(), 60, 20, 75, 75, 64);
}

template <int N>
struct Bpp {
  static constexpr int value = N;
};
template <class T>
class OpenScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GenerationNumber == 0) GenerationNumber = 1;
    server.index = 0;
    ASSERT_TRUE(InitClientResourceTable(&server));
    saved = ScreenTable;
    ScreenTable = {};
    ScreenTable.pixmapFormatCount = 2;
    ScreenTable.pixmapFormats[0] = {1, 1, 32};
    ScreenTable.pixmapFormats[1] = {uint8_t(T::value), uint8_t(T::value), 32};
    savedRoots = RootWindows;
    RootWindows = roots;
    savedClass = DefaultVisualClass;
    DefaultVisualClass = -1;
  }
  void TearDown() override {
    ReleaseClientResources(&server);
    ScreenTable = saved;
    RootWindows = savedRoots;
    DefaultVisualClass = savedClass;
  }
  ClientRecord server{};
  ScreenTableRecord saved;
  WindowRecord *roots[MaxScreens] = {};
  WindowRecord **savedRoots = nullptr;
  int32_t savedClass = -1;
};
using Builds = ::testing::Types<Bpp<8>, Bpp<16>, Bpp<32>>;
TYPED_TEST_SUITE(OpenScreen, Builds);

TYPED_TEST(OpenScreen, BuildsVisualsScreenPixmapAndDefaultColormap) {
  constexpr int PSZ = TypeParam::value;
  int index = NewScreen(SetUp<PSZ>, 0, nullptr);
  ASSERT_EQ(index, 0);
  ScreenRecord *screen = ScreenTable.screens[0];
  EXPECT_EQ(screen->rootDepth, PSZ);
  EXPECT_EQ(screen->width, 60);
  ASSERT_GE(screen->depthCount, 1);
  const VisualRecord *root = nullptr;
  for (int i = 0; i < screen->visualCount; ++i)
    if (screen->visuals[i].visualId == screen->rootVisual) root = &screen->visuals[i];
  ASSERT_NE(root, nullptr);
  // Deep screens offer TrueColor and DirectColor; an 8-bit screen starts with PseudoColor.
  EXPECT_EQ(root->visualClass, PSZ == 8 ? VisualPseudoColor : VisualDirectColor);
  ASSERT_TRUE(screen->MakeScreenResources(screen));
  PixmapRecord *pixmap = cfbScreenPixmap<PSZ>(screen);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(pixmap->pixels, frame.data());
  EXPECT_EQ(pixmap->stride, 64 * PSZ / 8);
  EXPECT_EQ(pixmap->drawable.width, 60);
  ASSERT_TRUE(cfbMakeDefaultColormap(screen));
  auto *cm = static_cast<ColormapRecord *>(FindResourceByType(screen->defaultColormap, ResourceTypeColormap));
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(InstalledColormaps[0], cm);
  uint32_t ids[1];
  EXPECT_EQ(screen->ListInstalledColormaps(screen, ids), 1);
  EXPECT_EQ(ids[0], screen->defaultColormap);
  EXPECT_NE(screen->whitePixel, screen->blackPixel);
  // Resources go before the screens at the end of a generation; the next
  // generation must not find this generation's colormap installed.
  ReleaseResourceOfType(cm->id, ResourceTypeColormap, false);
  EXPECT_EQ(InstalledColormaps[0], nullptr);
  EXPECT_TRUE(screen->ScreenTeardown(0, screen));
  EXPECT_EQ(InstalledColormaps[0], nullptr);
  EXPECT_EQ(screen->ListInstalledColormaps(screen, ids), 0);
  FreeScreenRecord(screen);
  ScreenTable.screens[0] = nullptr;
  ScreenTable.screenCount = 0;
}

}  // namespace
