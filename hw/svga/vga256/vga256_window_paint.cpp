// Painting window backgrounds and borders on the banked screen: a pixel
// through the box filler, a tile rotated to one word per row through the
// region tiler, any other tile through the copy tiler, and a parent-relative
// background through the nearest ancestor that has its own.
#include "privates.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_target.h"
#include "window.h"

namespace {

using namespace vga256;

constexpr int PaintBackground = 0, PaintBorder = 1;

// The nearest window, starting at this one, whose background is its own.
WindowRecord *BackgroundOwner(WindowRecord *window) {
  while (window->backgroundKind == BackgroundParentRelative && window->parent) window = window->parent;
  return window;
}

void PaintBackgroundArea(WindowRecord *window, int count, const RegionBox *boxes, BoxRegion *region) {
  DrawableHeader *d = &window->drawable;
  switch (window->backgroundKind) {
    case BackgroundNone: return;
    case BackgroundParentRelative: {
      WindowRecord *owner = BackgroundOwner(window);
      if (owner == window) return;
      owner->drawable.screen->PaintBackground(owner, region, PaintBackground);
      return;
    }
    case BackgroundPixel:
      Vga256LowLevelProcs.fillBoxesRop(d, count, boxes, window->background.pixel, 0, Vga256FillCopy);
      return;
    default: {
      cfbWindowPrivate *priv = cfbWindowPrivateOf(window);
      if (priv->fastBackground)
        vga256FillRegionTiled(d, count, boxes, priv->rotatedBackground);
      else
        vga256TileBoxesCopy(d, count, boxes, window->background.pixmap, d->x, d->y);
    }
  }
}

void PaintBorderArea(WindowRecord *window, int count, const RegionBox *boxes) {
  DrawableHeader *d = &window->drawable;
  if (window->borderPixelSet) {
    Vga256LowLevelProcs.fillBoxesRop(d, count, boxes, window->border.pixel, 0, Vga256FillCopy);
    return;
  }
  cfbWindowPrivate *priv = cfbWindowPrivateOf(window);
  if (priv->fastBorder) {
    vga256FillRegionTiled(d, count, boxes, priv->rotatedBorder);
    return;
  }
  WindowRecord *owner = BackgroundOwner(window);
  vga256TileBoxesCopy(d, count, boxes, window->border.pixmap, owner->drawable.x, owner->drawable.y);
}

}  // namespace

void vga256PaintWindowArea(WindowRecord *window, BoxRegion *region, int what) {
  if (miRegionIsEmpty(region)) return;
  const int count = miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  if (what == PaintBackground)
    PaintBackgroundArea(window, count, boxes, region);
  else if (what == PaintBorder)
    PaintBorderArea(window, count, boxes);
}
