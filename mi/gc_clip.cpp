// The composite clip of a GC for a drawable: the window's visible area (its
// clip list, or with IncludeInferiors the area its children cover too) or
// the pixmap's bounds, intersected with the client clip at the clip origin.
#include <algorithm>

#include "cfb_gc_private.h"
#include "drawable.h"
#include "gc.h"
#include "mi_gc.h"
#include "mi_spans.h"
#include "region.h"
#include "window.h"

namespace {

bool StaysInRange(const RegionBox &e, int dx, int dy) {
  return e.x1 + dx >= RegionCoordinateMin && e.y1 + dy >= RegionCoordinateMin && e.x2 + dx <= RegionCoordinateMax &&
         e.y2 + dy <= RegionCoordinateMax;
}

// The client clip placed at (dx, dy) for one intersection.  Shifting clips
// what leaves the coordinate range, so a clip that would lose boxes is moved
// as a copy: the GC's own clip must survive a window far off screen.
class PlacedClip {
 public:
  PlacedClip(BoxRegion *clip, int dx, int dy) : clip_(clip), dx_(dx), dy_(dy) {
    inPlace_ = StaysInRange(clip->extents, dx, dy);
    if (!inPlace_) {
      miRegionInitInPlace(&copy_, nullptr, 0);
      miRegionAssign(&copy_, clip);
      clip_ = &copy_;
    }
    miRegionShift(clip_, dx_, dy_);
  }
  ~PlacedClip() {
    if (inPlace_) {
      miRegionShift(clip_, -dx_, -dy_);
    } else {
      miRegionRelease(&copy_);
    }
  }
  PlacedClip(const PlacedClip &) = delete;
  PlacedClip &operator=(const PlacedClip &) = delete;
  BoxRegion *region() const { return clip_; }

 private:
  BoxRegion *clip_;
  BoxRegion copy_;
  int dx_, dy_;
  bool inPlace_;
};

void ClipForWindow(GCRecord *gc, WindowRecord *window, cfbGCPrivate *priv) {
  bool owned = priv->flags & cfbGCCompositeClipOwned;
  bool temporary = gc->subwindowMode == IncludeInferiors;
  // Through inferiors the window's region is a new one, ours until the
  // private takes it.
  OwnedRegion interior(temporary ? InteriorVisibleRegion(window) : nullptr);
  BoxRegion *windowRegion = temporary ? interior.get() : &window->clipList;
  if (gc->clipKind == ClipNone) {
    if (owned) miRegionFree(priv->compositeClip);
    priv->compositeClip = temporary ? interior.release() : windowRegion;
    priv->flags = temporary ? priv->flags | cfbGCCompositeClipOwned : priv->flags & ~cfbGCCompositeClipOwned;
    return;
  }
  PlacedClip client(static_cast<BoxRegion *>(gc->clientClip), window->drawable.x + gc->clipOrigin.x,
                    window->drawable.y + gc->clipOrigin.y);
  if (owned) {
    miRegionIntersect(priv->compositeClip, windowRegion, client.region());
  } else if (temporary) {
    miRegionIntersect(windowRegion, windowRegion, client.region());
    priv->compositeClip = interior.release();
  } else {
    priv->compositeClip = miRegionNew(nullptr, 1);
    miRegionIntersect(priv->compositeClip, windowRegion, client.region());
  }
  priv->flags |= cfbGCCompositeClipOwned;
}

void ClipForPixmap(GCRecord *gc, DrawableHeader *pixmap, cfbGCPrivate *priv) {
  // Widths beyond the coordinate range cannot be addressed anyway.
  RegionBox box = {0, 0, static_cast<int16_t>(pixmap->width > RegionCoordinateMax ? RegionCoordinateMax : pixmap->width),
                   static_cast<int16_t>(pixmap->height > RegionCoordinateMax ? RegionCoordinateMax : pixmap->height)};
  if (priv->flags & cfbGCCompositeClipOwned) {
    miRegionResetToBox(priv->compositeClip, &box);
  } else {
    priv->flags |= cfbGCCompositeClipOwned;
    priv->compositeClip = miRegionNew(&box, 1);
  }
  if (gc->clipKind != ClipRegion) return;
  // The pixmap's bounds seen from the clip origin; what the shift clips away
  // lies outside every client clip anyway.
  miRegionShift(priv->compositeClip, -gc->clipOrigin.x, -gc->clipOrigin.y);
  miRegionIntersect(priv->compositeClip, priv->compositeClip, static_cast<BoxRegion *>(gc->clientClip));
  miRegionShift(priv->compositeClip, gc->clipOrigin.x, gc->clipOrigin.y);
}

}  // namespace

void miRecomputeGCClip(GCRecord *gc, DrawableHeader *drawable) {
  cfbGCPrivate *priv = miGCPrivateOf(gc);
  if (drawable->type == DrawablePixmap) {
    ClipForPixmap(gc, drawable, priv);
  } else {
    ClipForWindow(gc, reinterpret_cast<WindowRecord *>(drawable), priv);
  }
}

RegionBox miClippedSpanBox(const DrawableHeader *drawable, GCRecord *gc) {
  RegionBox box = miDrawableSpanBox(drawable, gc);
  // A GC that no frame buffer made (a test's own) has no composite clip.
  const cfbGCPrivate *priv = miFrameBufferGCIndex >= 0 && gc->privates ? miGCPrivateOf(gc) : nullptr;
  if (!priv || !priv->compositeClip) return box;
  const RegionBox &clip = priv->compositeClip->extents;
  box = {std::max(box.x1, clip.x1), std::max(box.y1, clip.y1), std::min(box.x2, clip.x2), std::min(box.y2, clip.y2)};
  return box;
}
