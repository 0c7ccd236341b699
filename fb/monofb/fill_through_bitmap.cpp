// Painting a GC's fill through a bitmap (glyphs and other masks drawn by the
// generic code): the solid form blits the bitmap with an op that sets,
// clears or inverts under its ones; the general form turns its runs of ones
// into spans for the GC's own PaintSpans, which serves GCs of any depth.
#include <algorithm>

#include "allocator.h"
#include "bit_rows.h"
#include "monofb.h"

namespace {

constexpr int SpanBufferSize = 128;

class SpanBatch {
 public:
  SpanBatch(DrawableHeader *drawable, GCRecord *gc) : drawable_(drawable), gc_(gc) {}
  ~SpanBatch() { Flush(); }
  SpanBatch(const SpanBatch &) = delete;
  SpanBatch &operator=(const SpanBatch &) = delete;

  // A span wholly outside the 16-bit grid is dropped and one reaching into
  // it is cut to it: every clip lies inside.
  void Add(int64_t x1, int64_t x2, int64_t y) {
    if (y < INT16_MIN || y > INT16_MAX) return;
    x1 = std::max<int64_t>(x1, INT16_MIN);
    x2 = std::min<int64_t>(x2, int64_t(INT16_MAX) + 1);
    if (x1 >= x2) return;
    points_[count_] = {static_cast<int16_t>(x1), static_cast<int16_t>(y)};
    widths_[count_++] = static_cast<int32_t>(x2 - x1);
    if (count_ == SpanBufferSize) Flush();
  }

 private:
  void Flush() {
    if (count_) gc_->ops->PaintSpans(drawable_, gc_, count_, points_, widths_, true);
    count_ = 0;
  }

  DrawableHeader *drawable_;
  GCRecord *gc_;
  int count_ = 0;
  ScreenPoint points_[SpanBufferSize];
  int32_t widths_[SpanBufferSize];
};

}  // namespace

void monofbFillThroughBitmap(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width, int height,
                             int x, int y) {
  width = std::min<int>(width, bitmap->drawable.width);
  height = std::min<int>(height, bitmap->drawable.height);
  SpanBatch batch(drawable, gc);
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
