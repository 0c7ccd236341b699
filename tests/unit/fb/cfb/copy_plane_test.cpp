// CopyPlane of the colour frame buffer against a per-pixel model: a bitmap
// into pixels, one plane of pixels into another drawable of the depth and
// into a bitmap under every colour pairing, onto a window whose coordinates
// show past 32767, and, at 8 bits, within one pixmap and with a request far
// larger than what can be read.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "gc.h"
#include "privates.h"
#include "region.h"

namespace cfb_test {
namespace {

template <class T>
class CopyPlane : public DrawingTest<T> {
 protected:
  void Set(GCRecord *g, int op, uint32_t fg, uint32_t bg, uint32_t pm = ~0u) {
    uint32_t values[] = {uint32_t(op), pm, fg, bg};
    ASSERT_EQ(ChangeGCValues(g, GCFunction | GCPlaneMask | GCForeground | GCBackground, values).error, 0);
  }
  BoxRegion *Copy(GCRecord *g, PixmapRecord *from, PixmapRecord *to, int sx, int sy, int w, int h, int dx, int dy,
                  uint32_t plane) {
    ValidateGCForDrawable(&to->drawable, g);
    return g->ops->CopyPlane(&from->drawable, &to->drawable, g, sx, sy, w, h, dx, dy, plane);
  }
};

TYPED_TEST_SUITE(CopyPlane, Builds);

TYPED_TEST(CopyPlane, ABitmapBecomesForegroundAndBackground) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *bitmap = this->Make(70, 9, 1, 1), *to = this->Make(75, 11, PSZ, 2);
  const uint32_t fg = 0xC3A51E77u, bg = 0x3C5AE188u;
  for (int op : {3, 6, 11}) {
    for (int dx : {0, 1, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "op " << op << " dx " << dx);
      this->Set(this->gc, op, fg, bg, op == 11 ? 0x0F0F0F0Fu : ~0u);
      Randomize<PSZ>(to, op + dx);
      auto model = Snapshot<PSZ>(to);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 66; ++x) {
          uint32_t &d = model[size_t(y + 2) * 75 + x + dx];
          d = Merge<PSZ>(op, BitmapBit(bitmap, x + 3, y + 1) ? fg : bg, d, this->gc->planeMask);
        }
      BoxRegion *exposed = this->Copy(this->gc, bitmap, to, 3, 1, 66, 8, dx, 2, 1);
      if (exposed) miRegionFree(exposed);
      ASSERT_EQ(CountDifferences<PSZ>(to, model), 0);
    }
  }
  // Only plane 1 of a bitmap exists: nothing is copied for any other (the
  // request handlers refuse such a plane before any build sees it).
  const auto before = Snapshot<PSZ>(to);
  BoxRegion *exposed = this->Copy(this->gc, bitmap, to, 0, 0, 20, 5, 0, 0, 2);
  if (exposed) miRegionFree(exposed);
  EXPECT_EQ(CountDifferences<PSZ>(to, before), 0);
}

// One plane of a pixmap onto another drawable of its depth: the plane's
// bits pick foreground and background; a source rectangle half outside
// copies only the inside, and the destination's clip is kept.
TYPED_TEST(CopyPlane, APlaneOfPixelsOntoPixels) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *from = this->Make(30, 12, PSZ, 3), *to = this->Make(40, 16, PSZ, 4);
  const auto source = Snapshot<PSZ>(from);
  const WireRectangle clip = {4, 2, 30, 9};
  ASSERT_EQ(SetGCClipRectangles(this->gc, 0, 0, 1, &clip, OrderingUnsorted), 0);
  for (int op : {3, 6}) {
    SCOPED_TRACE(testing::Message() << "op " << op);
    this->Set(this->gc, op, 0x11223344u, 0xAABBCCDDu);
    auto model = Snapshot<PSZ>(to);
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 25; ++x) {
        const int fx = 10 + x, fy = 5 + y, tx = 2 + x, ty = 1 + y;
        if (fx >= 30 || fy >= 12 || tx < 4 || tx >= 34 || ty < 2 || ty >= 11) continue;
        uint32_t &d = model[size_t(ty) * 40 + tx];
        d = Merge<PSZ>(op, (source[size_t(fy) * 30 + fx] & 0x10) ? 0x11223344u : 0xAABBCCDDu, d, ~0u);
      }
    BoxRegion *exposed = this->Copy(this->gc, from, to, 10, 5, 25, 14, 2, 1, 0x10);
    ASSERT_NE(exposed, nullptr) << "the part beyond the source is reported";
    RegionBox found;
    EXPECT_TRUE(miRegionHasPoint(exposed, 26, 10, &found));
    EXPECT_FALSE(miRegionHasPoint(exposed, 10, 5, &found));
    miRegionFree(exposed);
    ASSERT_EQ(CountDifferences<PSZ>(to, model), 0);
  }
}

