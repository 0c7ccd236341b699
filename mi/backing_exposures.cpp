// The backing-store slots through which the window tree drives it: what is
// about to be covered is saved, what is uncovered is restored (or reported
// when nothing was held), the saved contents follow a move or resize, and
// a copy whose source is obscured takes what the pixmap holds.
#include <utility>

#include "backing_store.h"
#include "gc.h"
#include "mi_screen.h"
#include "screen.h"

namespace {

BoxRegion *CopyOf(BoxRegion *source) {
  BoxRegion *copy = miRegionNew(nullptr, 1);
  miRegionAssign(copy, source);
  return copy;
}

bool MatchesPresentBackground(WindowRecord *window, BackingStoreWindowRecord *bs) {
  if (bs->savedBackgroundState != window->backgroundKind) return false;
  if (window->backgroundKind == BackgroundPixel) return bs->savedBackground.pixel == window->background.pixel;
  if (window->backgroundKind == BackgroundPixmap) return bs->savedBackground.pixmap == window->background.pixmap;
  return true;
}

// Keeps of a region in window coordinates what lies inside the window,
// cut by its shapes.
void ClipToInside(WindowRecord *window, BoxRegion *region) {
  RegionBox box = ClampedBox(0, 0, window->drawable.width, window->drawable.height);
  ScratchRegion inside;
  miRegionResetToBox(inside.get(), &box);
  miRegionIntersect(region, region, inside.get());
  if (BoxRegion *shape = WindowBoundingShape(window)) miRegionIntersect(region, region, shape);
  if (BoxRegion *shape = WindowClipShape(window)) miRegionIntersect(region, region, shape);
}

BoxRegion *WholeInside(WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  RegionBox box = ClampedBox(d.x, d.y, long(d.x) + d.width, long(d.y) + d.height);
  return miRegionNew(&box, 1);
}

// An exposed region (screen coordinates) is no longer saved.
void DropExposed(WindowRecord *window, BackingStoreWindowRecord *bs, const BoxRegion *region) {
  ScratchRegion exposed;
  miRegionAssign(exposed.get(), region);
  miRegionShift(exposed.get(), -window->drawable.x, -window->drawable.y);
  miRegionSubtract(&bs->savedRegion, &bs->savedRegion, exposed.get());
}

BoxRegion *RestoreContents(WindowRecord *window, BackingStoreWindowRecord *bs, BoxRegion *region) {
  const int x = window->drawable.x, y = window->drawable.y;
  ScratchRegion restored;
  miRegionAssign(restored.get(), &bs->savedRegion);
  miRegionShift(restored.get(), x, y);
  miRegionIntersect(restored.get(), restored.get(), region);
  if (!miRegionHasArea(restored.get())) return region;
  DropExposed(window, bs, region);
  miRegionSubtract(region, region, restored.get());
  BackingStoreScreenRecord *screen = miBackingStoreScreenOf(window->drawable.screen);
  screen->saveRestore->RestoreAreas(bs->backingPixmap, restored.get(), x + bs->pixmapX, y + bs->pixmapY, window);
  if (!miRegionHasArea(&bs->savedRegion))
    miBackingStoreFreePixmap(window);
  else
    miBackingStoreResizePixmap(window, 0, 0, true);
  return region;
}

BoxRegion *RestoreVirtual(WindowRecord *window, BackingStoreWindowRecord *bs, BoxRegion *region) {
  const int x = window->drawable.x, y = window->drawable.y;
  BoxRegion *result = CopyOf(&bs->savedRegion);
  miRegionShift(result, x, y);
  if (MatchesPresentBackground(window, bs)) {
    // The saved parts are only background: repainting restores them.
    miRegionSubtract(result, region, result);
  } else {
    miBackingStoreTileVirtual(window);
    miRegionUnite(result, region, result);
  }
  DropExposed(window, bs, region);
  return result;
}

}  // namespace

void miBackingStoreSaveObscured(WindowRecord *window, BoxRegion *region, int dx, int dy) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (!window->realized) {
    bs->wasViewable = window->viewable;
    if (window->backingStore != BackingStoreAlways) {
      miRegionClear(&bs->savedRegion);
      miBackingStoreFreePixmap(window);
      return;
    }
    if (bs->status == BackingStatusAllocFailed) bs->status = BackingStatusNoPixmap;
  }
  // A virtual window without a background keeps nothing.
  if (bs->status == BackingStatusVirtual && bs->savedBackgroundState == BackgroundNone) return;
  if (!miRegionHasArea(region)) return;
  ScratchRegion saved;
  miRegionAssign(saved.get(), region);
  miRegionShift(saved.get(), -window->drawable.x, -window->drawable.y);
  const RegionBox oldExtents = *miRegionBounds(&bs->savedRegion);
  miRegionUnite(&bs->savedRegion, &bs->savedRegion, saved.get());
  if (bs->status == BackingStatusVirtual) return;
  if (bs->backingPixmap)
    miBackingStoreResizePixmap(window, 0, 0, true);
  else
    miBackingStoreCreatePixmap(window, &oldExtents);
  if (!bs->backingPixmap) return;
  miRegionShift(saved.get(), -bs->pixmapX, -bs->pixmapY);
  BackingStoreScreenRecord *screen = miBackingStoreScreenOf(window->drawable.screen);
  screen->saveRestore->SaveAreas(bs->backingPixmap, saved.get(), window->drawable.x + bs->pixmapX - dx,
                                 window->drawable.y + bs->pixmapY - dy, window);
}

