// CopyPlane of the colour frame buffer.  At 8 bits per pixel: a bitmap into
// 8-bit pixels through the opaque stipple tables, one plane of 8-bit pixels
// into a bitmap, and 8 to 8 through a bitmap of the part that can be read;
// the banked screen runs the same steps with its own cores.  Every other
// copy, and every copy at 16 and 32 bits per pixel, goes to the generic one.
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

void cfbPlaneBitsToBitmapRow(const uint8_t *pixels, int width, int shift, uint32_t *bitmapRow, int x, int rop) {
  const RopTerms &t = RopMergeTerms[rop & 15];
  uint32_t *word = bitmapRow + (x >> 5);
  for (int done = 0, b = x & 31; done < width; b = 0, ++word) {
    const int n = std::min(32 - b, width - done);
    uint32_t bits = 0;
    for (int k = 0; k < n; ++k) bits |= uint32_t((pixels[done + k] >> shift) & 1) << (b + k);
    const uint32_t m = (n >= 32 ? ~0u : (1u << n) - 1) << b;
    if ((rop & 15) == GXcopy)
      *word = (*word & ~m) | (bits & m);
    else
      *word = (*word & (((bits & t.a1) ^ t.x1) | ~m)) ^ (((bits & t.a2) ^ t.x2) & m);
    done += n;
  }
}

void cfbCopyPlaneFromBitmap(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                            const WirePoint *points, uint32_t, uint32_t) {
  cfb_stipple::CopyBitmapBoxes(cfb_stipple::MemoryRows{cfbTargetOf<8>(destination)},
                               reinterpret_cast<PixmapRecord *>(source), region, points,
                               cfb_stipple::Painter{cfbStippleCache, true});
}

void cfbCopyPlaneToBitmap(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                          const WirePoint *points, uint32_t planeMask, uint32_t bitPlane) {
  if (!(planeMask & 1) || bitPlane == 0 || miRegionIsEmpty(region)) return;
  const int shift = std::countr_zero(bitPlane);
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  auto *bitmap = reinterpret_cast<PixmapRecord *>(destination);
  const cfbPixelTarget s = cfbTargetOf<8>(source);
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    for (int y = 0; y < b.y2 - b.y1; ++y) {
      const auto *pixels = reinterpret_cast<const uint8_t *>(RowOf<8>(s, points[i].y + y)) + points[i].x;
      auto *row = const_cast<uint32_t *>(cfb_stipple::StippleRow(bitmap, b.y1 + y));
      cfbPlaneBitsToBitmapRow(pixels, b.x2 - b.x1, shift, row, b.x1, rop);
    }
  }
}

void cfbGetImagePlane(DrawableHeader *source, DrawableHeader *bitmap, int rop, BoxRegion *region,
                      const WirePoint *points, uint32_t bitPlane) {
  cfbCopyPlaneToBitmap(source, bitmap, rop, region, points, 0xFF, bitPlane);
}

namespace {

// 8 bits to 8 bits: the plane of the part of the source the copy can read
// and the destination's clip can take into a bitmap of that part's extents,
// then the bitmap onto the destination in that part only; what could not be
// read keeps its pixels.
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
    cfbUseStippleTables(gc, true);
    cfbRunCopyCore(cores.fromBitmap, &bitmap->drawable, destination, gc->function, written.get(), -e.x1, -e.y1,
                   gc->planeMask, 1);
    screen->FreePixmap(bitmap);
  }
  if (!(cfbGCPrivateOf(gc)->flags & cfbGCExpose)) return nullptr;
  return miHandleCopyExposures(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                               destinationY, plane);
}

}  // namespace

bool cfbCopyPlaneEightBit(const cfbPlaneCores &cores, DrawableHeader *source, DrawableHeader *destination,
                          GCRecord *gc, int sourceX, int sourceY, int width, int height, int destinationX,
                          int destinationY, uint32_t plane, BoxRegion **exposed) {
  const int from = source->bitsPerPixel, to = destination->bitsPerPixel;
  if (from == 1 && to == 8) {
    // Only a bitmap's one plane can be copied out of it.
    if (plane != 1) {
      *exposed = miHandleCopyExposures(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                       destinationY, plane);
      return true;
    }
    cfbUseStippleTables(gc, true);
    *exposed = cfbBlitWithClip<8>(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                  destinationY, cores.fromBitmap, plane);
    return true;
  }
  if (from == 8 && to == 1) {
    // The bitmap takes the plane's bits as they are; other colours turn the
    // op into the one with inverted source, or one that ignores the source.
    const uint8_t function = gc->function;
    const uint32_t fg = gc->foreground & 1, bg = gc->background & 1;
    if (!fg && bg)
      gc->function = monofbInverseRop[function & 15];
    else if (fg == bg)
      gc->function = monofbSimplifyRop(function, fg);
    *exposed = cfbBlitWithClip<8>(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                  destinationY, cores.toBitmap, plane);
    gc->function = function;
    return true;
  }
  if (from == 8 && to == 8) {
    *exposed = CopyPlaneThroughBitmap(cores, source, destination, gc, sourceX, sourceY, width, height,
                                      destinationX, destinationY, plane);
    return true;
  }
  return false;
}

template <int PSZ>
BoxRegion *cfbCopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                        int width, int height, int destinationX, int destinationY, uint32_t plane) {
  if constexpr (PSZ == 8) {
    BoxRegion *exposed;
    if (cfbCopyPlaneEightBit({cfbCopyPlaneFromBitmap, cfbCopyPlaneToBitmap}, source, destination, gc, sourceX,
                             sourceY, width, height, destinationX, destinationY, plane, &exposed))
      return exposed;
  }
  return cfbCopyPlaneFallback(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                              plane);
}

template BoxRegion *cfbCopyPlane<8>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                                    uint32_t);
template BoxRegion *cfbCopyPlane<16>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                                     uint32_t);
template BoxRegion *cfbCopyPlane<32>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, int,
                                     uint32_t);
