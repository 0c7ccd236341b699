// Painting a window's background or border through a GC, the generic path
// of the frame buffers' painting procedures: one cached GC per screen for
// windows of the root's depth, a scratch GC for the others.
#include <cstdint>

#include "allocator.h"
#include "exposures.h"
#include "gc.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

// Paints a region of a window by turning it into rectangles and filling them through a GC whose
// foreground or tile comes from the window's background or border. Windows that match the root's
// depth and bits per pixel are painted on the root with a per-screen GC kept in this array; the
// others borrow a scratch GC and are painted on the window itself. Either way the paint values are
// chosen first, then set on the GC, which is validated before the fill. The cached GCs are
// registered as resources, so freeing the resource also empties the array slot.
GCRecord *miExposureGCs[MaxScreens];
ResourceType miExposureGCResourceType = 0;
int miExposureGCCount = 0;

int miFreeExposureGC(void *value, uint32_t id) {
  auto *gc = static_cast<GCRecord *>(value);
  for (GCRecord *&cached : miExposureGCs)
    if (cached == gc) cached = nullptr;
  ReleaseGC(gc, id);
  // With the last GC gone the type returns to zero, which makes CachedGC allocate a new one on its
  // next use.
  if (--miExposureGCCount == 0) miExposureGCResourceType = 0;
  return 0;
}

namespace {

// Any other value of `what` is taken as the border.
constexpr int PaintBackgroundKind = 0;

// The values a painting GC needs, by mask bit.
struct PaintValues {
  uint32_t foreground = 0;
  unsigned fillStyle = FillSolid;
  PixmapRecord *tile = nullptr;
  int tileX = 0, tileY = 0;
};

// The screen's cached GC, made and registered on first use.
GCRecord *CachedGC(WindowRecord *window) {
  int index = window->drawable.screen->index;
  if (miExposureGCs[index]) return miExposureGCs[index];
  if (!miExposureGCResourceType && !(miExposureGCResourceType = AllocResourceType(miFreeExposureGC)))
    return nullptr;
  ErrorReport error;
  GCRecord *gc = NewGC(&window->drawable, 0, nullptr, &error);
  if (!gc) return nullptr;
  // Count and slot are set before registration because the delete procedure, which may run inside
  // AddResource, lowers the one and clears the other.
  miExposureGCCount++;
  miExposureGCs[index] = gc;
  // A failed registration runs the delete procedure, which forgets the GC.
  if (!AddResource(FakeClientID(0), miExposureGCResourceType, gc)) return nullptr;
  return gc;
}

// Changes only the values that differ, in ascending order of their bits.
void SetPaintValues(GCRecord *gc, const PaintValues &v, bool cached) {
  uint32_t mask = 0;
  // At most seven entries are used: a tiled fill sets no foreground.
  uintptr_t values[8];
  int n = 0;
  if (gc->function != GXcopy) mask |= GCFunction, values[n++] = GXcopy;
  bool tiled = v.fillStyle == FillTiled;
  if (!tiled && gc->foreground != v.foreground) mask |= GCForeground, values[n++] = v.foreground;
  if (gc->fillStyle != v.fillStyle) mask |= GCFillStyle, values[n++] = v.fillStyle;
  if (tiled) {
    // While the tile holds a pixel, its pixmap member means nothing and must not be compared.
    if (gc->tileHoldsPixel || gc->tile.pixmap != v.tile)
      mask |= GCTile, values[n++] = reinterpret_cast<uintptr_t>(v.tile);
    if (gc->patternOrigin.x != v.tileX) mask |= GCTileStipXOrigin, values[n++] = uintptr_t(v.tileX);
    if (gc->patternOrigin.y != v.tileY) mask |= GCTileStipYOrigin, values[n++] = uintptr_t(v.tileY);
  }
  // The cached GC draws on the root, so without IncludeInferiors the child windows would clip the
  // paint away.
  if (cached && gc->subwindowMode != IncludeInferiors) mask |= GCSubwindowMode, values[n++] = IncludeInferiors;
  if (gc->clipKind != ClipNone) mask |= GCClipMask, values[n++] = 0;
  if (mask) ApplyGCValueList(gc, mask, values, true);
}

// What to paint with; false when there is nothing to paint.
bool ChoosePaint(WindowRecord *window, int what, PaintValues &v) {
  if (what == PaintBackgroundKind) {
    switch (window->backgroundKind) {
      case BackgroundPixel: v.foreground = window->background.pixel; return true;
      case BackgroundPixmap: v.fillStyle = FillTiled, v.tile = window->background.pixmap; return true;
      default: return false;
    }
  }
  if (window->borderPixelSet) {
    v.foreground = window->border.pixel;
  } else {
    v.fillStyle = FillTiled;
    v.tile = window->border.pixmap;
  }
  return true;
}

// The rectangles are relative to the target's origin. The draw guarantee is switched on before
// validation and off again even when count is zero.
void Fill(WindowRecord *target, GCRecord *gc, WireRectangle *rects, int count) {
  ScreenRecord *screen = target->drawable.screen;
  bool guarantee = target->backingStoreData && screen->SetDrawGuarantee;
  if (guarantee) screen->SetDrawGuarantee(target, gc, 1);
  if (gc->serialNumber != target->drawable.serialNumber) ValidateGCForDrawable(&target->drawable, gc);
  if (count) gc->ops->PolyFillRectangle(&target->drawable, gc, count, rects);
  if (guarantee) screen->SetDrawGuarantee(target, gc, 0);
}

}  // namespace

