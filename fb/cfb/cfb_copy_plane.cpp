// CopyPlane of the colour frame buffer, the same at 8, 16 and 32 bits per
// pixel: a bitmap into pixels through the opaque stipple tables, one plane
// of pixels into a bitmap, and pixels to pixels through a bitmap of the
// part that can be read; the banked screen runs the same steps with its own
// cores.  A source of any other depth goes to the generic copy.
#include <algorithm>
#include <bit>

#include "cfb.h"
#include "cfb_rows.h"
#include "cfb_stipple_rows.h"
#include "drawable.h"
#include "exposures.h"
#include "gc.h"
#include "mi_drawing.h"
#include "monofb.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

using namespace cfb_rows;

CopyPlaneProc cfbCopyPlaneFallback = miCopyPlaneGeneric;

namespace {

// `width` bits, bit k from bitOf(k), into bits x.. of a bitmap row under the
// raster op without a plane mask (GXcopy replaces the bits).
template <class BitOf>
void PlaneBitsToBitmapRow(const BitOf &bitOf, int width, uint32_t *bitmapRow, int x, int rop) {
  const RopTerms &t = RopMergeTerms[rop & 15];
  uint32_t *word = bitmapRow + (x >> 5);
  for (int done = 0, b = x & 31; done < width; b = 0, ++word) {
    const int n = std::min(32 - b, width - done);
    uint32_t bits = 0;
    for (int k = 0; k < n; ++k) bits |= bitOf(done + k) << (b + k);
    const uint32_t m = (n >= 32 ? ~0u : (1u << n) - 1) << b;
    if ((rop & 15) == GXcopy)
      *word = (*word & ~m) | (bits & m);
    else
      *word = (*word & (((bits & t.a1) ^ t.x1) | ~m)) ^ (((bits & t.a2) ^ t.x2) & m);
    done += n;
  }
}

// The opaque stipple tables a plane copy from a bitmap paints with, made
// current for the GC just before the copy: at 8 bits per pixel the record
// every 8-bit stipple procedure shares, at 16 and 32 one of the depth's own.
template <int PSZ>
cfbStippleTables &PlaneTables() {
  if constexpr (PSZ == 8) {
    return cfbStippleCache;
  } else {
    static cfbStippleTables tables{};
    return tables;
  }
}

template <int PSZ>
void UsePlaneTables(GCRecord *gc) {
  if constexpr (PSZ == 8)
    cfbUseStippleTables(gc, true);
  else
    cfbBuildStippleTables<PSZ>(&PlaneTables<PSZ>(), true, gc->function, gc->foreground, gc->background,
                               gc->planeMask);
}

}  // namespace

void cfbPlaneBitsToBitmapRow(const uint8_t *pixels, int width, int shift, uint32_t *bitmapRow, int x, int rop) {
  PlaneBitsToBitmapRow([&](int k) { return uint32_t(pixels[k] >> shift) & 1; }, width, bitmapRow, x, rop);
}

template <int PSZ>
void cfbCopyPlaneFromBitmap(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                            const WirePoint *points, uint32_t, uint32_t) {
  cfb_stipple::CopyBitmapBoxes(cfb_stipple::MemoryRowsAt<PSZ>{cfbTargetOf<PSZ>(destination)},
                               reinterpret_cast<PixmapRecord *>(source), region, points,
                               cfb_stipple::StipplePainter<PSZ>{PlaneTables<PSZ>(), true});
}

template <int PSZ>
void cfbCopyPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                          const WirePoint *points, uint32_t planeMask, uint32_t bitPlane) {
  using W = cfbPixelWord<PSZ>;
  if (!(planeMask & 1) || bitPlane == 0 || miRegionIsEmpty(region)) return;
  // The plane's lowest bit; a plane above the pixel's bits reads as 0.
  const int shift = std::countr_zero(bitPlane);
  const uint32_t bit = shift < PSZ ? 1u << shift : 0;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  auto *bitmap = reinterpret_cast<PixmapRecord *>(destination);
  const cfbPixelTarget s = cfbTargetOf<PSZ>(source);
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    for (int y = 0; y < b.y2 - b.y1; ++y) {
      const uint32_t *words = RowOf<PSZ>(s, points[i].y + y);
      const long first = points[i].x;
      const auto bitOf = [&](int k) {
        const long p = first + k;
        return uint32_t(((words[p >> W::PixelShift] >> (int(p & W::PixelIndexMask) * PSZ)) & bit) != 0);
      };
      auto *row = const_cast<uint32_t *>(cfb_stipple::StippleRow(bitmap, b.y1 + y));
      PlaneBitsToBitmapRow(bitOf, b.x2 - b.x1, row, b.x1, rop);
    }
  }
}

