// The twenty drawing operations of a GC in the full state: each draws on
// the window through the layer below, then has the backing GC draw the same
// into the window's backing pixmap, coordinates moved to the pixmap.
// Copies within one window take their obscured source from the pixmap.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "allocator.h"
#include "backing_store.h"
#include "gc.h"

namespace {

// A GC is drawn with only after it was validated for the drawable; one
// that was not (a request that slept while the window changed) is
// validated here, so that its backing GC never draws into a pixmap the
// window no longer holds.  False when the GC left the full state.
bool StillShadowing(DrawableHeader *drawable, GCRecord *gc) {
  if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
  return gc->ops == &miBackingStoreWrapperOps;
}

// One drawing call: the layer below's tables are in the GC for the call;
// Backing() is the backing GC when the window holds the pixmap it was
// validated for, else null.
class ShadowCall {
 public:
  ShadowCall(DrawableHeader *drawable, GCRecord *gc)
      : gc_(gc), record_(miBackingStoreGCRecordOf(gc)), funcs_(gc->funcs) {
    gc->funcs = record_->wrappedFuncs;
    gc->ops = record_->wrappedOps;
    BackingStoreWindowRecord *bs = miBackingStoreWindowOf(drawable);
    GCRecord *backing = record_->backingGC;
    if (bs && bs->backingPixmap && backing && backing->serialNumber == bs->backingPixmap->drawable.serialNumber &&
        record_->clipSerial == drawable->serialNumber) {
      backing_ = backing;
      pixmap_ = &bs->backingPixmap->drawable;
      // Window coordinates minus pixmap coordinates; spans of a GC that
      // translates are in screen coordinates.
      dx_ = bs->pixmapX;
      dy_ = bs->pixmapY;
      spanDx_ = dx_ + (gc->translate ? drawable->x : 0);
      spanDy_ = dy_ + (gc->translate ? drawable->y : 0);
    }
  }
  ~ShadowCall() {
    record_->wrappedOps = gc_->ops;
    gc_->ops = &miBackingStoreWrapperOps;
    gc_->funcs = funcs_;
  }
  ShadowCall(const ShadowCall &) = delete;
  ShadowCall &operator=(const ShadowCall &) = delete;

  GCRecord *Backing() const { return backing_; }
  DrawableHeader *Pixmap() const { return pixmap_; }
  BackingStoreGCRecord *Record() const { return record_; }
  int dx() const { return dx_; }
  int dy() const { return dy_; }
  int spanDx() const { return spanDx_; }
  int spanDy() const { return spanDy_; }

 private:
  GCRecord *gc_;
  BackingStoreGCRecord *record_;
  GCFuncTable *funcs_;
  GCRecord *backing_ = nullptr;
  DrawableHeader *pixmap_ = nullptr;
  int dx_ = 0, dy_ = 0, spanDx_ = 0, spanDy_ = 0;
};

int16_t Moved(int16_t v, int d) {
  const long m = long(v) - d;
  return int16_t(std::clamp<long>(m, -32768, 32767));
}

// A private copy of the caller's coordinates for the pixmap (made before
// the window drawing, which may change the caller's array in place).
template <typename T>
class MovedCopy {
 public:
  template <typename Move>
  MovedCopy(const ShadowCall &call, const T *items, int count, Move move) {
    if (!call.Backing() || count <= 0) return;
    data_ = static_cast<T *>(ServerAlloc(long(count) * long(sizeof(T))));
    if (!data_) {
      failed_ = true;
      return;
    }
    std::memcpy(data_, items, size_t(count) * sizeof(T));
    for (int i = 0; i < count; i++) move(data_[i], i);
  }
  ~MovedCopy() { ServerFree(data_); }
  MovedCopy(const MovedCopy &) = delete;
  MovedCopy &operator=(const MovedCopy &) = delete;
  // No memory for the copy: neither drawing takes place.
  bool Failed() const { return failed_; }
  T *Data() const { return data_; }