BoxRegion *miBackingStoreRestoreExposed(WindowRecord *window, BoxRegion *region) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  BoxRegion *result = region;
  if (bs->status == BackingStatusContents) {
    result = RestoreContents(window, bs, region);
  } else if (bs->status == BackingStatusVirtual || bs->status == BackingStatusVirtualDirty) {
    result = RestoreVirtual(window, bs, region);
  } else if (window->viewable && !bs->wasViewable && window->backingStore != BackingStoreAlways) {
    // A WhenMapped window just mapped: from now on it is served, and all
    // of it is reported.
    OwnedRegion obscured(miBackingStoreObscuredInside(window));
    miRegionAssign(&bs->savedRegion, obscured.get());
    miBackingStoreTileVirtual(window);
    result = WholeInside(window);
  } else {
    // Held nowhere, the exposed part is reported whole and no longer saved.
    DropExposed(window, bs, region);
  }
  bs->wasViewable = window->viewable;
  return result;
}

BoxRegion *miBackingStoreShift(WindowRecord *window, int dx, int dy, BoxRegion *oldClip, int oldX, int oldY) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (bs->status == BackingStatusNoPixmap || bs->status == BackingStatusAllocFailed) {
    // Nothing is held, but what later saves join must still lie inside.
    ClipToInside(window, &bs->savedRegion);
    return nullptr;
  }
  const int x = window->drawable.x, y = window->drawable.y;
  OwnedRegion owned(miBackingStoreObscuredInside(window));
  BoxRegion *newSaved = owned.get();
  if (!oldClip) {
    // Forget gravity: nothing of the old contents survives.
    miRegionAssign(&bs->savedRegion, newSaved);
    miBackingStoreResizePixmap(window, 0, 0, false);
    miBackingStoreClearArea(window, 0, 0, 0, 0, false);
    miRegionShift(newSaved, x, y);
    return owned.release();
  }
  if ((dx || dy) && bs->status != BackingStatusContents) miBackingStoreCreatePixmap(window, nullptr);
  // What was visible and moves with the contents but is now hidden.
  ScratchRegion doomed;
  miRegionAssign(doomed.get(), oldClip);
  miRegionShift(doomed.get(), dx - oldX, dy - oldY);
  miRegionIntersect(doomed.get(), doomed.get(), newSaved);
  miRegionShift(&bs->savedRegion, dx, dy);
  // Saved contents the gravity carries past the new edges are gone.
  ClipToInside(window, &bs->savedRegion);
  miRegionUnite(newSaved, newSaved, &bs->savedRegion);
  std::swap(bs->savedRegion, *newSaved);
  miBackingStoreResizePixmap(window, dx, dy, true);
  // newSaved becomes what backing store did not hold before.
  miRegionSubtract(newSaved, &bs->savedRegion, newSaved);
  if (miRegionHasArea(doomed.get())) {
    miRegionSubtract(newSaved, newSaved, doomed.get());
    miRegionShift(doomed.get(), x, y);
    window->drawable.screen->SaveObscured(window, doomed.get(), dx + x - oldX, dy + y - oldY);
  }
  if (!miRegionHasArea(newSaved)) return nullptr;
  miBackingStoreClearRegion(window, newSaved);
  miRegionShift(newSaved, x, y);
  return owned.release();
}

void miBackingStoreExposeCopy(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, BoxRegion *region,
                              int sourceX, int sourceY, int destinationX, int destinationY, uint32_t plane) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(source);
  if (!bs || !miRegionHasArea(region) || bs->status == BackingStatusNoPixmap ||
      bs->status == BackingStatusAllocFailed)
    return;
  ScratchRegion held;
  miRegionIntersect(held.get(), region, &bs->savedRegion);
  miRegionSubtract(region, region, held.get());
  if (!miRegionHasArea(held.get())) return;
  const int dx = destinationX - sourceX, dy = destinationY - sourceY;
  if (bs->status != BackingStatusContents) {
    GCRecord *scratch = BorrowScratchGC(destination->depth, destination->screen);
    if (!scratch) return;
    // The copy's function, planes and clip govern the painting too.
    CopyGCValues(gc, scratch, GCFunction | GCPlaneMask | GCSubwindowMode | GCClipXOrigin | GCClipYOrigin | GCClipMask);
    miBackingStoreFillVirtual(destination, scratch, held.get(), dx, dy, bs->savedBackgroundState, bs->savedBackground,
                              gc->planeMask);
    ReturnScratchGC(scratch);
    return;
  }
  const int n = miRegionBoxCount(held.get());
  const RegionBox *boxes = miRegionBoxArray(held.get());
  DrawableHeader *pixmap = &bs->backingPixmap->drawable;
  for (int i = 0; i < n; i++) {
    const RegionBox &b = boxes[i];
    const int w = b.x2 - b.x1, h = b.y2 - b.y1;
    OwnedRegion unwanted(plane ? gc->ops->CopyPlane(pixmap, destination, gc, b.x1 - bs->pixmapX,
                                                    b.y1 - bs->pixmapY, w, h, b.x1 + dx, b.y1 + dy, plane)
                               : gc->ops->CopyArea(pixmap, destination, gc, b.x1 - bs->pixmapX, b.y1 - bs->pixmapY,
                                                   w, h, b.x1 + dx, b.y1 + dy));
  }
}
