// Stand-ins for the banked stipple fills and blit cores that are not built
// yet.  They are exact but plain: rows are read into ordinary memory, merged
// pixel by pixel and written back, and a blit reads every source box before
// it writes any destination pixel, so overlapping copies need no ordering.
// SEAM: banked stipple fills (spans and boxes) through a per-pixel row merge; the banked stipple work replaces them.
// SEAM: banked blit cores, CopyArea and CopyPlane through a plain row copier; the banked blit work replaces this file.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "cfb.h"
#include "diagnostics.h"
#include "drawable.h"
#include "monofb.h"
#include "privates.h"
#include "vga256.h"
#include "vga256_target.h"
#include "vga256_unbuilt.h"

using namespace vga256;

void vga256CopyBoxBanked(uint8_t *, uint8_t *, int, int, int, int, int, int, int, int, int, int, int, uint32_t) {}
void vga256CopyPlaneFromBitmap(DrawableHeader *, DrawableHeader *, int, BoxRegion *, const WirePoint *, uint32_t) {}

namespace {

// A destination run of w pixels whose pixel k takes the foreground where
// bit(k) is set and, when opaque, the background where it is clear, merged
// under the GC's raster op and plane mask.
template <class Bit>
void ExpandRun(const Vga256Target &d, int x, int y, int w, GCRecord *gc, bool opaque, uint8_t *row, Bit bit) {
  // Pixels are one byte each, so x is added as a byte offset: with a stride of 1024, row 2 and
  // column 5 give byte 2053 from the base.
  uint8_t *address = d.base + long(y) * d.stride + x;
  ReadRun(address, d.banked, row, size_t(w));
  const cfbMergeRop merge(gc->function, Replicate(gc->planeMask));
  const uint32_t fg = gc->foreground & 0xFF, bg = gc->background & 0xFF;
  for (int k = 0; k < w; ++k) {
    const bool on = bit(k);
    // A clear bit in a run that is not opaque leaves the byte as ReadRun fetched it, so writing
    // the whole run back puts that pixel down unchanged. That is why the destination must be read
    // first even when the raster op ignores it.
    if (on || opaque) row[k] = uint8_t(merge.Merge(on ? fg : bg, row[k]));
  }
  WriteRun(address, d.banked, row, size_t(w));
}

// A one-bit pattern repeated without end in both directions from its origin. At() divides by the
// pattern's width and height, so neither may be zero; StippleRuns tests this before it builds one.
struct Stipple {
  PixmapRecord *bits;
  int xOrigin, yOrigin;
  bool At(int x, int y) const {
    const int w = bits->drawable.width, h = bits->drawable.height;
    // The remainder takes the sign of the dividend, so points left of or above the origin need the
    // second step. With w = 8 and x three pixels left of the origin, -3 % 8 is -3, adding 8 gives
    // 5, and the last % 8 keeps 5; for positive remainders it removes the added w again.
    const int sx = ((x - xOrigin) % w + w) % w, sy = ((y - yOrigin) % h + h) % h;
    // The stride counts bytes, so the row is found through a byte pointer and only then read as
    // 32-bit words.
    const auto *word = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(bits->pixels) +
                                                          long(sy) * bits->stride);
    // The lowest bit of each word is its leftmost pixel: sx = 37 reads bit 5 of word 1.
    return (word[sx >> 5] >> (sx & 31)) & 1;
  }
};

// Adding the drawable's position ties the pattern to the drawable, while At() is asked about the
// same coordinates that address the destination rows.
Stipple StippleOf(DrawableHeader *drawable, GCRecord *gc) {
  return {gc->stipple, drawable->x + gc->patternOrigin.x, drawable->y + gc->patternOrigin.y};
}

// Draws each span with one scratch row sized for the widest of them. Nothing is drawn when the
// stipple is absent or empty, when no width is positive, or when the buffer cannot be had.
void StippleRuns(DrawableHeader *drawable, GCRecord *gc, int count, const ScreenPoint *points, const int32_t *widths) {
  if (!gc->stipple || gc->stipple->drawable.width == 0 || gc->stipple->drawable.height == 0) return;
  long widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max<long>(widest, widths[i]);
  if (widest <= 0) return;
  uint8_t *row = static_cast<uint8_t *>(ServerAlloc(widest));
  if (!row) return;
  const Stipple st = StippleOf(drawable, gc);
  const Vga256Target d = vga256TargetOf(drawable);
  // The GC's fill style alone decides whether clear bits paint the background. The plain and
  // opaque entry points below therefore share one path and differ only in name.
  const bool opaque = gc->fillStyle == FillOpaqueStippled;
  for (int i = 0; i < count; ++i) {
    const int x = points[i].x, y = points[i].y;
    // Bit k of the run is pattern column x + k. The lambda holds references to this iteration's
    // variables, which is fine because ExpandRun uses it only during the call.
    if (widths[i] > 0) ExpandRun(d, x, y, widths[i], gc, opaque, row, [&](int k) { return st.At(x + k, y); });
  }
  ServerFree(row);
}

