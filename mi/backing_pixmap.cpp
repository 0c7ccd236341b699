// A window's backing pixmap through its states: made when contents must
// really be kept, resized to the saved region's extents, freed; virtual
// contents recorded as the window's background; the saved areas cleared to
// the background; and the painting of virtual contents onto any drawable.
#include "allocator.h"
#include "backing_store.h"
#include "exposures.h"
#include "gc.h"
#include "privates.h"

namespace {

// A pixmap this wide or high could not be drawn into (drawing coordinates
// are 16-bit signed), so backing store never asks for one.
constexpr int MaxBackingSide = 32767;

// The background a window shows: its own, or the nearest ancestor's for a
// parent-relative one, with the tile origin in window coordinates.
struct Background {
  unsigned kind;
  WindowPaint value;
  int originX, originY;
};

// Walks up while the background is parent-relative, taking off each origin on the way. For a
// window at (10, 5) in a parent that has its own tile, the tile origin comes out as (-10, -5), the
// parent's corner seen from the window. The walk stops at a window without a parent, so a
// parent-relative kind can still come back, and ClearBox then paints nothing.
Background EffectiveBackground(WindowRecord *window) {
  int x = 0, y = 0;
  while (window->backgroundKind == BackgroundParentRelative && window->parent) {
    x -= window->origin.x;
    y -= window->origin.y;
    window = window->parent;
  }
  return {window->backgroundKind, window->background, x, y};
}

// Compares only the member of the value that the kind makes meaningful. Tiles are equal when they
// are the same pixmap, whatever their contents; the other kinds carry no value and match on kind
// alone.
bool SamePaint(unsigned kindA, WindowPaint a, unsigned kindB, WindowPaint b) {
  if (kindA != kindB) return false;
  if (kindA == BackgroundPixel) return a.pixel == b.pixel;
  if (kindA == BackgroundPixmap) return a.pixmap == b.pixmap;
  return true;
}

// Gives back the reference RecordBackground took. The state is reset to BackgroundNone, so a
// second call frees nothing.
void ReleaseRecordedBackground(ScreenRecord *screen, BackingStoreWindowRecord *bs) {
  if (bs->savedBackgroundState == BackgroundPixmap) screen->FreePixmap(bs->savedBackground.pixmap);
  bs->savedBackgroundState = BackgroundNone;
  bs->savedBackground.pixmap = nullptr;
}

// Overwrites the old record without releasing it, so callers run ReleaseRecordedBackground first.
// The added reference keeps the tile alive should the window change its own background later.
void RecordBackground(BackingStoreWindowRecord *bs, unsigned kind, WindowPaint value) {
  bs->savedBackgroundState = uint8_t(kind);
  bs->savedBackground = value;
  if (kind == BackgroundPixmap) value.pixmap->refCount += 1;
}

// The whole window as a box in window coordinates.
bool CoversWindow(const RegionBox &box, WindowRecord *window) {
  // Far edges are exclusive: for a window 100 wide and 50 high, x2 of 100 and y2 of 50 are just
  // enough.
  return box.x1 <= 0 && box.y1 <= 0 && box.x2 >= window->drawable.width && box.y2 >= window->drawable.height;
}

// Paints region (window coordinates) in the backing pixmap with a
// background; nothing without a scratch GC or memory for the rectangles.
void PaintBackingBoxes(WindowRecord *window, BackingStoreWindowRecord *bs, BoxRegion *region, const Background &bg) {
  ScreenRecord *screen = window->drawable.screen;
  GCRecord *gc = BorrowScratchGC(window->drawable.depth, screen);
  if (!gc) return;
  if (bg.kind == BackgroundPixel) {
    // The values must stand in the order of their mask bits, lowest first, here and in the tiled
    // case.
    const uintptr_t values[] = {bg.value.pixel, FillSolid};
    ApplyGCValueList(gc, GCForeground | GCFillStyle, values, true);
  } else {
    // The tile origin moves from window to pixmap coordinates so that the pattern joins up with
    // the window's: origin -10 with pixmapX 30 gives -40.
    const uintptr_t values[] = {FillTiled, reinterpret_cast<uintptr_t>(bg.value.pixmap),
                                uintptr_t(bg.originX - bs->pixmapX), uintptr_t(bg.originY - bs->pixmapY)};
    ApplyGCValueList(gc, GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, values, true);
  }
  DrawableHeader *pixmap = &bs->backingPixmap->drawable;
  ValidateGCForDrawable(pixmap, gc);
  int count = 0;
  // With pixmapX 100, a box at window x 120 is filled at pixmap x 20. The rectangles belong to
  // this function and are freed even when there are none to draw.
  if (WireRectangle *rects = miRegionRectangles(region, -bs->pixmapX, -bs->pixmapY, &count)) {
    if (count) gc->ops->PolyFillRectangle(pixmap, gc, count, rects);
    ServerFree(rects);
  }
  ReturnScratchGC(gc);
}

// Clears box (window coordinates) of the saved area to the background;
// whole-window clears may drop the pixmap and record the background anew.
OwnedRegion ClearBox(WindowRecord *window, BackingStoreWindowRecord *bs, RegionBox box, bool generate,
                     bool wholeWindowRules) {
  // Only the part of the box inside the saved region counts. The result is null when that part is
  // empty or when the caller wants no exposures.
  OwnedRegion owned = NewOwnedRegion(&box);
  BoxRegion *region = owned.get();
  miRegionIntersect(region, region, &bs->savedRegion);
  if (!miRegionHasArea(region)) return nullptr;
  if (wholeWindowRules && CoversWindow(box, window)) {
    // A root's whole saved area is only its background again: keep no
    // pixmap for it.
    if (!window->parent) miBackingStoreFreePixmap(window);
    // A root has just gone back to BackingStatusNoPixmap and so becomes virtual here, while
    // another window with real contents keeps its pixmap and is painted below.
    if (bs->status != BackingStatusContents) miBackingStoreTileVirtual(window);
  }
  Background bg = EffectiveBackground(window);
  bool paintable = bg.kind == BackgroundPixel || bg.kind == BackgroundPixmap;
  // Virtual contents that already equal the background need no painting; real contents always do,
  // since anything may have been drawn there.
  if (paintable && (bs->status == BackingStatusContents ||
                    !SamePaint(bg.kind, bg.value, bs->savedBackgroundState, bs->savedBackground))) {
    // The new pixmap is first filled with the recorded background over the whole saved extents,
    // and then this region is painted over it. Creation can fail, hence the second test of the
    // pointer.
    if (!bs->backingPixmap) miBackingStoreCreatePixmap(window, nullptr);
    if (bs->backingPixmap) PaintBackingBoxes(window, bs, region, bg);
  }
  if (!generate) return nullptr;
  miRegionShift(region, window->drawable.x, window->drawable.y);
  return owned;
}

}  // namespace

