// Copies of rectangles between drawables: the four blit cores that move a
// region's boxes from parallel source points in an order safe for overlap,
// the clipping driver behind CopyArea, and CopyPlane from a bitmap.
#include <algorithm>
#include <vector>

#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "exposures.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

using namespace cfb_rows;

CopyPlaneProc cfbCopyPlaneFallback = nullptr;

namespace {

enum class BlitKind { Copy, Xor, Or, General };

bool Careful(DrawableHeader *source, DrawableHeader *destination) {
  return source == destination || (source->type != DrawablePixmap && destination->type != DrawablePixmap);
}

// The order in which a careful copy must visit the boxes: bands reversed
// when the source lies above, boxes within a band reversed when it lies left.
std::vector<int> BoxOrder(const RegionBox *boxes, int n, bool up, bool left) {
  std::vector<int> order;
  order.reserve(n);
  std::vector<std::pair<int, int>> bands;  // first, count
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && boxes[j].y1 == boxes[i].y1) ++j;
    bands.push_back({i, j - i});
    i = j;
  }
  if (up) std::reverse(bands.begin(), bands.end());
  for (auto [first, count] : bands)
    for (int k = 0; k < count; ++k) order.push_back(left ? first + count - 1 - k : first + k);
  return order;
}

template <int PSZ, BlitKind K>
void BlitBox(const cfbPixelTarget &src, const cfbPixelTarget &dst, const RegionBox &b, WirePoint p, bool up,
             bool left, const cfbMergeRop &merge) {
  int w = b.x2 - b.x1, h = b.y2 - b.y1;
  for (int r = 0; r < h; ++r) {
    int k = up ? h - 1 - r : r;
    const uint32_t *srow = RowOf<PSZ>(src, p.y + k);
    long sx = p.x;
    ForRun<PSZ>(
        RowOf<PSZ>(dst, b.y1 + k), b.x1, w,
        [&](uint32_t *d, uint32_t m, int wordX) {
          int i0, i1;
          MaskRange<PSZ>(m, &i0, &i1);
          uint32_t s = Fetch<PSZ>(srow, sx + (wordX - b.x1), i0, i1);
          if constexpr (K == BlitKind::Copy) {
            *d = (*d & ~m) | (s & m);
          } else if constexpr (K == BlitKind::Xor) {
            *d ^= s & m;
          } else if constexpr (K == BlitKind::Or) {
            *d |= s & m;
          } else {
            *d = merge.MergeMasked(s, *d, m);
          }
        },
        left);
  }
}

template <int PSZ, BlitKind K>
void Blit(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region, const WirePoint *points,
          uint32_t planeMask) {
  int n = miRegionBoxCount(region);
  if (miRegionIsEmpty(region) || n == 0) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  bool careful = Careful(source, destination);
  bool up = careful && points[0].y < boxes[0].y1;
  bool left = careful && points[0].x < boxes[0].x1;
  cfbPixelTarget src = cfbTargetOf<PSZ>(source), dst = cfbTargetOf<PSZ>(destination);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  for (int i : BoxOrder(boxes, n, up, left)) BlitBox<PSZ, K>(src, dst, boxes[i], points[i], up, left, merge);
}

template <int PSZ>
bool FullMask(uint32_t planeMask) {
  return (planeMask & cfbPixelWord<PSZ>::PixelMask) == cfbPixelWord<PSZ>::PixelMask;
}

template <int PSZ>
cfbBlitCore ChooseCore(int rop, uint32_t planeMask) {
  if (!FullMask<PSZ>(planeMask)) return cfbBlitGeneral<PSZ>;
  if (rop == GXcopy) return cfbBlitCopy<PSZ>;
  if (rop == 6) return cfbBlitXor<PSZ>;
  if (rop == 7) return cfbBlitOr<PSZ>;
  return cfbBlitGeneral<PSZ>;
}

