// Pixmaps and copies of the colour frame buffer: padded strides, padding and
// rotation of narrow patterns, overlapping blits, window painting with
// pre-rotated tiles and the backing-store pair.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "monofb.h"
#include "privates.h"
#include "window.h"

namespace cfb_test {
namespace {

// The tests call the pixmap, copy, window and backing functions directly and compare pixels or
// whole words with values worked out by hand or by plain loops. Tests that paint windows or save
// backing store first install an ordinary pixmap as the screen's frame buffer, in layerPrivate at
// 8 bits per pixel and in a privates slot otherwise. Each test builds its own screen and frees its
// own pixmaps, so nothing is shared between them.
TEST(CfbPixmaps, StridesArePaddedAndEmptyPixmapsHaveNoPixels) {
  Screen<8> s;
  ASSERT_TRUE(s.prepared);
  PixmapRecord *p = s.screen.CreatePixmap(&s.screen, 5, 3, 8);
  // Five bytes are rounded up to whole 32-bit words, 8 bytes; the 33-bit bitmap row below likewise
  // needs two words.
  EXPECT_EQ(p->stride, 8);
  EXPECT_EQ(p->drawable.bitsPerPixel, 8);
  EXPECT_EQ(p->drawable.type, DrawablePixmap);
  EXPECT_EQ(p->refCount, 1u);
  PixmapRecord *empty = s.screen.CreatePixmap(&s.screen, 0, 0, 8);
  EXPECT_EQ(empty->pixels, nullptr);
  PixmapRecord *bitmap = s.screen.CreatePixmap(&s.screen, 33, 2, 1);
  EXPECT_EQ(bitmap->stride, 8);
  EXPECT_EQ(bitmap->drawable.bitsPerPixel, 1);
  // Byte counts that do not fit the frame buffer's 32-bit offsets are refused.
  Screen<32> wide;
  EXPECT_EQ(wide.screen.CreatePixmap(&wide.screen, 65535, 65535, 32), nullptr);
  // With a second reference the first FreePixmap only lowers the count, so p can still be read and
  // is really freed in the loop below.
  ++p->refCount;
  s.screen.FreePixmap(p);
  EXPECT_EQ(p->refCount, 1u);
  for (PixmapRecord *q : {p, empty, bitmap}) s.screen.FreePixmap(q);
}

TEST(CfbPixmaps, PaddingAndRotatingNarrowPatterns) {
  Screen<8> s;
  PixmapRecord *tile = s.screen.CreatePixmap(&s.screen, 2, 1, 8);
  Set<8>(tile, 0, 0, 0xA);
  Set<8>(tile, 1, 0, 0xB);
  cfb8PadTileToWord(tile);
  EXPECT_EQ(tile->drawable.width, 4);
  // The leftmost pixel is in the low byte, so A B A B reads as 0x0B0A0B0A.
  EXPECT_EQ(*static_cast<uint32_t *>(tile->pixels), 0x0B0A0B0Au);
  PixmapRecord *odd = s.screen.CreatePixmap(&s.screen, 3, 1, 8);
  cfb8PadTileToWord(odd);
  // Three pixels are 24 bits, which do not divide a 32-bit word, so the tile is left alone.
  EXPECT_EQ(odd->drawable.width, 3);
  // A B C D rotated by 1 is D A B C; by -1, B C D A; by the width, unchanged.
  PixmapRecord *row = s.screen.CreatePixmap(&s.screen, 4, 3, 8);
  auto *words = static_cast<uint32_t *>(row->pixels);
  words[0] = 0x0D0C0B0Au;
  cfbXRotatePixmap<8>(row, 1);
  EXPECT_EQ(words[0], 0x0C0B0A0Du);
  // The rotation acts on the result of the previous one: D A B C moved left by 2 is B C D A.
  cfbXRotatePixmap<8>(row, -2);
  EXPECT_EQ(words[0], 0x0A0D0C0Bu);
  cfbXRotatePixmap<8>(row, 4);
  EXPECT_EQ(words[0], 0x0A0D0C0Bu);
  // Each row is exactly one word, so words[y] is row y. Rotating down by 1 brings the last row to
  // the top.
  words[0] = 0, words[1] = 1, words[2] = 2;
  cfbYRotatePixmap<8>(row, 1);
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 1u);
  // At 16 bits per pixel a 2-pixel rotation by one swaps the halves.
  Screen<16> s16;
  PixmapRecord *pair = s16.screen.CreatePixmap(&s16.screen, 2, 1, 16);
  *static_cast<uint32_t *>(pair->pixels) = 0x22221111u;
  cfbXRotatePixmap<16>(pair, 1);
  EXPECT_EQ(*static_cast<uint32_t *>(pair->pixels), 0x11112222u);
  // A stipple 8 wide becomes 32 wide with its pattern four times.
  PixmapRecord *stipple = s.screen.CreatePixmap(&s.screen, 8, 1, 1);
  *static_cast<uint32_t *>(stipple->pixels) = 0xA5;
  cfb8PadTileToWord(stipple);
  EXPECT_EQ(stipple->drawable.width, 32);
  EXPECT_EQ(*static_cast<uint32_t *>(stipple->pixels), 0xA5A5A5A5u);
  for (PixmapRecord *q : {tile, odd, row, stipple}) s.screen.FreePixmap(q);
  s16.screen.FreePixmap(pair);
}

template <class T>
class Copies : public ::testing::Test {};
TYPED_TEST_SUITE(Copies, Builds);

// Copying inside one pixmap by one pixel in each direction gives what a copy
// through a temporary buffer gives.
TYPED_TEST(Copies, OverlappingCopiesWithinOnePixmap) {
  constexpr int PSZ = TypeParam::value;
  Screen<PSZ> s;
  PixmapRecord *p = s.screen.CreatePixmap(&s.screen, 23, 7, PSZ);
  GCRecord *gc = NewScratchGC(&s.screen, PSZ);
  const int moves[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-5, -1}};
  for (auto &m : moves) {
    Randomize<PSZ>(p, m[0] * 10 + m[1]);
    auto before = Snapshot<PSZ>(p);
    auto model = before;
    // The model reads from the untouched copy, so overlap cannot affect it. With these moves the
    // 12 by 4 block always stays inside the 23 by 7 pixmap.
    for (int y = 1; y < 5; ++y)
      for (int x = 5; x < 17; ++x) model[size_t(y + m[1]) * 23 + x + m[0]] = before[size_t(y) * 23 + x];
    ValidateGCForDrawable(&p->drawable, gc);
    gc->ops->CopyArea(&p->drawable, &p->drawable, gc, 5, 1, 12, 4, 5 + m[0], 1 + m[1]);
    EXPECT_EQ(CountDifferences<PSZ>(p, model), 0) << m[0] << "," << m[1];
  }
  ReleaseGC(gc, 0);
  s.screen.FreePixmap(p);
}