// Makes the saved contents stand for the window's current background without needing a pixmap. An
// existing BackingStatusVirtualDirty is kept, which miBackingStoreAttachWindow relies on when it
// sets that status just before the call.
void miBackingStoreTileVirtual(WindowRecord *window) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  ReleaseRecordedBackground(window->drawable.screen, bs);
  RecordBackground(bs, window->backgroundKind, window->background);
  if (bs->status != BackingStatusVirtualDirty) bs->status = BackingStatusVirtual;
  // A parent-relative background cannot be kept virtually.
  if (bs->savedBackgroundState == BackgroundParentRelative) miBackingStoreCreatePixmap(window, nullptr);
}

// A null box means the whole extents of the saved region. A failed allocation is remembered in the
// status, so later calls return at once until miBackingStoreFreePixmap resets it.
void miBackingStoreCreatePixmap(WindowRecord *window, const RegionBox *box) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (bs->status == BackingStatusAllocFailed) return;
  bool isVirtual = bs->status == BackingStatusVirtual || bs->status == BackingStatusVirtualDirty;
  const RegionBox extents = *miRegionBounds(&bs->savedRegion);
  if (!bs->backingPixmap) {
    ScreenRecord *screen = window->drawable.screen;
    int width = extents.x2 - extents.x1, height = extents.y2 - extents.y1;
    // The pixmap's corner lies at this window point. Saved extents from x 200 to 300 give a pixmap
    // 100 wide with pixmapX 200, and window x 250 is then pixmap x 50.
    bs->pixmapX = extents.x1;
    bs->pixmapY = extents.y1;
    if (width <= MaxBackingSide && height <= MaxBackingSide)
      bs->backingPixmap = screen->CreatePixmap(screen, width, height, window->drawable.depth);
    if (!bs->backingPixmap) {
      bs->status = BackingStatusAllocFailed;
      return;
    }
  }
  // Must be set before ClearBox runs: with a virtual status, ClearBox would find the recorded
  // background equal to the one it is to paint and leave the new pixmap unfilled.
  bs->status = BackingStatusContents;
  // The virtual contents were the recorded background: the new pixmap is
  // filled with that, and what was never held is reported.
  unsigned ownKind = window->backgroundKind;
  WindowPaint own = window->background;
  if (isVirtual) {
    // ClearBox reads the background from the window, so the recorded one is put there for the
    // call. This is a plain copy without reference counting, and the window's own values must be
    // put back afterwards.
    window->backgroundKind = bs->savedBackgroundState;
    window->background = bs->savedBackground;
  }
  const RegionBox fill = box ? *box : extents;
  if (fill.y2 > fill.y1) {
    if (OwnedRegion exposed = ClearBox(window, bs, fill, !isVirtual, false))
      miSendExposeEvents(window, exposed.get(), window->drawable.x, window->drawable.y);
  }
  if (isVirtual) {
    window->backgroundKind = ownKind;
    window->background = own;
    // The recorded tile is released only now, because the fill above still drew with it.
    ReleaseRecordedBackground(window->drawable.screen, bs);
  }
}

