// Painting a GC's fill through a bitmap (glyphs and other masks drawn by the
// generic code): the solid form blits the bitmap with an op that sets,
// clears or inverts under its ones; the general form turns its runs of ones
// into spans for the GC's own PaintSpans, which serves GCs of any depth.
#include <algorithm>

#include "allocator.h"
#include "bit_rows.h"
#include "mi_span_batch.h"
#include "monofb.h"

void monofbFillThroughBitmap(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width, int height,
                             int x, int y) {
  width = std::min<int>(width, bitmap->drawable.width);
  height = std::min<int>(height, bitmap->drawable.height);
  miSpanBuffer<128> batch(drawable, gc, true);
  for (int row = 0; row < height; ++row)
    monofb::ForEachRun(monofb::RowOf(bitmap, row), width,
                       [&](int a, int b) { batch.Add(int64_t(x) + a, int64_t(x) + b, int64_t(y) + row); });
}

void monofbFillThroughBitmapSolid(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width,
                                  int height, int x, int y) {
  if (!(gc->planeMask & 1)) return;
  unsigned function = gc->function;
  if (!(gc->foreground & 1)) function >>= 2;
  // GXandInverted clears, GXnoop leaves, GXxor inverts, GXor sets where the
  // bitmap is 1, and every one leaves the bitmap's zeros alone.
  int rop = static_cast<int>((function & 3) + 4);
  if (rop == GXnoop) return;
  width = std::min<int>(width, bitmap->drawable.width);
  height = std::min<int>(height, bitmap->drawable.height);
  if (width <= 0 || height <= 0) return;
  auto clamp = [](int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, RegionCoordinateMin, RegionCoordinateMax));
  };
  RegionBox box = {clamp(x), clamp(y), clamp(int64_t(x) + width), clamp(int64_t(y) + height)};
  BoxRegion region;
  miRegionInitInPlace(&region, &box, 1);
  miRegionIntersect(&region, &region, monofbPrivateOf(gc)->compositeClip);
  int n = miRegionIsEmpty(&region) ? 0 : miRegionBoxCount(&region);
  auto *points = static_cast<ScreenPoint *>(ServerAlloc(long(n) * long(sizeof(ScreenPoint))));
  if (points) {
    const RegionBox *boxes = miRegionBoxArray(&region);
    for (int i = 0; i < n; ++i)
      points[i] = {static_cast<int16_t>(boxes[i].x1 - x), static_cast<int16_t>(boxes[i].y1 - y)};
    monofbBlitDispatch(&bitmap->drawable, drawable, rop, &region, points);
    ServerFree(points);
  }
  miRegionRelease(&region);
}