 private:
  T *data_ = nullptr;
  bool failed_ = false;
};

// A rectangle keeps its far edges when its corner is held in range.
void MoveBox(int16_t &x, int16_t &y, uint16_t &w, uint16_t &h, int dx, int dy) {
  const long x1 = long(x) - dx, y1 = long(y) - dy;
  const long cx = std::max<long>(x1, -32768), cy = std::max<long>(y1, -32768);
  x = int16_t(cx);
  y = int16_t(cy);
  w = uint16_t(std::max<long>(long(w) - (cx - x1), 0));
  h = uint16_t(std::max<long>(long(h) - (cy - y1), 0));
}

// Moves a point unless it is relative to the one before it.
auto PointMover(int mode) {
  return [previous = mode == 1](const ShadowCall &call, WirePoint &p, int i) {
    if (previous && i > 0) return;
    p = {Moved(p.x, call.dx()), Moved(p.y, call.dy())};
  };
}

// Draws count items on the window, then, through the backing GC, a copy of
// them moved into the pixmap; draw(drawable, gc, items) is the operation.
template <typename T, typename Move, typename Draw>
void Shadowed(DrawableHeader *d, GCRecord *gc, int count, T *items, Move move, Draw draw) {
  if (!StillShadowing(d, gc)) return draw(d, gc, items);
  ShadowCall call(d, gc);
  MovedCopy<T> moved(call, items, count, [&](T &item, int i) { move(call, item, i); });
  if (moved.Failed()) return;
  draw(d, gc, items);
  if (moved.Data()) draw(call.Pixmap(), call.Backing(), moved.Data());
}

// Span starts and widths copied together: the window drawing may sort both
// arrays in place.
struct MovedSpans {
  MovedSpans(const ShadowCall &call, ScreenPoint *points, int32_t *widths, int count)
      : points(call, points, count,
               [&](ScreenPoint &p, int) { p = {Moved(p.x, call.spanDx()), Moved(p.y, call.spanDy())}; }),
        widths(call, widths, count, [](int32_t &, int) {}) {}
  bool Failed() const { return points.Failed() || widths.Failed(); }
  MovedCopy<ScreenPoint> points;
  MovedCopy<int32_t> widths;
};

void miBackingStorePaintSpans(DrawableHeader *d, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                              bool sorted) {
  if (!StillShadowing(d, gc)) return gc->ops->PaintSpans(d, gc, count, points, widths, sorted);
  ShadowCall call(d, gc);
  MovedSpans moved(call, points, widths, count);
  if (moved.Failed()) return;
  gc->ops->PaintSpans(d, gc, count, points, widths, sorted);
  if (moved.points.Data())
    call.Backing()->ops->PaintSpans(call.Pixmap(), call.Backing(), count, moved.points.Data(), moved.widths.Data(),
                                    sorted);
}

void miBackingStoreWriteSpans(DrawableHeader *d, GCRecord *gc, uint8_t *source, ScreenPoint *points, int32_t *widths,
                              int count, bool sorted) {
  if (!StillShadowing(d, gc)) return gc->ops->WriteSpans(d, gc, source, points, widths, count, sorted);
  ShadowCall call(d, gc);
  MovedSpans moved(call, points, widths, count);
  if (moved.Failed()) return;
  gc->ops->WriteSpans(d, gc, source, points, widths, count, sorted);
  if (moved.points.Data())
    call.Backing()->ops->WriteSpans(call.Pixmap(), call.Backing(), source, moved.points.Data(), moved.widths.Data(),
                                    count, sorted);
}

void miBackingStorePutImage(DrawableHeader *d, GCRecord *gc, int depth, int x, int y, int w, int h, int leftPad,
                            int format, uint8_t *data) {
  if (!StillShadowing(d, gc)) return gc->ops->PutImage(d, gc, depth, x, y, w, h, leftPad, format, data);
  ShadowCall call(d, gc);
  gc->ops->PutImage(d, gc, depth, x, y, w, h, leftPad, format, data);
  if (call.Backing())
    call.Backing()->ops->PutImage(call.Pixmap(), call.Backing(), depth, x - call.dx(), y - call.dy(), w, h, leftPad,
                                  format, data);
}

// The destination rectangle of a copy clipped to the backing clip's
// extents (window coordinates), the source corner moving with it; false
// when nothing is left.
bool ClipToBackingClip(GCRecord *backing, int &srcX, int &srcY, int &w, int &h, int &dstX, int &dstY) {
  auto *clip = static_cast<BoxRegion *>(backing->clientClip);
  if (!clip) return false;
  const RegionBox &e = *miRegionBounds(clip);
  const long x1 = std::max<long>(dstX, e.x1), y1 = std::max<long>(dstY, e.y1);
  const long x2 = std::min<long>(long(dstX) + w, e.x2), y2 = std::min<long>(long(dstY) + h, e.y2);
  if (x1 >= x2 || y1 >= y2) return false;
  srcX += int(x1 - dstX);
  srcY += int(y1 - dstY);
  dstX = int(x1);
  dstY = int(y1);
  w = int(x2 - x1);
  h = int(y2 - y1);
  return true;
}

// The union of two exposure reports, either of which may be missing.
OwnedRegion Unite(OwnedRegion a, OwnedRegion b) {
  if (!a) return b;
  if (b) miRegionUnite(a.get(), a.get(), b.get());
  return a;
}

// CopyArea (plane 0) and CopyPlane share everything but the call.
BoxRegion *Copy(DrawableHeader *src, DrawableHeader *dst, GCRecord *gc, int srcX, int srcY, int w, int h, int dstX,
                int dstY, uint32_t plane) {
  auto below = [plane](GCRecord *g, DrawableHeader *from, DrawableHeader *to, int sx, int sy, int cw, int ch, int dx,
                       int dy) {
    return plane ? g->ops->CopyPlane(from, to, g, sx, sy, cw, ch, dx, dy, plane)
                 : g->ops->CopyArea(from, to, g, sx, sy, cw, ch, dx, dy);
  };
  if (!StillShadowing(dst, gc)) return below(gc, src, dst, srcX, srcY, w, h, dstX, dstY);
  ShadowCall call(dst, gc);
  BoxRegion *result = nullptr;
  if (src == dst && call.Backing() &&
      miBackingStoreCopyThrough(reinterpret_cast<WindowRecord *>(dst), gc, srcX, srcY, w, h, dstX, dstY, plane,
                                &result))
    return result;
  OwnedRegion pixExposed;
  int sx = srcX, sy = srcY, cw = w, ch = h, dx = dstX, dy = dstY;
  if (call.Backing() && ClipToBackingClip(call.Backing(), sx, sy, cw, ch, dx, dy))
    pixExposed.reset(below(call.Backing(), src, call.Pixmap(), sx, sy, cw, ch, dx - call.dx(), dy - call.dy()));
  OwnedRegion winExposed(below(gc, src, dst, srcX, srcY, w, h, dstX, dstY));
  return Unite(std::move(winExposed), std::move(pixExposed)).release();
}

BoxRegion *miBackingStoreCopyArea(DrawableHeader *src, DrawableHeader *dst, GCRecord *gc, int srcX, int srcY, int w,
                                  int h, int dstX, int dstY) {
  return Copy(src, dst, gc, srcX, srcY, w, h, dstX, dstY, 0);
}

BoxRegion *miBackingStoreCopyPlane(DrawableHeader *src, DrawableHeader *dst, GCRecord *gc, int srcX, int srcY, int w,
                                   int h, int dstX, int dstY, uint32_t plane) {
  return Copy(src, dst, gc, srcX, srcY, w, h, dstX, dstY, plane);
}

void miBackingStorePolyPoint(DrawableHeader *d, GCRecord *gc, int mode, int count, WirePoint *points) {
  Shadowed(d, gc, count, points, PointMover(mode), [&](DrawableHeader *to, GCRecord *g, WirePoint *p) {
    g->ops->PolyPoint(to, g, mode, count, p);
  });
}

void miBackingStorePolyLine(DrawableHeader *d, GCRecord *gc, int mode, int count, WirePoint *points) {
  Shadowed(d, gc, count, points, PointMover(mode), [&](DrawableHeader *to, GCRecord *g, WirePoint *p) {
    g->ops->PolyLine(to, g, mode, count, p);
  });
}

void miBackingStoreFillPoly(DrawableHeader *d, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  Shadowed(d, gc, count, points, PointMover(mode), [&](DrawableHeader *to, GCRecord *g, WirePoint *p) {
    g->ops->FillPoly(to, g, shape, mode, count, p);
  });
}

void MoveSegment(const ShadowCall &call, WireSegment &s, int) {
  s.x1 = Moved(s.x1, call.dx());
  s.y1 = Moved(s.y1, call.dy());
  s.x2 = Moved(s.x2, call.dx());
  s.y2 = Moved(s.y2, call.dy());
}
void MoveRectangle(const ShadowCall &call, WireRectangle &r, int) {
  MoveBox(r.x, r.y, r.width, r.height, call.dx(), call.dy());
}
void MoveArc(const ShadowCall &call, WireArc &a, int) {
  a.x = Moved(a.x, call.dx());
  a.y = Moved(a.y, call.dy());
}

// The operations that take nothing but their items.
template <typename T, typename Move, typename Slot>
void ShadowedItems(DrawableHeader *d, GCRecord *gc, int count, T *items, Move move, Slot slot) {
  Shadowed(d, gc, count, items, move,
           [&](DrawableHeader *to, GCRecord *g, T *moved) { (g->ops->*slot)(to, g, count, moved); });
}

void miBackingStorePolySegment(DrawableHeader *d, GCRecord *gc, int count, WireSegment *segments) {
  ShadowedItems(d, gc, count, segments, MoveSegment, &GCOpTable::PolySegment);
}
void miBackingStorePolyRectangle(DrawableHeader *d, GCRecord *gc, int count, WireRectangle *rects) {
  ShadowedItems(d, gc, count, rects, MoveRectangle, &GCOpTable::PolyRectangle);
}
void miBackingStorePolyFillRectangle(DrawableHeader *d, GCRecord *gc, int count, WireRectangle *rects) {
  ShadowedItems(d, gc, count, rects, MoveRectangle, &GCOpTable::PolyFillRectangle);
}
void miBackingStorePolyArc(DrawableHeader *d, GCRecord *gc, int count, WireArc *arcs) {
  ShadowedItems(d, gc, count, arcs, MoveArc, &GCOpTable::PolyArc);
}
void miBackingStorePolyFillArc(DrawableHeader *d, GCRecord *gc, int count, WireArc *arcs) {
  ShadowedItems(d, gc, count, arcs, MoveArc, &GCOpTable::PolyFillArc);
}

// Text and glyphs draw at one origin; PolyText answers the window's new x.
template <typename Result, typename Slot, typename... Rest>
Result AtOrigin(DrawableHeader *d, GCRecord *gc, int x, int y, Slot slot, Rest... rest) {
  if (!StillShadowing(d, gc)) return (gc->ops->*slot)(d, gc, x, y, rest...);
  ShadowCall call(d, gc);
  if constexpr (std::is_void_v<Result>) {
    (gc->ops->*slot)(d, gc, x, y, rest...);
    if (call.Backing())
      (call.Backing()->ops->*slot)(call.Pixmap(), call.Backing(), x - call.dx(), y - call.dy(), rest...);
  } else {
    Result next = (gc->ops->*slot)(d, gc, x, y, rest...);
    if (call.Backing())
      (call.Backing()->ops->*slot)(call.Pixmap(), call.Backing(), x - call.dx(), y - call.dy(), rest...);
    return next;
  }
}

int miBackingStorePolyText8(DrawableHeader *d, GCRecord *gc, int x, int y, int count, uint8_t *chars) {
  return AtOrigin<int>(d, gc, x, y, &GCOpTable::PolyText8, count, chars);
}
int miBackingStorePolyText16(DrawableHeader *d, GCRecord *gc, int x, int y, int count, uint16_t *chars) {
  return AtOrigin<int>(d, gc, x, y, &GCOpTable::PolyText16, count, chars);
}
void miBackingStoreImageText8(DrawableHeader *d, GCRecord *gc, int x, int y, int count, uint8_t *chars) {
  AtOrigin<void>(d, gc, x, y, &GCOpTable::ImageText8, count, chars);
}
void miBackingStoreImageText16(DrawableHeader *d, GCRecord *gc, int x, int y, int count, uint16_t *chars) {
  AtOrigin<void>(d, gc, x, y, &GCOpTable::ImageText16, count, chars);
}
void miBackingStoreDrawImageGlyphs(DrawableHeader *d, GCRecord *gc, int x, int y, unsigned n, CharInfo **glyphs,
                                   void *base) {
  AtOrigin<void>(d, gc, x, y, &GCOpTable::DrawImageGlyphs, n, glyphs, base);
}
void miBackingStoreDrawGlyphs(DrawableHeader *d, GCRecord *gc, int x, int y, unsigned n, CharInfo **glyphs,
                              void *base) {
  AtOrigin<void>(d, gc, x, y, &GCOpTable::DrawGlyphs, n, glyphs, base);
}

// The bitmap's position is in screen coordinates on a window of a GC that
// translates, as span starts are.
void miBackingStoreFillThroughBitmap(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *d, int w, int h, int x,
                                     int y) {
  if (!StillShadowing(d, gc)) return gc->ops->FillThroughBitmap(gc, bitmap, d, w, h, x, y);
  ShadowCall call(d, gc);
  gc->ops->FillThroughBitmap(gc, bitmap, d, w, h, x, y);
  if (call.Backing())
    call.Backing()->ops->FillThroughBitmap(call.Backing(), bitmap, call.Pixmap(), w, h, x - call.spanDx(),
                                           y - call.spanDy());
}

}  // namespace

