// The generic drawing routines the frame buffers fall back on: rectangles
// turned into spans (moved by the drawable origin in 32 bits), GetImage
// through GetSpans under a plane mask, and CopyPlane through a bitmap and an
// opaque stipple, which leaves alone what the source could not show.
#include <gtest/gtest.h>

#include <vector>

#include "fb/cfb/cfb_test_screen.h"
#include "gc.h"
#include "mi_drawing.h"
#include "region.h"
#include "window.h"

namespace {

using namespace cfb_test;

struct Span {
  int x, y, w;
  bool operator==(const Span &) const = default;
};
std::vector<Span> Painted;

void RecordSpans(DrawableHeader *, GCRecord *, int count, ScreenPoint *points, int32_t *widths, bool sorted) {
  EXPECT_TRUE(sorted);
  for (int i = 0; i < count; ++i) Painted.push_back({points[i].x, points[i].y, widths[i]});
}

TEST(MiPolyFillRectangleBySpans, OneSpanPerRowMovedByTheOriginWithoutWrapping) {
  GCOpTable ops{};
  ops.PaintSpans = RecordSpans;
  GCRecord gc{};
  gc.ops = &ops;
  gc.translate = 1;
  DrawableHeader window{};
  window.x = 1000;
  window.y = 5;
  WireRectangle rectangles[] = {{10, 0, 3, 2}, {4, 4, 9, 0}, {31000, 1, 5000, 1}, {32000, 2, 10, 1}};
  Painted.clear();
  miPolyFillRectangleBySpans(&window, &gc, 4, rectangles);
  // An empty rectangle paints nothing; one moved past the end of the grid
  // is cut at it, and one moved wholly beyond it is dropped, not wrapped.
  EXPECT_EQ(Painted, (std::vector<Span>{{1010, 5, 3}, {1010, 6, 3}, {32000, 6, 767}}));
  // The caller's rectangles were moved in place.
  EXPECT_EQ(rectangles[0].x, 1010);
  EXPECT_EQ(rectangles[0].y, 5);
  window.x = -1000;
  WireRectangle left = {-32000, 0, 2000, 1};
  Painted.clear();
  miPolyFillRectangleBySpans(&window, &gc, 1, &left);
  EXPECT_EQ(Painted, (std::vector<Span>{{-32767, 5, 1767}}));
}

TEST(MiGetImageGeneric, ZImagesKeepOnlyTheMaskedPlanesAndXYImagesOnePlane) {
  Screen<16> s;
  ASSERT_TRUE(s.prepared);
  s.screen.GetSpans = cfb16GetSpans;
  PixmapRecord *p = s.screen.CreatePixmap(&s.screen, 13, 4, 16);
  Randomize<16>(p, 1);
  std::vector<uint8_t> buffer(PaddedLineBytes(11, 16) * 3);
  miGetImageGeneric(&p->drawable, 1, 1, 11, 3, 2, 0x0F0F, buffer.data());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x) {
      uint16_t v;
      std::memcpy(&v, buffer.data() + y * PaddedLineBytes(11, 16) + 2 * x, 2);
      ASSERT_EQ(v, Get<16>(p, x + 1, y + 1) & 0x0F0F) << x << "," << y;
    }
  std::vector<uint8_t> bits(4 * 3, 0xFF);
  miGetImageGeneric(&p->drawable, 1, 1, 11, 3, 1, 0x10, bits.data());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool expected = x < 11 && ((Get<16>(p, x + 1, y + 1) >> 4) & 1);
      ASSERT_EQ(((bits[size_t(y) * 4 + x / 8] >> (x % 8)) & 1) != 0, expected) << x << "," << y;
    }
  s.screen.FreePixmap(p);
}

// A window source with a hole in its clip list (an obscuring child): the
// pixels whose source lies in the hole keep their old value, and the hole
// is what the copy reports as exposed.
TEST(MiCopyPlaneGeneric, WhatTheSourceCannotShowIsLeftAndReported) {
  Screen<16> s;
  ASSERT_TRUE(s.prepared);
  s.screen.GetSpans = cfb16GetSpans;
  PixmapRecord *screenPixmap = s.screen.CreatePixmap(&s.screen, 60, 20, 16);
  s.screen.privates[cfbScreenPixmapIndex<16>] = screenPixmap;
  Randomize<16>(screenPixmap, 2);
  WindowRecord window;
  std::memset(static_cast<void *>(&window), 0, sizeof window);
  window.drawable.type = DrawableWindow;
  window.drawable.depth = 16;
  window.drawable.bitsPerPixel = 16;
  window.drawable.screen = &s.screen;
  window.drawable.x = 5;
  window.drawable.y = 2;
  window.drawable.width = 40;
  window.drawable.height = 15;
  window.realized = 1;
  RegionBox all = {5, 2, 45, 17}, hole = {15, 6, 25, 10};
  miRegionInitInPlace(&window.clipList, &all, 1);
  BoxRegion holeRegion;
  miRegionInitInPlace(&holeRegion, &hole, 1);
  miRegionSubtract(&window.clipList, &window.clipList, &holeRegion);
  PixmapRecord *to = s.screen.CreatePixmap(&s.screen, 30, 20, 16);
  Randomize<16>(to, 3);
  auto model = Snapshot<16>(to);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 25; ++x) {
      const int sx = 5 + 2 + x, sy = 2 + 1 + y;  // screen position of the source pixel
      if (sx >= 15 && sx < 25 && sy >= 6 && sy < 10) continue;
      model[size_t(y + 4) * 30 + x + 3] = (Get<16>(screenPixmap, sx, sy) & 0x100) ? 0xF00F : 0x0FF0;
    }
  GCRecord *gc = NewScratchGC(&s.screen, 16);
  uint32_t values[] = {0xF00F, 0x0FF0};
  ChangeGCValues(gc, GCForeground | GCBackground, values);
  ValidateGCForDrawable(&to->drawable, gc);
  BoxRegion *exposed = miCopyPlaneGeneric(&window.drawable, &to->drawable, gc, 2, 1, 25, 12, 3, 4, 0x100);
  EXPECT_EQ(CountDifferences<16>(to, model), 0);
  ASSERT_NE(exposed, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      RegionBox found;
      const int sx = 5 + 2 + (x - 3), sy = 2 + 1 + (y - 4);
      const bool inHole = x >= 3 && x < 28 && y >= 4 && y < 16 && sx >= 15 && sx < 25 && sy >= 6 && sy < 10;
      ASSERT_EQ(miRegionHasPoint(exposed, x, y, &found), inHole) << x << "," << y;
    }
  EXPECT_EQ(gc->fillStyle, FillSolid) << "the GC's fill is put back";
  miRegionFree(exposed);
  ReleaseGC(gc, 0);
  miRegionRelease(&holeRegion);
  miRegionRelease(&window.clipList);
  s.screen.FreePixmap(to);
  s.screen.FreePixmap(screenPixmap);
}

}  // namespace