// Feeds every box row to StippleRuns as a single span; x2 and y2 are exclusive. Boxes are not
// clipped here, unlike the spans of vga256UnnaturalStippleFS, so callers pass boxes that are
// already clipped.
void StippleBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    for (int y = b.y1; y < b.y2; ++y) {
      const ScreenPoint point = {b.x1, int16_t(y)};
      const int32_t width = b.x2 - b.x1;
      StippleRuns(drawable, gc, 1, &point, &width);
    }
  }
}

}  // namespace

void vga256UnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted) {
  ClippedSpans spans;
  // From here on the clipped spans replace the caller's lists, whose count and widths may no
  // longer match.
  if (!spans.Clip(vga256GCPrivateOf(gc)->compositeClip, count, points, widths, sorted)) return;
  StippleRuns(drawable, gc, spans.count, spans.points, spans.widths);
}
void vga256PaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                 int32_t *widths, bool sorted) {
  vga256UnnaturalStippleFS(drawable, gc, count, points, widths, sorted);
}
void vga256PaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                       int32_t *widths, bool sorted) {
  vga256UnnaturalStippleFS(drawable, gc, count, points, widths, sorted);
}
void vga256FillBoxesWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  StippleBoxes(drawable, gc, count, boxes);
}
void vga256FillBoxesWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  StippleBoxes(drawable, gc, count, boxes);
}
void vga256FillBoxesAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  StippleBoxes(drawable, gc, count, boxes);
}

namespace {

// The source byte is the first argument of Merge and the old destination byte the second; swapping
// them would change every raster op that is not symmetric.
void MergeBytes(uint8_t *d, const uint8_t *s, size_t n, const cfbMergeRop &merge) {
  for (size_t i = 0; i < n; ++i) d[i] = uint8_t(merge.Merge(s[i], d[i]));
}

// The region holds destination boxes, and points[i] is the source corner that belongs to box i.
// The first pass packs all source rows into `saved`, the second merges them into the destination.
void Blit(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region, const WirePoint *points,
          uint32_t planeMask) {
  if (miRegionIsEmpty(region)) return;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  // Sizes are summed in 64 bits so that many large boxes cannot wrap. Boxes of 100x50 and 20x10
  // give a total of 5200 bytes and a widest row of 100.
  uint64_t total = 0, widest = 0;
  for (int i = 0; i < n; ++i) {
    const uint64_t w = uint64_t(boxes[i].x2 - boxes[i].x1), h = uint64_t(boxes[i].y2 - boxes[i].y1);
    total += w * h;
    widest = std::max(widest, w);
  }
  // An area above INT32_MAX bytes is not copied at all; the limit also keeps the casts to long
  // exact where long has 32 bits.
  if (total == 0 || total > uint64_t(INT32_MAX)) return;
  uint8_t *saved = static_cast<uint8_t *>(ServerAlloc(long(total)));
  uint8_t *row = static_cast<uint8_t *>(ServerAlloc(long(widest)));
  const Vga256Target s = vga256TargetOf(source), d = vga256TargetOf(destination);
  if (saved && row) {
    // With GXcopy and all eight planes the result is the source byte itself, so the destination
    // need not be read. A mask of 0xFFFFFFFF qualifies, 0x0F does not, since the other four planes
    // must survive.
    const bool plain = rop == GXcopy && (planeMask & 0xFF) == 0xFF;
    const cfbMergeRop merge(rop, Replicate(planeMask));
    uint8_t *at = saved;
    for (int i = 0; i < n; ++i) {
      const size_t w = size_t(boxes[i].x2 - boxes[i].x1);
      for (int y = 0; y < boxes[i].y2 - boxes[i].y1; ++y, at += w)
        ReadRun(s.base + long(points[i].y + y) * s.stride + points[i].x, s.banked, at, w);
    }
    // The saved rows carry no index, so this pass must visit boxes and rows in exactly the order
    // of the first.
    at = saved;
    for (int i = 0; i < n; ++i) {
      const size_t w = size_t(boxes[i].x2 - boxes[i].x1);
      for (int y = boxes[i].y1; y < boxes[i].y2; ++y, at += w) {
        uint8_t *dst = d.base + long(y) * d.stride + boxes[i].x1;
        if (!plain) {
          ReadRun(dst, d.banked, row, w);
          MergeBytes(row, at, w, merge);
        }
        WriteRun(dst, d.banked, plain ? at : row, w);
      }
    }
  }
  ServerFree(saved);
  ServerFree(row);
}

// The copy core is fetched from the procedure table at each call, so whatever is installed there
// is used; every other raster op or plane mask goes to the general core.
vga256BlitCoreProc CoreOf(int rop, uint32_t planeMask) {
  return rop == GXcopy && (planeMask & 0xFF) == 0xFF ? Vga256LowLevelProcs.blitCopy : vga256BlitGeneral;
}

}  // namespace

