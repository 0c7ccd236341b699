// CopyArea of depth-1 GCs: the source clipped by its drawable (or its clip
// for windows), moved onto the destination, clipped by the GC, blitted with
// the GC's function, and the uncopied parts reported as exposures.
#include <algorithm>

#include "allocator.h"
#include "bit_rows.h"
#include "exposures.h"
#include "monofb.h"
#include "window.h"

namespace {

// A box in 32 bits, before it is cut to the region coordinate range.
struct WideBox {
  int32_t x1, y1, x2, y2;
};

RegionBox ToRegionBox(WideBox b) {
  auto clamp = [](int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, RegionCoordinateMin, RegionCoordinateMax));
  };
  return {clamp(b.x1), clamp(b.y1), clamp(b.x2), clamp(b.y2)};
}

WideBox Intersect(WideBox a, WideBox b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

bool IsEmpty(const WideBox &b) { return b.x1 >= b.x2 || b.y1 >= b.y2; }

// The drawable's own area in absolute coordinates, as far as regions reach.
WideBox BoundsOf(const DrawableHeader *d) {
  int x = monofb::OriginX(d), y = monofb::OriginY(d);
  return Intersect({x, y, x + d->width, y + d->height},
                   {RegionCoordinateMin, RegionCoordinateMin, RegionCoordinateMax, RegionCoordinateMax});
}

monofbBlitProc BlitFor(unsigned function) {
  switch (function) {
    case GXcopy: return monofbBlitCopy;
    case GXxor: return monofbBlitXor;
    case GXor: return monofbBlitOr;
    case GXcopyInverted: return monofbBlitCopyInverted;
    default: return monofbBlitGeneral;
  }
}

// The clip of the source: null for the fast clip to its bounds.
struct SourceClip {
  BoxRegion *region = nullptr;
  OwnedRegion made;  // the region, when it was made for this copy
};

SourceClip ClipOfSource(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc) {
  BoxRegion *composite = monofbPrivateOf(gc)->compositeClip;
  bool sameWithoutClientClip = source == destination && gc->clipKind == ClipNone;
  if (source->type == DrawablePixmap) return {sameWithoutClientClip ? composite : nullptr, nullptr};
  auto *window = reinterpret_cast<WindowRecord *>(source);
  if (gc->subwindowMode == ClipByChildren) return {&window->clipList, nullptr};
  if (!window->parent) return {};
  if (sameWithoutClientClip) return {composite, nullptr};
  OwnedRegion made(InteriorVisibleRegion(window));
  BoxRegion *region = made.get();
  return {region, std::move(made)};
}

// The destination region: the source box, clipped, moved by -(dx, dy) and
// clipped by the GC.  Sets exposeUnneeded when the fast clip cut nothing.
BoxRegion *DestinationRegion(DrawableHeader *source, const SourceClip &clip, WideBox sourceBox, int dx, int dy,
                             BoxRegion *composite, bool *exposeUnneeded) {
  if (clip.region) {
    RegionBox box = ToRegionBox(sourceBox);
    BoxRegion *region = miRegionNew(&box, 1);
    miRegionIntersect(region, region, clip.region);
    miRegionShift(region, -dx, -dy);
    miRegionIntersect(region, region, composite);
    return region;
  }
  WideBox cut = Intersect(sourceBox, BoundsOf(source));
  *exposeUnneeded = cut.x1 == sourceBox.x1 && cut.y1 == sourceBox.y1 && cut.x2 == sourceBox.x2 &&
                    cut.y2 == sourceBox.y2;
  WideBox moved = {cut.x1 - dx, cut.y1 - dy, cut.x2 - dx, cut.y2 - dy};
  if (IsEmpty(moved)) moved = {0, 0, 0, 0};
  if (miRegionBoxCount(composite) == 1 && !miRegionIsEmpty(composite)) {
    const RegionBox &c = composite->extents;
    WideBox clipped = Intersect(moved, {c.x1, c.y1, c.x2, c.y2});
    RegionBox box = ToRegionBox(IsEmpty(clipped) ? WideBox{0, 0, 0, 0} : clipped);
    return miRegionNew(&box, 1);
  }
  RegionBox box = ToRegionBox(moved);
  BoxRegion *region = miRegionNew(&box, 1);
  miRegionIntersect(region, region, composite);
  return region;
}

void BlitRegion(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, BoxRegion *region, int dx,
                int dy) {
  int n = miRegionIsEmpty(region) ? 0 : miRegionBoxCount(region);
  if (n == 0) return;
  auto *points = static_cast<ScreenPoint *>(ServerAlloc(long(n) * long(sizeof(ScreenPoint))));
  if (!points) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i)
    points[i] = {static_cast<int16_t>(boxes[i].x1 + dx), static_cast<int16_t>(boxes[i].y1 + dy)};
  if (gc->planeMask & 1) BlitFor(gc->function)(source, destination, gc->function, region, points);
  ServerFree(points);
}

}  // namespace

BoxRegion *monofbCopyArea(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                          int sourceY, int width, int height, int destinationX, int destinationY) {
  if (source != destination && source->screen->CheckSource)
    source->screen->CheckSource(source, sourceX, sourceY, width, height);
  SourceClip clip = ClipOfSource(source, destination, gc);
  int32_t sx = sourceX + monofb::OriginX(source), sy = sourceY + monofb::OriginY(source);
  WideBox sourceBox = {sx, sy, sx + width, sy + height};
  if (destination->type == DrawableWindow && !reinterpret_cast<WindowRecord *>(destination)->realized) {
    return nullptr;
  }
  int dx = sx - (destinationX + monofb::OriginX(destination));
  int dy = sy - (destinationY + monofb::OriginY(destination));
  bool exposeUnneeded = false;
  OwnedRegion region(DestinationRegion(source, clip, sourceBox, dx, dy, monofbPrivateOf(gc)->compositeClip,
                                        &exposeUnneeded));
  if (width != 0 && height != 0) BlitRegion(source, destination, gc, region.get(), dx, dy);
  BoxRegion *exposed = nullptr;
  if ((monofbPrivateOf(gc)->flags & monofbGCExposures) && !exposeUnneeded)
    exposed = miHandleCopyExposures(source, destination, gc, sourceX, sourceY, width, height, destinationX,
                                    destinationY, 0);
  return exposed;
}