// The saved region is left as it is; a caller that wants it empty clears it itself.
void miBackingStoreFreePixmap(WindowRecord *window) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  ScreenRecord *screen = window->drawable.screen;
  if (bs->backingPixmap) screen->FreePixmap(bs->backingPixmap);
  bs->backingPixmap = nullptr;
  bs->pixmapX = bs->pixmapY = 0;
  ReleaseRecordedBackground(screen, bs);
  bs->status = BackingStatusNoPixmap;
  // GCs validated for the window must recompute their backing clip.
  window->drawable.serialNumber = NextSerialNumber();
}

// The saved region must already have its new shape, while pixmapX and pixmapY still describe the
// old pixmap. dx and dy say how far the contents move in the window; without saveBits the old
// contents are given up.
void miBackingStoreResizePixmap(WindowRecord *window, int dx, int dy, bool saveBits) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  PixmapRecord *old = bs->backingPixmap;
  if (!old) return;
  ScreenRecord *screen = window->drawable.screen;
  const RegionBox extents = *miRegionBounds(&bs->savedRegion);
  const int width = extents.x2 - extents.x1, height = extents.y2 - extents.y1;
  PixmapRecord *fresh = old;
  // A pixmap of the right size is kept, and its contents are at most shifted within it.
  if (width != old->drawable.width || height != old->drawable.height) {
    fresh = nullptr;
    if (!saveBits) {
      bs->status = BackingStatusNoPixmap;
    } else {
      if (width <= MaxBackingSide && height <= MaxBackingSide)
        fresh = screen->CreatePixmap(screen, width, height, window->drawable.depth);
      if (!fresh) bs->status = BackingStatusAllocFailed;
    }
  }
  if (!fresh) {
    bs->pixmapX = bs->pixmapY = 0;
  } else {
    const int oldX = bs->pixmapX, oldY = bs->pixmapY;
    bs->pixmapX = extents.x1;
    bs->pixmapY = extents.y1;
    // If the old corner was at x 100, the new one is at 80 and dx is 0, the offset is 20: what was
    // in column 0 still belongs to window x 100.
    const int offsetX = oldX - bs->pixmapX + dx, offsetY = oldY - bs->pixmapY + dy;
    if (saveBits && (fresh != old || offsetX || offsetY)) {
      if (GCRecord *gc = BorrowScratchGC(fresh->drawable.depth, screen)) {
        ValidateGCForDrawable(&fresh->drawable, gc);
        OwnedRegion unwanted(gc->ops->CopyArea(&old->drawable, &fresh->drawable, gc, 0, 0, old->drawable.width,
                                               old->drawable.height, offsetX, offsetY));
        ReturnScratchGC(gc);
      }
    }
  }
  // Needed even when the pixmap stays, since GCs validated earlier work with the old pixmap
  // position.
  window->drawable.serialNumber = NextSerialNumber();
  if (fresh != old) {
    // The old pixmap is the source of the copy above, so it is freed only afterwards. After a
    // failed allocation the window is left without one.
    screen->FreePixmap(old);
    bs->backingPixmap = fresh;
  }
}