TYPED_TEST(Copies, BackingSaveThenRestoreGivesThePixelsBack) {
  constexpr int PSZ = TypeParam::value;
  Screen<PSZ> s;
  PixmapRecord *screenPixmap = s.screen.CreatePixmap(&s.screen, 40, 10, PSZ);
  if constexpr (PSZ == 8) {
    s.screen.layerPrivate = screenPixmap;
  } else {
    s.screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
  }
  Randomize<PSZ>(screenPixmap, 77);
  auto original = Snapshot<PSZ>(screenPixmap);
  PixmapRecord *backing = s.screen.CreatePixmap(&s.screen, 12, 6, PSZ);
  // The boxes differ in width, so the region is not a plain rectangle and the corners beside the
  // lower box must stay out of the restore.
  RegionBox boxes[] = {{0, 0, 12, 3}, {2, 3, 9, 6}};
  BoxRegion *region = miRegionFromRectangles(0, nullptr, RectanglesYXBanded);
  for (const RegionBox &b : boxes) {
    BoxRegion *piece = miRegionNew(const_cast<RegionBox *>(&b), 1);
    miRegionUnite(region, region, piece);
    miRegionFree(piece);
  }
  // Saving takes the region in the backing pixmap's coordinates and reads the screen at an offset
  // of (7, 2).
  cfbBackingSave<PSZ>(backing, region, 7, 2, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(Get<PSZ>(backing, x, y), Get<PSZ>(screenPixmap, x + 7, y + 2));
  Randomize<PSZ>(screenPixmap, 78);
  auto scrambled = Snapshot<PSZ>(screenPixmap);
  // Restoring takes the region in screen coordinates, so it is shifted first; its first box
  // becomes columns 7 to 18, rows 2 to 4.
  miRegionShift(region, 7, 2);
  cfbBackingRestore<PSZ>(backing, region, 7, 2, nullptr);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      RegionBox found;
      bool inside = miRegionHasPoint(region, x, y, &found);
      // Pixels outside the region must keep the scrambled values, which shows that the restore
      // writes no more than the region.
      ASSERT_EQ(Get<PSZ>(screenPixmap, x, y), (inside ? original : scrambled)[size_t(y) * 40 + x]) << x << "," << y;
    }
  miRegionFree(region);
  s.screen.FreePixmap(backing);
  s.screen.FreePixmap(screenPixmap);
}