GCOpTable miBackingStoreWrapperOps = {
    .PaintSpans = miBackingStorePaintSpans,
    .WriteSpans = miBackingStoreWriteSpans,
    .PutImage = miBackingStorePutImage,
    .CopyArea = miBackingStoreCopyArea,
    .CopyPlane = miBackingStoreCopyPlane,
    .PolyPoint = miBackingStorePolyPoint,
    .PolyLine = miBackingStorePolyLine,
    .PolySegment = miBackingStorePolySegment,
    .PolyRectangle = miBackingStorePolyRectangle,
    .PolyArc = miBackingStorePolyArc,
    .FillPoly = miBackingStoreFillPoly,
    .PolyFillRectangle = miBackingStorePolyFillRectangle,
    .PolyFillArc = miBackingStorePolyFillArc,
    .PolyText8 = miBackingStorePolyText8,
    .PolyText16 = miBackingStorePolyText16,
    .ImageText8 = miBackingStoreImageText8,
    .ImageText16 = miBackingStoreImageText16,
    .DrawImageGlyphs = miBackingStoreDrawImageGlyphs,
    .DrawGlyphs = miBackingStoreDrawGlyphs,
    .FillThroughBitmap = miBackingStoreFillThroughBitmap,
    .isCopy = 0,
};
