// The mi screen set-up: generic fields and slots, and the screen pixmap made
// by the screen-resources step.
#include <gtest/gtest.h>

#include <cstring>

#include "drawable.h"
#include "mi_screen.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

namespace {

// Shared by the plain-function stubs below, which have no access to the fixture. SetUp resets both
// before each test, so a null lastPixmap afterwards means MakePixmap was never called.
PixmapRecord *lastPixmap;
int pixmapsFreed;

// Ignores the requested size and leaves width, stride, pixels and refCount zero, so the values a
// test later finds there must have been filled in by the code under test.
PixmapRecord *MakePixmap(ScreenRecord *screen, int, int, int depth) {
  lastPixmap = new PixmapRecord{};
  lastPixmap->drawable.type = DrawablePixmap;
  lastPixmap->drawable.screen = screen;
  lastPixmap->drawable.depth = static_cast<uint8_t>(depth);
  return lastPixmap;
}

bool DropPixmap(PixmapRecord *pixmap) {
  ++pixmapsFreed;
  delete pixmap;
  return true;
}

bool OldTeardown(int, ScreenRecord *) { return true; }

class MiScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record has no initialiser of its own; zeroing it makes a slot that set-up leaves alone
    // read as null, which the RegionFromBitmap check relies on.
    std::memset(&screen, 0, sizeof screen);
    screen.CreatePixmap = MakePixmap;
    screen.FreePixmap = DropPixmap;
    screen.ScreenTeardown = OldTeardown;
    // A non-null dummy, never called, so that finding null later shows set-up cleared the slot.
    screen.PointerIgnoreBox = reinterpret_cast<PointerIgnoreBoxProc>(1);
    pixmapsFreed = 0;
    lastPixmap = nullptr;
    // PadInfo is global, so the entry for depth 8 is put back in TearDown.
    savedPad = PadInfo[8];
    PadInfo[8] = {3, 2, 2};  // 32-bit pad units of four 8-bit pixels
  }
  void TearDown() override { PadInfo[8] = savedPad; }
  bool Setup(int frameWidth) {
    return miScreenSetup(&screen, frame, 1024, 768, 75, 75, frameWidth, 8, 1, &depth, 0x21, 1, &visual, nullptr);
  }

  ScreenRecord screen;
  DepthRecord depth = {8, 0, nullptr};
  VisualRecord visual{};
  unsigned char frame[64];
  PadInfoEntry savedPad;
};

TEST_F(MiScreen, FillsTheGenericFieldsAndSlots) {
  ASSERT_TRUE(Setup(1026));
  EXPECT_EQ(screen.width, 1024);
  EXPECT_EQ(screen.height, 768);
  // 1024 pixels at 75 per inch are 1024 * 25.4 / 75 = 346.8 mm, rounded to 347; 768 give 260.1, so
  // 260.
  EXPECT_EQ(screen.widthMillimetres, 347);
  EXPECT_EQ(screen.heightMillimetres, 260);
  EXPECT_EQ(screen.rootDepth, 8);
  EXPECT_EQ(screen.rootVisual, 0x21u);
  EXPECT_EQ(screen.backingStoreSupport, 2);
  EXPECT_EQ(screen.maxInstalledColormaps, 1);
  EXPECT_EQ(screen.RegionNew, miRegionNew);
  EXPECT_EQ(screen.RegionComplement, miRegionComplement);
  EXPECT_EQ(screen.RegionFromRectangles, miRegionFromRectangles);
  EXPECT_EQ(screen.RegionFromBitmap, nullptr) << "left to the frame buffer";
  EXPECT_EQ(screen.PointerIgnoreBox, nullptr);
  EXPECT_EQ(screen.ScreenTeardown, miScreenTeardown);
  EXPECT_EQ(screen.MakeScreenResources, miMakeScreenResources);
  EXPECT_EQ(screen.MarkOverlaps, miWindowMarkOverlaps);
  EXPECT_NE(screen.BeforeWaitHook, nullptr);
  // layerPrivate holds this frame record only until MakeScreenResources runs; after that it holds
  // the pixmap.
  auto *info = static_cast<miScreenFrameInfo *>(screen.layerPrivate);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->frameWidth, 1026);
  EXPECT_EQ(info->frameBits, frame);

  ASSERT_TRUE(screen.MakeScreenResources(&screen));
  auto *pixmap = static_cast<PixmapRecord *>(screen.layerPrivate);
  ASSERT_EQ(pixmap, lastPixmap);
  EXPECT_EQ(pixmap->drawable.width, 1024);
  EXPECT_EQ(pixmap->drawable.height, 768);
  EXPECT_EQ(pixmap->drawable.bitsPerPixel, 8);
  // With the pad entry from SetUp, (1026 + 3) >> 2 = 257 units, and 257 << 2 = 1028 bytes.
  EXPECT_EQ(pixmap->stride, 1028) << "1026 pixels padded to 32 bits";
  EXPECT_EQ(pixmap->pixels, frame);
  EXPECT_EQ(pixmap->refCount, 1u);
  EXPECT_NE(pixmap->drawable.serialNumber, 0u);
  // Teardown deletes the pixmap through DropPixmap, so the pointer must not be read after this.
  EXPECT_TRUE(screen.ScreenTeardown(0, &screen));
  EXPECT_EQ(pixmapsFreed, 1);
}

TEST_F(MiScreen, WithoutAFrameWidthTheFramePointerIsKept) {
  ASSERT_TRUE(Setup(0));
  // A frame width of 0 leaves the teardown slot unwrapped, as there is no pixmap to free.
  EXPECT_EQ(screen.ScreenTeardown, OldTeardown);
  ASSERT_TRUE(screen.MakeScreenResources(&screen));
  EXPECT_EQ(screen.layerPrivate, frame);
  EXPECT_EQ(lastPixmap, nullptr);
}

TEST_F(MiScreen, PixmapHeaderSetRefusesNull) {
  EXPECT_FALSE(miPixmapHeaderSet(nullptr, 1, 1, 1, 1, 4, nullptr));
}

}  // namespace