void miWindowPaintViaGC(WindowRecord *window, BoxRegion *region, int what) {
  ScreenRecord *screen = window->drawable.screen;
  // A parent-relative background is the parent's to paint, so the same region goes up unchanged.
  if (what == PaintBackgroundKind && window->backgroundKind == BackgroundParentRelative) {
    screen->PaintBackground(window->parent, region, what);
    return;
  }
  PaintValues v;
  if (!ChoosePaint(window, what, v)) return;
  WindowRecord *backgroundWindow = window;
  // A border tile lines up with the nearest ancestor, or the window itself, whose background is
  // not parent-relative.
  if (what != PaintBackgroundKind)
    while (backgroundWindow->parent && backgroundWindow->backgroundKind == BackgroundParentRelative)
      backgroundWindow = backgroundWindow->parent;
  v.tileX = backgroundWindow->drawable.x;
  v.tileY = backgroundWindow->drawable.y;

  WindowRecord *root = RootWindows[screen->index];
  if (window->drawable.depth == root->drawable.depth && window->drawable.bitsPerPixel == root->drawable.bitsPerPixel) {
    GCRecord *gc = CachedGC(window);
    if (!gc) return;
    int count;
    WireRectangle *rects = miRegionRectangles(region, -root->drawable.x, -root->drawable.y, &count);
    if (!rects) return;
    SetPaintValues(gc, v, true);
    Fill(root, gc, rects, count);
    ServerFree(rects);
    return;
  }

  GCRecord *gc = BorrowScratchGC(window->drawable.depth, screen);
  if (!gc) return;
  bool border = what != PaintBackgroundKind;
  int count;
  // Background rectangles become window-relative: with the window at (100, 50), a box starting at
  // (110, 60) gives (10, 10). Border rectangles keep their coordinates because the window's origin
  // is moved to (0, 0) below.
  WireRectangle *rects = miRegionRectangles(region, border ? 0 : -window->drawable.x, border ? 0 : -window->drawable.y, &count);
  if (!rects) {
    ReturnScratchGC(gc);
    return;
  }
  // The border is drawn as if the window were the whole screen.
  BoxRegion savedClip = window->clipList;
  int16_t savedX = window->drawable.x, savedY = window->drawable.y;
  if (border) {
    RegionBox screenBox = {0, 0, int16_t(screen->width), int16_t(screen->height)};
    miRegionInitInPlace(&window->clipList, &screenBox, 1);
    window->drawable.x = window->drawable.y = 0;
    // A new serial number makes Fill validate the GC against the temporary clip and origin.
    window->drawable.serialNumber = NextSerialNumber();
  } else {
    // Here the tile origin is relative to the window, so its own corner is (0, 0).
    v.tileX = v.tileY = 0;
  }
  SetPaintValues(gc, v, false);
  Fill(window, gc, rects, count);
  ServerFree(rects);
  if (border) {
    // Only the temporary region is released; savedClip still holds the old one, so the release
    // must come before the copy back.
    miRegionRelease(&window->clipList);
    window->clipList = savedClip;
    window->drawable.x = savedX;
    window->drawable.y = savedY;
    // Another new number keeps a GC validated against the temporary state from passing as current.
    window->drawable.serialNumber = NextSerialNumber();
  }
  ReturnScratchGC(gc);
}

// Fills the whole drawable with the GC's background by lending that colour to the foreground. The
// GC's function, fill style and clip stay in force, and the second validation leaves it ready for
// use with its old foreground.
void miDrawableClear(DrawableHeader *drawable, GCRecord *gc) {
  uint32_t foreground = gc->foreground;
  uint32_t background = gc->background;
  ChangeGCValues(gc, GCForeground, &background);
  ValidateGCForDrawable(drawable, gc);
  WireRectangle all = {0, 0, drawable->width, drawable->height};
  gc->ops->PolyFillRectangle(drawable, gc, 1, &all);
  ChangeGCValues(gc, GCForeground, &foreground);
  ValidateGCForDrawable(drawable, gc);
}