void vga256BlitCopy(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                    const WirePoint *points, uint32_t planeMask) {
  Blit(source, destination, rop, region, points, planeMask);
}

void vga256BlitGeneral(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                       const WirePoint *points, uint32_t planeMask) {
  Blit(source, destination, rop, region, points, planeMask);
}

void vga256BlitDispatch(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                        const WirePoint *points, uint32_t planeMask) {
  CoreOf(rop, planeMask)(source, destination, rop, region, points, planeMask);
}

BoxRegion *vga256CopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                          int sourceY, int width, int height, int destinationX, int destinationY) {
  return cfbBlitWithClip<8>(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                            CoreOf(gc->function, gc->planeMask), 0);
}

namespace {

// The copy in progress: its GC and bit plane (the cores take neither).
GCRecord *CopyingGC = nullptr;
// vga256CopyPlane sets both before it starts a blit, and ExpandPlane and PlaneToBitmap read them
// while it runs.
uint32_t CopyingPlane = 0;

// Depth 1 or 8 to depth 8: each source pixel's plane bit picks the
// foreground or the background.
void ExpandPlane(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region, const WirePoint *points,
                 uint32_t) {
  if (miRegionIsEmpty(region)) return;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  long widest = 0;
  for (int i = 0; i < n; ++i) widest = std::max<long>(widest, long(boxes[i].x2) - boxes[i].x1);
  uint8_t *row = widest > 0 ? static_cast<uint8_t *>(ServerAlloc(widest)) : nullptr;
  uint8_t *from = widest > 0 ? static_cast<uint8_t *>(ServerAlloc(widest)) : nullptr;
  const Vga256Target s = vga256TargetOf(source), d = vga256TargetOf(destination);
  const bool bitmap = source->depth == 1;
  // If either buffer is missing the loop never starts, and control still reaches the frees below.
  for (int i = 0; row && from && i < n; ++i) {
    const int w = boxes[i].x2 - boxes[i].x1;
    for (int y = 0; y < boxes[i].y2 - boxes[i].y1; ++y) {
      const int sx = points[i].x, sy = points[i].y + y;
      const uint8_t *sourceRow = s.base + long(sy) * s.stride;
      // An 8-bit source row is copied out first, so `from` is indexed from the run's start. A
      // bitmap row is read in place, so its index must include sx: sx = 30 and k = 3 give x = 33,
      // bit 1 of word 1.
      if (!bitmap) ReadRun(const_cast<uint8_t *>(sourceRow) + sx, s.banked, from, size_t(w));
      ExpandRun(d, boxes[i].x1, boxes[i].y1 + y, w, CopyingGC, true, row, [&](int k) {
        if (!bitmap) return (from[k] & CopyingPlane) != 0;
        const int x = sx + k;
        return ((reinterpret_cast<const uint32_t *>(sourceRow)[x >> 5] >> (x & 31)) & 1) != 0;
      });
    }
  }
  ServerFree(row);
  ServerFree(from);
}

// Fits vga256CopyPlaneToBitmap to the core signature by adding the plane as its last argument.
void PlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                   const WirePoint *points, uint32_t planeMask) {
  vga256CopyPlaneToBitmap(source, destination, rop, region, points, planeMask, CopyingPlane);
}

}  // namespace

BoxRegion *vga256CopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane) {
  if (source->type == DrawablePixmap && destination->type == DrawablePixmap && source->depth == 8 &&
      destination->depth == 8)
    return cfb8CopyPlane(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY, plane);
  CopyingGC = gc;
  CopyingPlane = plane;
  // A one-bit source has only plane 1; any other plane falls through to the end and draws nothing.
  if (destination->depth == 8 && (source->depth == 8 || (source->depth == 1 && plane == 1)))
    return cfbBlitWithClip<8>(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                              ExpandPlane, plane);
  if (source->depth == 8 && destination->depth == 1) {
    // In a one-bit destination only bit 0 of each colour counts. Foreground 1 over background 0
    // needs no change; foreground 6 and background 3 reduce to 0 and 1, so the inverse op is used;
    // equal bits make the source irrelevant and the op is simplified for that constant. The GC
    // carries the altered function only during the blit and gets its own back before returning.
    const unsigned function = gc->function;
    const int fg = gc->foreground & 1, bg = gc->background & 1;
    if (!fg && bg)
      gc->function = monofbInverseRop[function & 15];
    else if (fg == bg)
      gc->function = monofbSimplifyRop(function, uint32_t(fg));
    BoxRegion *exposed = cfbBlitWithClip<8>(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                            destinationY, PlaneToBitmap, plane);
    gc->function = uint8_t(function);
    return exposed;
  }
  // Depth 1 to depth 8 arrives here only with a plane other than 1, which is no error and stays
  // silent.
  if (source->depth != 1 || destination->depth != 8)
    PrintError("vga256CopyPlane(). Unhandled combinations of bitsPerPixel\n");
  return nullptr;
}
