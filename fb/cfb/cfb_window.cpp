// Window procedures of the colour frame buffer: the window private with its
// pre-rotated background and border tiles, kept aligned as windows move,
// painting of backgrounds and borders, and copying contents after a move.
#include <cstring>

#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

using namespace cfb_rows;

namespace {

// Window attribute changes prepare rotated copies of narrow background and border tiles, and
// painting then needs just one word per row of them. The fastBackground and fastBorder flags say
// whether such a copy is in use; without it, painting goes through cfbTileBoxesCopy with the
// original pixmap. Both copies share one recorded origin, oldRotationX and oldRotationY, so
// whatever rotates one has to keep the other in step. cfbWindowMoved rotates the copies by the
// distance moved, and cfbCopyWindowBits carries the old contents along.
bool NarrowPattern(PixmapRecord *p) {
  int bits = p->drawable.width * p->drawable.bitsPerPixel;
  // A row qualifies when its bits divide a 32-bit word evenly, so that repeating it fills the
  // word: at 8 bits per pixel a width of 4 gives 32 and passes, a width of 3 gives 24 and fails.
  return bits > 0 && bits <= 32 && (bits & (bits - 1)) == 0;
}

// The window whose origin a border tile follows: the window itself, or its
// nearest ancestor whose background is not ParentRelative.
WindowRecord *TileOriginWindow(WindowRecord *window) {
  while (window->backgroundKind == BackgroundParentRelative && window->parent) window = window->parent;
  // The walk also ends at a window without a parent, even if that one is ParentRelative.
  return window;
}

template <int PSZ>
void RotateBy(PixmapRecord *pixmap, int dx, int dy) {
  cfbXRotatePixmap<PSZ>(pixmap, dx);
  cfbYRotatePixmap<PSZ>(pixmap, dy);
}

template <int PSZ>
void RealignBorder(WindowRecord *to, cfbWindowPrivate *priv) {
  // The copy is turned by the difference from the recorded origin, not from scratch: recorded x 10
  // and new x 13 rotate it by 3. The origin must be updated right after, or the next change would
  // apply the same shift again.
  RotateBy<PSZ>(priv->rotatedBorder, to->drawable.x - priv->oldRotationX, to->drawable.y - priv->oldRotationY);
  priv->oldRotationX = to->drawable.x;
  priv->oldRotationY = to->drawable.y;
}

template <int PSZ>
void BackgroundPixmapChanged(WindowRecord *window, cfbWindowPrivate *priv) {
  if (window->backgroundKind == BackgroundNone) {
    priv->fastBackground = 0;
  } else if (window->backgroundKind == BackgroundParentRelative) {
    priv->fastBackground = 0;
    // A ParentRelative window's border tile follows an ancestor's origin, so an existing rotated
    // border moves from the window's own origin to that one.
    if (priv->rotatedBorder && window->parent) RealignBorder<PSZ>(TileOriginWindow(window->parent), priv);
  } else if (window->backgroundKind == BackgroundPixmap && NarrowPattern(window->background.pixmap)) {
    cfbDuplicateRotated<PSZ>(window->background.pixmap, &priv->rotatedBackground, window->drawable.x,
                             window->drawable.y);
    // Without a rotated copy the flag stays clear and painting uses the original tile.
    priv->fastBackground = priv->rotatedBackground != nullptr;
    if (priv->fastBackground) {
      priv->oldRotationX = window->drawable.x;
      priv->oldRotationY = window->drawable.y;
    }
  } else {
    priv->fastBackground = 0;
  }
}

template <int PSZ>
void BorderPixmapChanged(WindowRecord *window, cfbWindowPrivate *priv) {
  // Cleared first, so that each early return below leaves the border on the general tile path.
  priv->fastBorder = 0;
  if (window->borderPixelSet || !NarrowPattern(window->border.pixmap)) return;
  WindowRecord *w = TileOriginWindow(window);
  cfbDuplicateRotated<PSZ>(window->border.pixmap, &priv->rotatedBorder, w->drawable.x, w->drawable.y);
  if (!priv->rotatedBorder) return;
  priv->fastBorder = 1;
  priv->oldRotationX = w->drawable.x;
  priv->oldRotationY = w->drawable.y;
}

}  // namespace

template <int PSZ>
bool cfbCreateWindow(WindowRecord *window) {
  // Zeroing gives null tile pointers and clear fast flags, the state the other procedures test
  // for.
  std::memset(cfbWindowPrivateOf(window), 0, sizeof(cfbWindowPrivate));
  return true;
}