void cfbGetImagePlane(DrawableHeader *source, DrawableHeader *bitmap, int rop, BoxRegion *region,
                      const WirePoint *points, uint32_t bitPlane) {
  cfbCopyPlaneToBitmap<8>(source, bitmap, rop, region, points, 0xFF, bitPlane);
}

namespace {

// Pixels to pixels: the plane of the part of the source the copy can read
// and the destination's clip can take into a bitmap of that part's extents,
// then the bitmap onto the destination in that part only; what could not be
// read keeps its pixels.
template <int PSZ>
BoxRegion *CopyPlaneThroughBitmap(const cfbPlaneCores &cores, DrawableHeader *source, DrawableHeader *destination,
                                  GCRecord *gc, int sourceX, int sourceY, int width, int height, int destinationX,
                                  int destinationY, uint32_t plane) {
  ScratchRegion written;
  cfbCopyMove move;
  if (!cfbCopyRegion(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                     written.get(), &move))
    return nullptr;
  if (width && height && !miRegionIsEmpty(written.get())) {
    const RegionBox e = *miRegionBounds(written.get());
    ScreenRecord *screen = source->screen;
    PixmapRecord *bitmap = screen->CreatePixmap(screen, e.x2 - e.x1, e.y2 - e.y1, 1);
    if (!bitmap) return nullptr;
    ScratchRegion inBitmap;
    miRegionAssign(inBitmap.get(), written.get());
    miRegionShift(inBitmap.get(), -e.x1, -e.y1);
    cfbRunCopyCore(cores.toBitmap, source, &bitmap->drawable, GXcopy, inBitmap.get(), move.dx + e.x1,
                   move.dy + e.y1, ~0u, plane);
    UsePlaneTables<PSZ>(gc);
    cfbRunCopyCore(cores.fromBitmap, &bitmap->drawable, destination, gc->function, written.get(), -e.x1, -e.y1,
                   gc->planeMask, 1);
    screen->FreePixmap(bitmap);
  }
  if (!(cfbGCPrivateOf(gc)->flags & cfbGCExpose)) return nullptr;
  return miHandleCopyExposures(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                               destinationY, plane);
}

}  // namespace

template <int PSZ>
bool cfbCopyPlaneWithCores(const cfbPlaneCores &cores, DrawableHeader *source, DrawableHeader *destination,
                           GCRecord *gc, int sourceX, int sourceY, int width, int height, int destinationX,
                           int destinationY, uint32_t plane, BoxRegion **exposed) {
  const int from = source->bitsPerPixel, to = destination->bitsPerPixel;
  if (from == 1 && to == PSZ) {
    // Only a bitmap's one plane can be copied out of it.
    if (plane != 1) {
      *exposed = miHandleCopyExposures(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                       destinationY, plane);
      return true;
    }
    UsePlaneTables<PSZ>(gc);
    *exposed = cfbBlitWithClip<PSZ>(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                    destinationY, cores.fromBitmap, plane);
    return true;
  }
  if (from == PSZ && to == 1) {
    // The bitmap takes the plane's bits as they are; other colours turn the
    // op into the one with inverted source, or one that ignores the source.
    const uint8_t function = gc->function;
    const uint32_t fg = gc->foreground & 1, bg = gc->background & 1;
    if (!fg && bg)
      gc->function = monofbInverseRop[function & 15];
    else if (fg == bg)
      gc->function = monofbSimplifyRop(function, fg);
    *exposed = cfbBlitWithClip<PSZ>(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                    destinationY, cores.toBitmap, plane);
    gc->function = function;
    return true;
  }
  if (from == PSZ && to == PSZ) {
    *exposed = CopyPlaneThroughBitmap<PSZ>(cores, source, destination, gc, sourceX, sourceY, width, height,
                                           destinationX, destinationY, plane);
    return true;
  }
  return false;
}

template bool cfbCopyPlaneWithCores<8>(const cfbPlaneCores &, DrawableHeader *, DrawableHeader *, GCRecord *, int,
                                       int, int, int, int, int, uint32_t, BoxRegion **);

template <int PSZ>
BoxRegion *cfbCopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                        int width, int height, int destinationX, int destinationY, uint32_t plane) {
  BoxRegion *exposed;
  if (cfbCopyPlaneWithCores<PSZ>({cfbCopyPlaneFromBitmap<PSZ>, cfbCopyPlaneToBitmap<PSZ>}, source, destination,
                                 gc, sourceX, sourceY, width, height, destinationX, destinationY, plane, &exposed))
    return exposed;
  return cfbCopyPlaneFallback(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                              plane);
}

template BoxRegion *cfbCopyPlane<8>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                                    uint32_t);
template BoxRegion *cfbCopyPlane<16>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                                     uint32_t);
template BoxRegion *cfbCopyPlane<32>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                                     uint32_t);