TYPED_TEST(Copies, WindowBackgroundsFromPixelsAndTiles) {
  constexpr int PSZ = TypeParam::value;
  Screen<PSZ> s;
  PixmapRecord *screenPixmap = s.screen.CreatePixmap(&s.screen, 40, 8, PSZ);
  if constexpr (PSZ == 8) {
    s.screen.layerPrivate = screenPixmap;
  } else {
    s.screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
  }
  std::vector<uint8_t> record(s.screen.windowRecordSize + 64, 0);
  auto *window = reinterpret_cast<WindowRecord *>(record.data());
  void *words[8] = {};
  cfbWindowPrivate priv{};
  // The window has no real allocation behind it, so its private record is hooked in by hand before
  // cfbCreateWindow uses it.
  words[cfbWindowIndex] = &priv;
  window->privates = words;
  window->drawable.type = DrawableWindow;
  window->drawable.screen = &s.screen;
  window->drawable.x = 3;
  window->drawable.y = 1;
  window->borderPixelSet = 1;
  cfbCreateWindow<PSZ>(window);
  for (int w : {32 / PSZ, 3}) {  // a one-word tile, and one of any width
    PixmapRecord *tile = s.screen.CreatePixmap(&s.screen, w, 2, PSZ);
    Randomize<PSZ>(tile, w);
    window->backgroundKind = BackgroundPixmap;
    window->background.pixmap = tile;
    // The background fields are set first, because this call derives the window's private painting
    // state from them.
    cfbChangeWindowAttributes<PSZ>(window, CWBackPixmap);
    // The fast path needs a tile whose row divides a 32-bit word: 4 pixels at 8 bits qualify, 3
    // pixels are 24 bits and do not.
    EXPECT_EQ(priv.fastBackground, w * PSZ <= 32 && (32 % (w * PSZ)) == 0) << w;
    RegionBox box = {1, 0, 30, 7};
    BoxRegion region;
    miRegionInitInPlace(&region, &box, 1);
    cfbPaintWindowArea<PSZ>(window, &region, 0);
    for (int y = 0; y < 7; ++y)
      for (int x = 1; x < 30; ++x)
        ASSERT_EQ(Get<PSZ>(screenPixmap, x, y), Get<PSZ>(tile, Modulo(x - 3, w), Modulo(y - 1, 2))) << w;
    // Moved by one pixel: the pre-rotated tile follows the window.
    window->drawable.x = 4;
    cfbWindowMoved<PSZ>(window, 4, 1);
    cfbPaintWindowArea<PSZ>(window, &region, 0);
    for (int x = 1; x < 30; ++x) ASSERT_EQ(Get<PSZ>(screenPixmap, x, 2), Get<PSZ>(tile, Modulo(x - 4, w), 1)) << w;
    // The window goes back to its first position so that the next tile is checked against the same
    // origin.
    window->drawable.x = 3;
    cfbWindowMoved<PSZ>(window, 3, 1);
    s.screen.FreePixmap(tile);
  }
  // The last tile has been freed, so the background must become a plain pixel before anything is
  // painted again.
  window->backgroundKind = BackgroundPixel;
  window->background.pixel = 0x5A;
  RegionBox box = {0, 0, 40, 8};
  BoxRegion region;
  miRegionInitInPlace(&region, &box, 1);
  cfbPaintWindowArea<PSZ>(window, &region, 0);
  EXPECT_EQ(Get<PSZ>(screenPixmap, 39, 7), 0x5Au);
  cfbDestroyWindow<PSZ>(window);
  // Destroying the window must also drop the rotated tile it kept.
  EXPECT_EQ(priv.rotatedBackground, nullptr);
  s.screen.FreePixmap(screenPixmap);
}

TEST(CfbGC, DepthOneGCsBelongToTheOneBitFrameBuffer) {
  Screen<16> s;
  GCRecord *gc = NewScratchGC(&s.screen, 1);
  ASSERT_NE(gc, nullptr);
  // The GC's depth decides which functions it gets, not the screen's: a depth of 1 on a 16-bit
  // screen is handed to monofb.
  EXPECT_EQ(gc->funcs, &monofbFuncs);
  ReleaseGC(gc, 0);
}

}  // namespace
}  // namespace cfb_test