BoxRegion *miBackingStoreClearArea(WindowRecord *window, int x, int y, int width, int height, bool generate) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (!bs || bs->status == BackingStatusNoPixmap || bs->status == BackingStatusAllocFailed) return nullptr;
  // A width or height of 0 reaches to the window's edge: x 30 and width 0 in a window 100 wide
  // clears 30 to 100.
  const long x2 = width ? long(x) + width : long(window->drawable.width);
  const long y2 = height ? long(y) + height : long(window->drawable.height);
  return ClearBox(window, bs, ClampedBox(x, y, x2, y2), generate, true).release();
}

void miBackingStoreClearRegion(WindowRecord *window, BoxRegion *region) {
  // A region without area must stop here, because a zero width or height passed on would mean up
  // to the window's edge.
  if (!miRegionHasArea(region)) return;
  const int n = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; i++) {
    const RegionBox b = boxes[i];
    miBackingStoreClearArea(window, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1, false);
  }
}

// x and y serve twice: they shift the region into the drawable's coordinates and are the tile
// origin there.
void miBackingStoreFillVirtual(DrawableHeader *drawable, GCRecord *gc, BoxRegion *region, int x, int y,
                               unsigned kind, WindowPaint value, uint32_t planeMask) {
  if (kind != BackgroundPixel && kind != BackgroundPixmap) return;
  uint32_t mask = GCPlaneMask;
  uintptr_t values[6];
  int n = 0;
  // Values are appended in ascending order of their mask bits, and only for attributes that
  // differ. A tiled fill can use five entries.
  values[n++] = planeMask;
  if (kind == BackgroundPixel) {
    if (gc->foreground != value.pixel) mask |= GCForeground, values[n++] = value.pixel;
    if (gc->fillStyle != FillSolid) mask |= GCFillStyle, values[n++] = FillSolid;
  } else {
    if (gc->fillStyle != FillTiled) mask |= GCFillStyle, values[n++] = FillTiled;
    // While the tile holds a pixel value its pixmap member means nothing, so that is tested before
    // the pointers are compared.
    if (gc->tileHoldsPixel || gc->tile.pixmap != value.pixmap)
      mask |= GCTile, values[n++] = reinterpret_cast<uintptr_t>(value.pixmap);
    if (gc->patternOrigin.x != x) mask |= GCTileStipXOrigin, values[n++] = uintptr_t(x);
    if (gc->patternOrigin.y != y) mask |= GCTileStipYOrigin, values[n++] = uintptr_t(y);
  }
  ApplyGCValueList(gc, mask, values, true);
  WindowRecord *window = miBackingStoreWindowOf(drawable) ? reinterpret_cast<WindowRecord *>(drawable) : nullptr;
  ScreenRecord *screen = drawable->screen;
  if (window && screen->SetDrawGuarantee) screen->SetDrawGuarantee(window, gc, DrawGuaranteeHandled);
  if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
  int count = 0;
  if (WireRectangle *rects = miRegionRectangles(region, x, y, &count)) {
    if (count) gc->ops->PolyFillRectangle(drawable, gc, count, rects);
    ServerFree(rects);
  }
  // Taken back even when no rectangles could be made, so that the guarantee covers this fill
  // alone.
  if (window && screen->SetDrawGuarantee) screen->SetDrawGuarantee(window, gc, DrawGuaranteeNone);
}
