// Copies of rectangles between drawables: the four blit cores that move a
// region's boxes from parallel source points in an order safe for overlap,
// and the clipping driver behind CopyArea, CopyPlane and image reading.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "cfb.h"
#include "cfb_blit_rows.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "exposures.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

using namespace cfb_rows;
using namespace cfb_blit;

cfbBlitSchedule::cfbBlitSchedule(DrawableHeader *source, DrawableHeader *destination, BoxRegion *region,
                                 const WirePoint *sourcePoints) {
  count = miRegionIsEmpty(region) ? 0 : miRegionBoxCount(region);
  boxes = miRegionBoxArray(region);
  points = sourcePoints;
  if (count == 0) return;
  // Windows share the screen's pixels, so any two of them may overlap.
  const bool careful = source == destination || (source->type != DrawablePixmap && destination->type != DrawablePixmap);
  up = careful && points[0].y < boxes[0].y1;
  left = careful && points[0].x < boxes[0].x1;
  if (count == 1 || (!up && !left)) return;
  ownBoxes_ = static_cast<RegionBox *>(ServerAlloc(long(count) * long(sizeof(RegionBox))));
  ownPoints_ = static_cast<WirePoint *>(ServerAlloc(long(count) * long(sizeof(WirePoint))));
  if (!ownBoxes_ || !ownPoints_) {
    count = 0;
    return;
  }
  // Bands (boxes of one y1) last to first when moving down, the boxes of a
  // band right to left when moving right.
  int kept = 0;
  for (int end = count; end > 0 && up;) {
    int first = end - 1;
    while (first > 0 && boxes[first - 1].y1 == boxes[end - 1].y1) --first;
    for (int k = 0; k < end - first; ++k) {
      const int i = left ? end - 1 - k : first + k;
      ownBoxes_[kept] = boxes[i];
      ownPoints_[kept++] = points[i];
    }
    end = first;
  }
  for (int first = 0; first < count && !up;) {
    int end = first + 1;
    while (end < count && boxes[end].y1 == boxes[first].y1) ++end;
    for (int i = end - 1; i >= first; --i) {
      ownBoxes_[kept] = boxes[i];
      ownPoints_[kept++] = points[i];
    }
    first = end;
  }
  boxes = ownBoxes_;
  points = ownPoints_;
}

cfbBlitSchedule::~cfbBlitSchedule() {
  ServerFree(ownBoxes_);
  ServerFree(ownPoints_);
}

namespace {

template <int PSZ, BlitKind K>
void Blit(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region, const WirePoint *points,
          uint32_t planeMask) {
  const cfbBlitSchedule order(source, destination, region, points);
  if (order.count == 0) return;
  const cfbPixelTarget src = cfbTargetOf<PSZ>(source), dst = cfbTargetOf<PSZ>(destination);
  const cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  for (int i = 0; i < order.count; ++i) {
    const RegionBox &b = order.boxes[i];
    const WirePoint p = order.points[i];
    const int w = b.x2 - b.x1, h = b.y2 - b.y1;
    for (int r = 0; r < h; ++r) {
      const int k = order.up ? h - 1 - r : r;
      BlitRow<PSZ, K>(RowOf<PSZ>(dst, b.y1 + k), RowOf<PSZ>(src, p.y + k), b.x1, p.x, w, order.left, merge);
    }
  }
}

template <int PSZ>
bool FullMask(uint32_t planeMask) {
  return (planeMask & cfbPixelWord<PSZ>::PixelMask) == cfbPixelWord<PSZ>::PixelMask;
}

template <int PSZ>
cfbBlitCore ChooseCore(int rop, uint32_t planeMask) {
  if (!FullMask<PSZ>(planeMask)) return cfbBlitGeneral<PSZ>;
  if (rop == GXcopy) return cfbBlitCopy<PSZ>;
  if (rop == GXxor) return cfbBlitXor<PSZ>;
  if (rop == GXor) return cfbBlitOr<PSZ>;
  return cfbBlitGeneral<PSZ>;
}

// The source's clip for a copy, or null for the drawable's own bounds; a
// clip made for the copy is held by *made.
BoxRegion *SourceClip(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, OwnedRegion *made) {
  BoxRegion *composite = cfbGCPrivateOf(gc)->compositeClip;
  if (source->type == DrawablePixmap)
    return source == destination && gc->clipKind == ClipNone ? composite : nullptr;
  auto *window = reinterpret_cast<WindowRecord *>(source);
  if (gc->subwindowMode == ClipByChildren) return &window->clipList;
  if (!window->parent) return nullptr;
  if (source == destination && gc->clipKind == ClipNone) return composite;
  made->reset(InteriorVisibleRegion(window));
  return made->get();
}

// A box from 32-bit corners, cut to the coordinate range.
RegionBox BoxOf(long x1, long y1, long x2, long y2) {
  auto clamp = [](long v) {
    return static_cast<int16_t>(std::clamp<long>(v, RegionCoordinateMin, RegionCoordinateMax));
  };
  return {clamp(x1), clamp(y1), clamp(x2), clamp(y2)};
}

}  // namespace