template <int PSZ>
bool cfbDestroyWindow(WindowRecord *window) {
  cfbWindowPrivate *priv = cfbWindowPrivateOf(window);
  ScreenRecord *screen = window->drawable.screen;
  if (priv->rotatedBorder) screen->FreePixmap(priv->rotatedBorder);
  if (priv->rotatedBackground) screen->FreePixmap(priv->rotatedBackground);
  priv->rotatedBorder = priv->rotatedBackground = nullptr;
  return true;
}

template <int PSZ>
bool cfbMapWindow(WindowRecord *) {
  return true;
}
template <int PSZ>
bool cfbUnmapWindow(WindowRecord *) {
  return true;
}

template <int PSZ>
bool cfbWindowMoved(WindowRecord *window, int, int) {
  // Both tiles are rotated by the distance from the same recorded origin, which is why it is
  // updated only after both are done. When both are fast the window has a pixmap background, so
  // TileOriginWindow returns the window itself and the two origins agree.
  cfbWindowPrivate *priv = cfbWindowPrivateOf(window);
  WindowRecord *aligned = nullptr;
  if (window->backgroundKind == BackgroundPixmap && priv->fastBackground) {
    RotateBy<PSZ>(priv->rotatedBackground, window->drawable.x - priv->oldRotationX,
                  window->drawable.y - priv->oldRotationY);
    aligned = window;
  }
  if (!window->borderPixelSet && priv->fastBorder) {
    WindowRecord *w = TileOriginWindow(window);
    RotateBy<PSZ>(priv->rotatedBorder, w->drawable.x - priv->oldRotationX, w->drawable.y - priv->oldRotationY);
    aligned = w;
  }
  if (aligned) {
    priv->oldRotationX = aligned->drawable.x;
    priv->oldRotationY = aligned->drawable.y;
  }
  return true;
}

template <int PSZ>
bool cfbChangeWindowAttributes(WindowRecord *window, uint32_t mask) {
  cfbWindowPrivate *priv = cfbWindowPrivateOf(window);
  // A background that is no longer ParentRelative makes the border follow the window itself. This
  // has to come before BackgroundPixmapChanged, which may overwrite the recorded origin that the
  // border's rotation is measured from.
  if ((mask & (CWBackPixmap | CWBackPixel)) && window->backgroundKind != BackgroundParentRelative &&
      priv->fastBorder &&
      (priv->oldRotationX != window->drawable.x || priv->oldRotationY != window->drawable.y))
    RealignBorder<PSZ>(window, priv);
  if (mask & CWBackPixmap) BackgroundPixmapChanged<PSZ>(window, priv);
  // Handled after the pixmap, so a mask with both bits ends with the fast tile off.
  if (mask & CWBackPixel) priv->fastBackground = 0;
  if (mask & CWBorderPixmap) BorderPixmapChanged<PSZ>(window, priv);
  if (mask & CWBorderPixel) priv->fastBorder = 0;
  return true;
}

template <int PSZ>
void cfbPaintBoxesPixel(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t pixel) {
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  // The pixel is repeated across the word, so the same value serves wherever a run starts; the
  // mask keeps neighbouring pixels unchanged.
  uint32_t v = cfbPixelWord<PSZ>::Replicate(pixel);
  for (int i = 0; i < count; ++i)
    for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
      ForRun<PSZ>(RowOf<PSZ>(t, y), boxes[i].x1, boxes[i].x2 - boxes[i].x1,
                  [&](uint32_t *d, uint32_t m, int) { *d = (*d & ~m) | (v & m); });
}

template <int PSZ>
void cfbPaintBoxesWordTile(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile) {
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  const auto *words = static_cast<const uint32_t *>(tile->pixels);
  const int h = tile->drawable.height, step = tile->stride >> 2;
  if (h == 0) return;
  for (int i = 0; i < count; ++i) {
    // The tile was already rotated to the window's origin, so its row depends on the screen row
    // alone: with h = 8 and y1 = 13 the rows run 5, 6, 7, 0.
    int r = Modulo(boxes[i].y1, h);
    for (int y = boxes[i].y1; y < boxes[i].y2; ++y, r = r + 1 == h ? 0 : r + 1) {
      // One word serves the whole run, which requires the first word of each tile row to hold the
      // complete repeated pattern.
      uint32_t v = words[long(r) * step];
      ForRun<PSZ>(RowOf<PSZ>(t, y), boxes[i].x1, boxes[i].x2 - boxes[i].x1,
                  [&](uint32_t *d, uint32_t m, int) { *d = (*d & ~m) | (v & m); });
    }
  }
}

