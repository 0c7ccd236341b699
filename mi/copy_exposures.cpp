// The exposures of a copy: which parts of the destination of CopyArea or
// CopyPlane could not be read from the source; they are painted with the
// destination window's background and returned for GraphicsExpose.
#include "exposures.h"
#include "gc.h"
#include "privates.h"
#include "screen.h"
#include "window.h"

namespace {

int16_t Clamp16(long v) {
  return int16_t(v < RegionCoordinateMin ? RegionCoordinateMin : v > RegionCoordinateMax ? RegionCoordinateMax : v);
}

bool IsWindow(DrawableHeader *drawable) { return drawable->type != DrawablePixmap; }

// The part of a window a copy may read or write, in window coordinates.
OwnedRegion VisibleInWindow(WindowRecord *window, GCRecord *gc) {
  OwnedRegion region;
  if (gc->subwindowMode == IncludeInferiors) {
    region.reset(InteriorVisibleRegion(window));
  } else {
    region = NewOwnedRegion();
    miRegionAssign(region.get(), &window->clipList);
  }
  miRegionShift(region.get(), -window->drawable.x, -window->drawable.y);
  return region;
}

OwnedRegion Bounds(DrawableHeader *drawable) {
  RegionBox box = {0, 0, Clamp16(drawable->width), Clamp16(drawable->height)};
  return NewOwnedRegion(&box);
}

// A source wholly readable needs no exposure at all.
bool WhollyReadable(DrawableHeader *source, GCRecord *gc, RegionBox box) {
  if (!IsWindow(source))
    return box.x1 >= 0 && box.y1 >= 0 && box.x2 <= source->width && box.y2 <= source->height;
  OwnedRegion visible = VisibleInWindow(reinterpret_cast<WindowRecord *>(source), gc);
  return miRegionTestBox(visible.get(), &box) == RegionTestIn;
}

// Compaction to the bounding box is refused when the source's shape cuts
// into the source box: the box would report areas never lost.
bool MayCompact(DrawableHeader *source, RegionBox box) {
  if (!IsWindow(source)) return true;
  auto *window = reinterpret_cast<WindowRecord *>(source);
  BoxRegion *shape = WindowClipShape(window) ? WindowClipShape(window) : WindowBoundingShape(window);
  return !shape || miRegionTestBox(shape, &box) == RegionTestIn;
}

}  // namespace

BoxRegion *miHandleCopyExposures(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int srcX,
                                 int srcY, int width, int height, int dstX, int dstY, uint32_t plane) {
  bool sourceWindow = IsWindow(source);
  auto *sw = sourceWindow ? reinterpret_cast<WindowRecord *>(source) : nullptr;
  if (!gc->graphicsExposures && !IsWindow(destination) && (!sw || !sw->backingStoreData)) return nullptr;
  RegionBox box = {Clamp16(srcX), Clamp16(srcY), Clamp16(long(srcX) + width), Clamp16(long(srcY) + height)};
  if (WhollyReadable(source, gc, box)) return nullptr;

  OwnedRegion sourceClip = sw ? VisibleInWindow(sw, gc) : Bounds(source);
  OwnedRegion otherClip;
  if (destination != source)
    otherClip = IsWindow(destination) ? VisibleInWindow(reinterpret_cast<WindowRecord *>(destination), gc)
                                      : Bounds(destination);
  const BoxRegion *destinationClip = otherClip ? otherClip.get() : sourceClip.get();
  OwnedRegion owned = NewOwnedRegion(&box);
  BoxRegion *exposed = owned.get();
  miRegionSubtract(exposed, exposed, sourceClip.get());
  ScreenRecord *screen = destination->screen;
  if (sw && sw->backingStoreData && screen->ExposeCopy)
    screen->ExposeCopy(source, destination, gc, exposed, srcX, srcY, dstX, dstY, plane);
  miRegionShift(exposed, dstX - srcX, dstY - srcY);
  miRegionIntersect(exposed, exposed, destinationClip);

  auto *dw = IsWindow(destination) ? reinterpret_cast<WindowRecord *>(destination) : nullptr;
  bool compacted = false;
  RegionBox extents = *miRegionBounds(exposed);
  if (gc->graphicsExposures && dw && miRegionBoxCount(exposed) > ExposureBoxLimit && MayCompact(source, box)) {
    miRegionResetToBox(exposed, &extents);
    compacted = true;
    if (dw->backingStoreData && screen->ClearBackingArea) {
      OwnedRegion unwanted(screen->ClearBackingArea(dw, extents.x1, extents.y1, extents.x2 - extents.x1,
                                                    extents.y2 - extents.y1, false));
    }
  }
  if (dw && dw->backgroundKind != BackgroundNone) {
    miRegionShift(exposed, dw->drawable.x, dw->drawable.y);
    // Painting does not clip: the widened box must be cut to what shows.
    if (compacted) miRegionIntersect(exposed, exposed, &dw->clipList);
    screen->PaintBackground(dw, exposed, 0);
    if (compacted)
      miRegionResetToBox(exposed, &extents);
    else
      miRegionShift(exposed, -dw->drawable.x, -dw->drawable.y);
  }
  return gc->graphicsExposures ? owned.release() : nullptr;
}