template <int PSZ>
void cfbBlitCopy(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm,
                 uint32_t) {
  Blit<PSZ, BlitKind::Copy>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitXor(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm,
                uint32_t) {
  Blit<PSZ, BlitKind::Xor>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitOr(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm,
               uint32_t) {
  Blit<PSZ, BlitKind::Or>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitGeneral(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm,
                    uint32_t) {
  Blit<PSZ, BlitKind::General>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitDispatch(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm) {
  ChooseCore<PSZ>(rop, pm)(s, d, rop, r, p, pm, 0);
}

bool cfbCopyRegion(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                   int width, int height, int destinationX, int destinationY, BoxRegion *region, cfbCopyMove *move) {
  if (source != destination && source->screen->CheckSource)
    source->screen->CheckSource(source, sourceX, sourceY, width, height);
  // Corners in 32 bits: a rectangle near the end of the 16-bit grid must not
  // wrap onto the other side of the source or destination.
  const long ax = long(sourceX) + source->x, ay = long(sourceY) + source->y;
  OwnedRegion made;
  BoxRegion *clip = SourceClip(source, destination, gc, &made);
  RegionBox box = BoxOf(ax, ay, ax + width, ay + height);
  // A source without a clip region exposes nothing unless a side was cut.
  move->fastExpose = !clip;
  if (!clip) {
    box = BoxOf(std::max<long>(ax, source->x), std::max<long>(ay, source->y),
                std::min<long>(ax + width, long(source->x) + source->width),
                std::min<long>(ay + height, long(source->y) + source->height));
    if (box.x1 >= box.x2 || box.y1 >= box.y2) box = {0, 0, 0, 0};
    move->fastExpose = box.x1 == ax && box.y1 == ay && box.x2 == ax + width && box.y2 == ay + height;
  }
  miRegionResetToBox(region, &box);
  if (clip) miRegionIntersect(region, region, clip);
  made.reset();
  if (destination->type != DrawablePixmap && !reinterpret_cast<WindowRecord *>(destination)->realized) return false;
  move->dx = ax - (long(destinationX) + destination->x);
  move->dy = ay - (long(destinationY) + destination->y);
  // Whatever the move would take outside the coordinate range is dropped.
  miRegionShift(region, static_cast<int32_t>(-move->dx), static_cast<int32_t>(-move->dy));
  miRegionIntersect(region, region, cfbGCPrivateOf(gc)->compositeClip);
  return true;
}

void cfbRunCopyCore(cfbBlitCore core, DrawableHeader *source, DrawableHeader *destination, int rop,
                    BoxRegion *region, long dx, long dy, uint32_t planeMask, uint32_t plane) {
  if (miRegionIsEmpty(region)) return;
  const int n = miRegionBoxCount(region);
  auto *points = static_cast<WirePoint *>(ServerAlloc(long(n) * long(sizeof(WirePoint))));
  if (!points) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i)
    points[i] = {static_cast<int16_t>(boxes[i].x1 + dx), static_cast<int16_t>(boxes[i].y1 + dy)};
  core(source, destination, rop, region, points, planeMask, plane);
  ServerFree(points);
}

template <int PSZ>
BoxRegion *cfbBlitWithClip(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, cfbBlitCore core,
                           uint32_t plane) {
  ScratchRegion scratch;
  cfbCopyMove move;
  if (!cfbCopyRegion(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                     scratch.get(), &move))
    return nullptr;
  if (width && height)
    cfbRunCopyCore(core, source, destination, gc->function, scratch.get(), move.dx, move.dy, gc->planeMask, plane);
  if (!(cfbGCPrivateOf(gc)->flags & cfbGCExpose) || move.fastExpose) return nullptr;
  return miHandleCopyExposures(source, destination, gc, sourceX, sourceY, uint16_t(width), uint16_t(height),
                               destinationX, destinationY, plane);
}

template <int PSZ>
BoxRegion *cfbCopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                       int width, int height, int destinationX, int destinationY) {
  return cfbBlitWithClip<PSZ>(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                              ChooseCore<PSZ>(gc->function, gc->planeMask), 0);
}

#define CFB_CORE(name, PSZ)                                                                                  \
  template void name<PSZ>(DrawableHeader *, DrawableHeader *, int, BoxRegion *, const WirePoint *, uint32_t, \
                          uint32_t);
#define CFB_INSTANTIATE(PSZ)                                                                                     \
  CFB_CORE(cfbBlitCopy, PSZ)                                                                                     \
  CFB_CORE(cfbBlitXor, PSZ)                                                                                      \
  CFB_CORE(cfbBlitOr, PSZ)                                                                                       \
  CFB_CORE(cfbBlitGeneral, PSZ)                                                                                  \
  template void cfbBlitDispatch<PSZ>(DrawableHeader *, DrawableHeader *, int, BoxRegion *, const WirePoint *,   \
                                     uint32_t);                                                                  \
  template BoxRegion *cfbBlitWithClip<PSZ>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, \
                                           int, cfbBlitCore, uint32_t);                                         \
  template BoxRegion *cfbCopyArea<PSZ>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int,  \
                                       int);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