// One plane of the pixels into a bitmap through a depth-1 GC, whose colours
// map the plane's ones and zeros.
TYPED_TEST(CopyPlane, PixelsIntoABitmapUnderEveryColourPairing) {
  constexpr int PSZ = TestFixture::PSZ;
  Screen<PSZ> &s = this->s;
  PixmapRecord *from = this->Make(70, 6, PSZ, 5);
  PixmapRecord *bitmap = this->Make(80, 8, 1, 6);
  GCRecord *gc = NewScratchGC(&s.screen, 1);
  for (auto [fg, bg] : {std::pair{1u, 0u}, std::pair{0u, 1u}, std::pair{1u, 1u}, std::pair{0u, 0u}})
    for (int op : {3, 6, 4}) {
      SCOPED_TRACE(testing::Message() << "fg " << fg << " bg " << bg << " op " << op);
      std::mt19937 random(op);
      std::vector<bool> model;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 80; ++x) {
          SetBitmapBit(bitmap, x, y, random() & 1);
          model.push_back(BitmapBit(bitmap, x, y));
        }
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 65; ++x) {
          const bool bit = (Get<PSZ>(from, x + 2, y) >> 4) & 1;
          const uint32_t source = bit ? fg : bg;
          const size_t at = size_t(y + 1) * 80 + x + 13;
          model[at] = Rop(op, source, model[at]) & 1;
        }
      uint32_t values[] = {uint32_t(op), fg, bg};
      ChangeGCValues(gc, GCFunction | GCForeground | GCBackground, values);
      ValidateGCForDrawable(&bitmap->drawable, gc);
      BoxRegion *exposed = gc->ops->CopyPlane(&from->drawable, &bitmap->drawable, gc, 2, 0, 65, 6, 13, 1, 0x10);
      if (exposed) miRegionFree(exposed);
      EXPECT_EQ(gc->function, op) << "the op is put back";
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(BitmapBit(bitmap, x, y), model[size_t(y) * 80 + x]) << x << "," << y;
    }
  ReleaseGC(gc, 0);
}

// A window at x = -32700 on a 100-pixel screen: what can be read of a
// source from x = -50 lands at 32770 of the window's coordinates and on,
// which the screen shows from x = 70.
TYPED_TEST(CopyPlane, OntoAWindowWhoseOriginLiesFarToTheLeft) {
  constexpr int PSZ = TestFixture::PSZ;
  PixmapRecord *screenPixmap = this->Make(100, 12, PSZ, 7);
  if constexpr (PSZ == 8) this->s.screen.layerPrivate = screenPixmap;
  else this->s.screen.privates[cfbScreenPixmapIndex<PSZ>] = screenPixmap;
  WindowRecord window;
  std::memset(static_cast<void *>(&window), 0, sizeof window);
  window.drawable = {DrawableWindow, 1, uint8_t(PSZ), uint8_t(PSZ), 0, -32700, 0, 32800, 12, &this->s.screen,
                     NextSerialNumber()};
  window.realized = 1;
  RegionBox box = {0, 0, 100, 12};
  miRegionInitInPlace(&window.clipList, &box, 1);
  const uint32_t fg = 0xC3A51E77u, bg = 0x3C5AE188u;
  for (auto [depth, plane, op] : {std::tuple{1, 1u, 3}, std::tuple{PSZ, 0x10u, 6}}) {
    SCOPED_TRACE(testing::Message() << "source depth " << depth);
    PixmapRecord *from = this->Make(40, 10, depth, 8);
    this->Set(this->gc, op, fg, bg);
    auto model = Snapshot<PSZ>(screenPixmap);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 30; ++x) {
        const bool bit = depth == 1 ? BitmapBit(from, x, y) : (Get<PSZ>(from, x, y) & plane) != 0;
        uint32_t &d = model[size_t(y + 1) * 100 + 70 + x];
        d = Merge<PSZ>(op, bit ? fg : bg, d, ~0u);
      }
    ValidateGCForDrawable(&window.drawable, this->gc);
    BoxRegion *exposed =
        this->gc->ops->CopyPlane(&from->drawable, &window.drawable, this->gc, -50, 0, 90, 10, 32720, 1, plane);
    if (exposed) miRegionFree(exposed);
    ASSERT_EQ(CountDifferences<PSZ>(screenPixmap, model), 0);
  }
  miRegionRelease(&window.clipList);
}

// Within one 8-bit pixmap the plane goes through a bitmap: the copy reads
// the source before any of it is overwritten.  A request of 65535 x 65535
// needs a bitmap only as large as what is there to read.
TEST(CfbCopyPlane, EightToEightThroughABitmapOfTheReadablePart) {
  Screen<8> s;
  PixmapRecord *p = s.screen.CreatePixmap(&s.screen, 50, 20, 8);
  GCRecord *gc = NewScratchGC(&s.screen, 8);
  uint32_t values[] = {GXcopy, 0x7E, 0x81};
  ChangeGCValues(gc, GCFunction | GCForeground | GCBackground, values);
  Randomize<8>(p, 6);
  auto before = Snapshot<8>(p);
  auto model = before;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 40; ++x)
      model[size_t(y + 3) * 50 + x + 7] = (before[size_t(y) * 50 + x] & 0x04) ? 0x7E : 0x81;
  ValidateGCForDrawable(&p->drawable, gc);
  BoxRegion *exposed = gc->ops->CopyPlane(&p->drawable, &p->drawable, gc, 0, 0, 40, 15, 7, 3, 0x04);
  if (exposed) miRegionFree(exposed);
  ASSERT_EQ(CountDifferences<8>(p, model), 0);

  PixmapRecord *to = s.screen.CreatePixmap(&s.screen, 50, 20, 8);
  before = Snapshot<8>(p);
  ValidateGCForDrawable(&to->drawable, gc);
  exposed = gc->ops->CopyPlane(&p->drawable, &to->drawable, gc, 0, 0, 65535, 65535, 0, 0, 0x80);
  ASSERT_NE(exposed, nullptr);
  miRegionFree(exposed);
  for (int i = 0; i < 50 * 20; ++i) ASSERT_EQ(Get<8>(to, i % 50, i / 50), (before[size_t(i)] & 0x80) ? 0x7Eu : 0x81u);
  ReleaseGC(gc, 0);
  s.screen.FreePixmap(to);
  s.screen.FreePixmap(p);
}

}  // namespace
}  // namespace cfb_test
