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

void vga256FillRegionTiled(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile) {
  const int height = tile->drawable.height;
  const uint32_t *words = static_cast<const uint32_t *>(tile->pixels);
  const Vga256Target t = vga256DestinationOf(drawable);
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    const int w = b.x2 - b.x1, o = b.x1 & 3;
    if (w <= 0 || b.y2 <= b.y1) continue;
    const bool single = o + w < 4;
    const uint32_t startMask = single ? StartPartialMasks[o] & EndPartialMasks[(b.x1 + w) & 3] : StartMasks[o];
    const uint32_t endMask = single ? 0 : EndMasks[(b.x1 + w) & 3];
    const int middle = single ? 0 : startMask ? (w + o - 4) >> 2 : w >> 2;
    const int stepped = single ? 0 : (startMask ? 1 : 0) + middle;
    uint32_t *p = SelectWord(t.base + long(b.y1) * t.stride + 4 * (b.x1 >> 2), t.banked);
    int row = ((b.y1 % height) + height) % height;
    for (int y = b.y1; y < b.y2; ++y) {
      const uint32_t tw = words[row];
      if (++row == height) row = 0;
      if (startMask) {
        *p = (*p & ~startMask) | (tw & startMask);
        if (!single) p = Step(p + 1, t.banked);
      }
      for (int k = 0; k < middle; ++k) {
        *p = tw;
        p = Step(p + 1, t.banked);
      }
      if (endMask) *p = (*p & ~endMask) | (tw & endMask);
      if (y + 1 == b.y2) break;  // no step into a bank nothing is drawn in
      p = Step(reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(p) + t.stride - 4L * stepped), t.banked);
    }
  }
}