// The source's clip for a copy, or null for the drawable's own bounds;
// *made says the caller must free it.
BoxRegion *SourceClip(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, bool *made) {
  *made = false;
  BoxRegion *composite = cfbGCPrivateOf(gc)->compositeClip;
  if (source->type == DrawablePixmap)
    return source == destination && gc->clipKind == ClipNone ? composite : nullptr;
  auto *window = reinterpret_cast<WindowRecord *>(source);
  if (gc->subwindowMode == ClipByChildren) return &window->clipList;
  if (!window->parent) return nullptr;
  if (source == destination && gc->clipKind == ClipNone) return composite;
  *made = true;
  return InteriorVisibleRegion(window);
}

RegionBox BoxOf(long x1, long y1, long x2, long y2) {
  auto clamp = [](long v) { return static_cast<int16_t>(std::clamp<long>(v, RegionCoordinateMin, RegionCoordinateMax)); };
  return {clamp(x1), clamp(y1), clamp(x2), clamp(y2)};
}

}  // namespace

template <int PSZ>
void cfbBlitCopy(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm) {
  Blit<PSZ, BlitKind::Copy>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitXor(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm) {
  Blit<PSZ, BlitKind::Xor>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitOr(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm) {
  Blit<PSZ, BlitKind::Or>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitGeneral(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm) {
  Blit<PSZ, BlitKind::General>(s, d, rop, r, p, pm);
}
template <int PSZ>
void cfbBlitDispatch(DrawableHeader *s, DrawableHeader *d, int rop, BoxRegion *r, const WirePoint *p, uint32_t pm) {
  ChooseCore<PSZ>(rop, pm)(s, d, rop, r, p, pm);
}

template <int PSZ>
BoxRegion *cfbBlitWithClip(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, cfbBlitCore core,
                           uint32_t plane) {
  if (source != destination && source->screen->CheckSource)
    source->screen->CheckSource(source, sourceX, sourceY, width, height);
  long ax = long(sourceX) + source->x, ay = long(sourceY) + source->y;
  bool made;
  BoxRegion *clip = SourceClip(source, destination, gc, &made);
  BoxRegion region;
  RegionBox box = BoxOf(ax, ay, ax + width, ay + height);
  // A source without a clip region exposes nothing unless a side was cut.
  bool fastExpose = !clip;
  if (!clip) {
    box = BoxOf(std::max<long>(ax, source->x), std::max<long>(ay, source->y),
                std::min<long>(ax + width, long(source->x) + source->width),
                std::min<long>(ay + height, long(source->y) + source->height));
    if (box.x1 >= box.x2 || box.y1 >= box.y2) box = {0, 0, 0, 0};
    fastExpose = box.x1 == ax && box.y1 == ay && box.x2 == ax + width && box.y2 == ay + height;
  }
  miRegionInitInPlace(&region, &box, 1);
  if (clip) miRegionIntersect(&region, &region, clip);
  if (made) miRegionFree(clip);
  if (destination->type != DrawablePixmap && !reinterpret_cast<WindowRecord *>(destination)->realized) {
    miRegionRelease(&region);
    return nullptr;
  }
  long dx = ax - (long(destinationX) + destination->x), dy = ay - (long(destinationY) + destination->y);
  miRegionShift(&region, static_cast<int32_t>(-dx), static_cast<int32_t>(-dy));
  miRegionIntersect(&region, &region, cfbGCPrivateOf(gc)->compositeClip);
  int n = miRegionBoxCount(&region);
  if (!miRegionIsEmpty(&region) && width && height) {
    auto *points = static_cast<WirePoint *>(ServerAlloc(long(n) * long(sizeof(WirePoint))));
    if (points) {
      const RegionBox *boxes = miRegionBoxArray(&region);
      for (int i = 0; i < n; ++i)
        points[i] = {static_cast<int16_t>(boxes[i].x1 + dx), static_cast<int16_t>(boxes[i].y1 + dy)};
      core(source, destination, gc->function, &region, points, gc->planeMask);
      ServerFree(points);
    }
  }
  miRegionRelease(&region);
  if (!(cfbGCPrivateOf(gc)->flags & cfbGCExpose) || fastExpose) return nullptr;
  return miHandleCopyExposures(source, destination, gc, sourceX, sourceY, uint16_t(width), uint16_t(height),
                               destinationX, destinationY, plane);
}

template <int PSZ>
BoxRegion *cfbCopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                       int width, int height, int destinationX, int destinationY) {
  return cfbBlitWithClip<PSZ>(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                              ChooseCore<PSZ>(gc->function, gc->planeMask), 0);
}

namespace {

// A bitmap's set bits as the GC's foreground and its clear bits as the
// background, through the raster op and plane mask.
GCRecord *ExpandingGC = nullptr;  // the GC of the CopyPlane in progress

template <int PSZ>
void ExpandBitmapCore(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                      const WirePoint *points, uint32_t) {
  GCRecord *gc = ExpandingGC;
  auto *bitmap = reinterpret_cast<PixmapRecord *>(source);
  using PW = cfbPixelWord<PSZ>;
  uint32_t fg = PW::Replicate(gc->foreground), bg = PW::Replicate(gc->background);
  cfbMergeRop merge(gc->function, PW::Replicate(gc->planeMask));
  cfbPixelTarget dst = cfbTargetOf<PSZ>(destination);
  int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    for (int y = b.y1; y < b.y2; ++y) {
      const auto *bits =
          static_cast<const uint32_t *>(bitmap->pixels) + long(points[i].y + y - b.y1) * (bitmap->stride >> 2);
      ForRun<PSZ>(RowOf<PSZ>(dst, y), b.x1, b.x2 - b.x1, [&](uint32_t *d, uint32_t m, int wordX) {
        uint32_t set = 0;
        for (int k = 0; k < PW::PixelsPerWord; ++k) {
          if (!(m & cfbMaskTables<PSZ>::Pixel(k))) continue;
          long column = points[i].x + (wordX + k - b.x1);
          if ((bits[column >> 5] >> (column & 31)) & 1) set |= cfbMaskTables<PSZ>::Pixel(k);
        }
        *d = merge.MergeMasked((fg & set) | (bg & ~set), *d, m);
      });
    }
  }
}

}  // namespace

template <int PSZ>
BoxRegion *cfbCopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX, int sourceY,
                        int width, int height, int destinationX, int destinationY, uint32_t plane) {
  // A plane of a bitmap into this depth: the bits select foreground and
  // background.  The other copies go to the generic procedure.
  if (source->bitsPerPixel == 1 && source->type == DrawablePixmap && destination->bitsPerPixel == PSZ) {
    if (plane != 1) return nullptr;
    ExpandingGC = gc;
    BoxRegion *exposed = cfbBlitWithClip<PSZ>(source, destination, gc, sourceX, sourceY, width, height,
                                              destinationX, destinationY, ExpandBitmapCore<PSZ>, plane);
    ExpandingGC = nullptr;
    return exposed;
  }
  // SEAM: the generic copy plane; mi (miCopyPlaneGeneric) and fb/monofb replace it.
  if (!cfbCopyPlaneFallback) return nullptr;
  return cfbCopyPlaneFallback(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY,
                              plane);
}

#define CFB_CORE(name, PSZ) \
  template void name<PSZ>(DrawableHeader *, DrawableHeader *, int, BoxRegion *, const WirePoint *, uint32_t);
#define CFB_INSTANTIATE(PSZ)                                                                                     \
  CFB_CORE(cfbBlitCopy, PSZ)                                                                                     \
  CFB_CORE(cfbBlitXor, PSZ)                                                                                      \
  CFB_CORE(cfbBlitOr, PSZ)                                                                                       \
  CFB_CORE(cfbBlitGeneral, PSZ)                                                                                  \
  CFB_CORE(cfbBlitDispatch, PSZ)                                                                                 \
  template BoxRegion *cfbBlitWithClip<PSZ>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, \
                                           int, cfbBlitCore, uint32_t);                                         \
  template BoxRegion *cfbCopyArea<PSZ>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int,  \
                                       int);                                                                    \
  template BoxRegion *cfbCopyPlane<PSZ>(DrawableHeader *, DrawableHeader *, GCRecord *, int, int, int, int, int, \
                                        int, uint32_t);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