template <int PSZ>
void cfbPaintWindowArea(WindowRecord *window, BoxRegion *region, int what) {
  cfbWindowPrivate *priv = cfbWindowPrivateOf(window);
  const int n = miRegionIsEmpty(region) ? 0 : miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  DrawableHeader *d = &window->drawable;
  if (what == 0) {
    switch (window->backgroundKind) {
      case BackgroundNone:
        return;
      case BackgroundParentRelative: {
        WindowRecord *w = TileOriginWindow(window);
        // Painting through the ancestor aligns the tile to its origin. When the walk ends at the
        // window itself there is no ancestor to paint from, and the test also stops endless
        // recursion.
        if (w != window) w->drawable.screen->PaintBackground(w, region, what);
        return;
      }
      case BackgroundPixel:
        return cfbPaintBoxesPixel<PSZ>(d, n, boxes, window->background.pixel);
      default:
        if (priv->fastBackground) return cfbPaintBoxesWordTile<PSZ>(d, n, boxes, priv->rotatedBackground);
        return cfbTileBoxesCopy<PSZ>(d, n, boxes, window->background.pixmap, d->x, d->y);
    }
  }
  if (what != 1) return;
  if (window->borderPixelSet) return cfbPaintBoxesPixel<PSZ>(d, n, boxes, window->border.pixel);
  if (priv->fastBorder) return cfbPaintBoxesWordTile<PSZ>(d, n, boxes, priv->rotatedBorder);
  // The general path aligns the border tile to the same window that the rotated copy follows.
  WindowRecord *w = TileOriginWindow(window);
  cfbTileBoxesCopy<PSZ>(d, n, boxes, window->border.pixmap, w->drawable.x, w->drawable.y);
}

template <int PSZ>
void cfbCopyWindowBits(WindowRecord *window, WirePoint oldOrigin, BoxRegion *oldRegion) {
  // The offset leads from new to old position: a window moved from x = 100 to 130 has dx = -30, so
  // the region shifts by +30 and a destination box at 130 reads from 100. The caller's region is
  // shifted in place and stays shifted.
  int dx = oldOrigin.x - window->drawable.x, dy = oldOrigin.y - window->drawable.y;
  miRegionShift(oldRegion, -dx, -dy);
  BoxRegion destination;
  miRegionInitInPlace(&destination, nullptr, 0);
  miRegionIntersect(&destination, &window->borderClip, oldRegion);
  if (!miRegionIsEmpty(&destination)) {
    int n = miRegionBoxCount(&destination);
    auto *points = static_cast<WirePoint *>(ServerAlloc(long(n) * long(sizeof(WirePoint))));
    // If the allocation fails the copy is skipped, but the destination region is still released
    // below.
    if (points) {
      const RegionBox *boxes = miRegionBoxArray(&destination);
      for (int i = 0; i < n; ++i)
        points[i] = {static_cast<int16_t>(boxes[i].x1 + dx), static_cast<int16_t>(boxes[i].y1 + dy)};
      // The boxes are in screen coordinates, so the copy runs from the root window to itself.
      DrawableHeader *root = &RootWindows[window->drawable.screen->index]->drawable;
      cfbBlitCopy<PSZ>(root, root, GXcopy, &destination, points, 0xFFFFFFFFu);
      ServerFree(points);
    }
  }
  miRegionRelease(&destination);
}

#define CFB_INSTANTIATE(PSZ)                                                                              \
  template bool cfbCreateWindow<PSZ>(WindowRecord *);                                                     \
  template bool cfbDestroyWindow<PSZ>(WindowRecord *);                                                    \
  template bool cfbMapWindow<PSZ>(WindowRecord *);                                                        \
  template bool cfbUnmapWindow<PSZ>(WindowRecord *);                                                      \
  template bool cfbWindowMoved<PSZ>(WindowRecord *, int, int);                                            \
  template bool cfbChangeWindowAttributes<PSZ>(WindowRecord *, uint32_t);                                 \
  template void cfbPaintBoxesPixel<PSZ>(DrawableHeader *, int, const RegionBox *, uint32_t);              \
  template void cfbPaintBoxesWordTile<PSZ>(DrawableHeader *, int, const RegionBox *, PixmapRecord *);     \
  template void cfbPaintWindowArea<PSZ>(WindowRecord *, BoxRegion *, int);                                \
  template void cfbCopyWindowBits<PSZ>(WindowRecord *, WirePoint, BoxRegion *);
// The templates are defined in this source file, so each pixel size used elsewhere needs its
// instantiation here.
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
