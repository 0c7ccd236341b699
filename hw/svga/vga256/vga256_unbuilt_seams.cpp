// Stand-ins for the banked stipple fills and blit cores that are not built
// yet.  The blit stand-in is exact but plain: it reads every source box into
// ordinary memory before writing any destination pixel, so overlapping
// copies need no ordering.
// SEAM: banked stipple fills (spans and boxes) draw nothing on windows; the banked stipple work replaces them.
// SEAM: banked blit cores, CopyArea and CopyPlane through a plain row copier; the banked blit work replaces this file.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "cfb.h"
#include "drawable.h"
#include "privates.h"
#include "vga256.h"
#include "vga256_target.h"
#include "vga256_unbuilt.h"

using namespace vga256;

void vga256UnnaturalStippleFS(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted) {
  if (drawable->type == DrawablePixmap) cfb8UnnaturalStippleFS(drawable, gc, count, points, widths, sorted);
}
void vga256PaintSpansWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                 int32_t *widths, bool sorted) {
  vga256UnnaturalStippleFS(drawable, gc, count, points, widths, sorted);
}
void vga256PaintSpansWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                       int32_t *widths, bool sorted) {
  vga256UnnaturalStippleFS(drawable, gc, count, points, widths, sorted);
}
void vga256FillBoxesWordStipple(DrawableHeader *, GCRecord *, int, const RegionBox *) {}
void vga256FillBoxesWordOpaqueStipple(DrawableHeader *, GCRecord *, int, const RegionBox *) {}
void vga256FillBoxesAnyStipple(DrawableHeader *, GCRecord *, int, const RegionBox *) {}

void vga256CopyBoxBanked(uint8_t *, uint8_t *, int, int, int, int, int, int, int, int, int, int, int, uint32_t) {}
void vga256CopyPlaneFromBitmap(DrawableHeader *, DrawableHeader *, int, BoxRegion *, const WirePoint *, uint32_t) {}

namespace {

void MergeBytes(uint8_t *d, const uint8_t *s, size_t n, const cfbMergeRop &merge) {
  for (size_t i = 0; i < n; ++i) d[i] = uint8_t(merge.Merge(s[i], d[i]));
}

void Blit(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region, const WirePoint *points,
          uint32_t planeMask) {
  if (miRegionIsEmpty(region)) return;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  uint64_t total = 0, widest = 0;
  for (int i = 0; i < n; ++i) {
    const uint64_t w = uint64_t(boxes[i].x2 - boxes[i].x1), h = uint64_t(boxes[i].y2 - boxes[i].y1);
    total += w * h;
    widest = std::max(widest, w);
  }
  if (total == 0 || total > uint64_t(INT32_MAX)) return;
  uint8_t *saved = static_cast<uint8_t *>(ServerAlloc(long(total)));
  uint8_t *row = static_cast<uint8_t *>(ServerAlloc(long(widest)));
  const Vga256Target s = vga256TargetOf(source), d = vga256TargetOf(destination);
  if (saved && row) {
    const bool plain = rop == GXcopy && (planeMask & 0xFF) == 0xFF;
    const cfbMergeRop merge(rop, Replicate(planeMask));
    uint8_t *at = saved;
    for (int i = 0; i < n; ++i) {
      const size_t w = size_t(boxes[i].x2 - boxes[i].x1);
      for (int y = 0; y < boxes[i].y2 - boxes[i].y1; ++y, at += w)
        ReadRun(s.base + long(points[i].y + y) * s.stride + points[i].x, s.banked, at, w);
    }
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

BoxRegion *vga256CopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane) {
  if (source->type == DrawablePixmap && destination->type == DrawablePixmap)
    return cfb8CopyPlane(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY, plane);
  return nullptr;
}
