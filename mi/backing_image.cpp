// Reading images and spans of windows that are partly hidden: the screen's
// pixels of the box, with what backing store holds for the hidden parts of
// the window and its inferiors laid over them, bottom window first, are
// assembled in a pixmap that the frame buffer then reads.  Every pixel of
// that pixmap is written (off-screen parts stay cleared), so no read hands
// out memory nobody wrote, and callers' span points are never moved.
#include <algorithm>

#include "allocator.h"
#include "backing_store.h"
#include "gc.h"
#include "privates.h"

namespace {

constexpr int MaxImageSide = 32767;

// Calls the screen's procedure below backing store with the slot unwrapped.
void WrappedGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                     uint32_t planeMask, uint8_t *buffer) {
  ScreenRecord *screen = drawable->screen;
  screen->GetImage = miBackingStoreScreenOf(screen)->GetImage;
  screen->GetImage(drawable, x, y, width, height, format, planeMask, buffer);
  screen->GetImage = miBackingStoreGetImage;
}

void WrappedGetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                     uint8_t *buffer) {
  ScreenRecord *screen = drawable->screen;
  screen->GetSpans = miBackingStoreScreenOf(screen)->GetSpans;
  screen->GetSpans(drawable, maxWidth, points, widths, count, buffer);
  screen->GetSpans = miBackingStoreGetSpans;
}

// The first window or ancestor whose background is not parent-relative: a
// border tile is aligned with it.
WindowRecord *TileWindow(WindowRecord *window) {
  while (window->parent && window->backgroundKind == BackgroundParentRelative) window = window->parent;
  return window;
}

// A screen box being assembled into a pixmap of its size.
class AssembledImage {
 public:
  AssembledImage(WindowRecord *top, const RegionBox &box) : top_(top), box_(box) {}
  ~AssembledImage() {
    if (gc_) ReturnScratchGC(gc_);
    if (pixmap_) top_->drawable.screen->FreePixmap(pixmap_);
  }
  AssembledImage(const AssembledImage &) = delete;
  AssembledImage &operator=(const AssembledImage &) = delete;

  // Lays what backing store holds of window, within part (screen
  // coordinates, the hidden area the window may show in); false when the
  // pixmap or GC cannot be had.
  bool Lay(WindowRecord *window, BoxRegion *part);
  PixmapRecord *pixmap() const { return pixmap_; }

 private:
  bool Start();
  void LayInside(WindowRecord *window, BackingStoreWindowRecord *bs, BoxRegion *inside);
  void LayBorder(WindowRecord *window, BoxRegion *border);

  WindowRecord *top_;
  RegionBox box_;
  PixmapRecord *pixmap_ = nullptr;
  GCRecord *gc_ = nullptr;
};

bool AssembledImage::Start() {
  ScreenRecord *screen = top_->drawable.screen;
  const int depth = top_->drawable.depth;
  pixmap_ = screen->CreatePixmap(screen, box_.x2 - box_.x1, box_.y2 - box_.y1, depth);
  gc_ = BorrowScratchGC(depth, screen);
  if (!pixmap_ || !gc_) return false;
  const uintptr_t values[] = {IncludeInferiors};
  ApplyGCValueList(gc_, GCSubwindowMode, values, true);
  ValidateGCForDrawable(&pixmap_->drawable, gc_);
  // Everything the screen shows of the box, inferiors and border included.
  WindowRecord *root = RootWindows[screen->index];
  OwnedRegion unwanted(gc_->ops->CopyArea(&root->drawable, &pixmap_->drawable, gc_, box_.x1 - root->drawable.x,
                                          box_.y1 - root->drawable.y, box_.x2 - box_.x1, box_.y2 - box_.y1, 0, 0));
  return true;
}

void AssembledImage::LayInside(WindowRecord *window, BackingStoreWindowRecord *bs, BoxRegion *inside) {
  const int wx = window->drawable.x, wy = window->drawable.y;
  if (bs->status == BackingStatusContents) {
    const int n = miRegionBoxCount(inside);
    const RegionBox *boxes = miRegionBoxArray(inside);
    for (int i = 0; i < n; i++) {
      const RegionBox &b = boxes[i];
      OwnedRegion unwanted(gc_->ops->CopyArea(&bs->backingPixmap->drawable, &pixmap_->drawable, gc_,
                                              b.x1 - bs->pixmapX, b.y1 - bs->pixmapY, b.x2 - b.x1, b.y2 - b.y1,
                                              b.x1 + wx - box_.x1, b.y1 + wy - box_.y1));
    }
  } else if (bs->status == BackingStatusVirtual || bs->status == BackingStatusVirtualDirty) {
    miBackingStoreFillVirtual(&pixmap_->drawable, gc_, inside, wx - box_.x1, wy - box_.y1, bs->savedBackgroundState,
                              bs->savedBackground, ~0u);
  }
}

void AssembledImage::LayBorder(WindowRecord *window, BoxRegion *border) {
  WindowRecord *tiled = TileWindow(window);
  const int tx = tiled->drawable.x, ty = tiled->drawable.y;
  miRegionShift(border, -tx, -ty);
  miBackingStoreFillVirtual(&pixmap_->drawable, gc_, border, tx - box_.x1, ty - box_.y1,
                            window->borderPixelSet ? BackgroundPixel : BackgroundPixmap, window->border, ~0u);
}

bool AssembledImage::Lay(WindowRecord *window, BoxRegion *part) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(window);
  if (!bs || window->drawable.depth != top_->drawable.depth) return true;
  const int wx = window->drawable.x, wy = window->drawable.y;
  // The window's whole inside, off the screen or outside its parent too:
  // what it holds there is its own.
  OwnedRegion whole(MakeWindowShapeRegion(window));
  ScratchRegion inside, border;
  miRegionIntersect(inside.get(), part, whole.get());
  miRegionShift(inside.get(), -wx, -wy);
  miRegionIntersect(inside.get(), inside.get(), &bs->savedRegion);
  miRegionSubtract(border.get(), &window->borderRegion, &window->insideRegion);
  miRegionIntersect(border.get(), border.get(), part);
  if (!miRegionHasArea(inside.get()) && !miRegionHasArea(border.get())) return true;
  if (!pixmap_ && !Start()) return false;
  if (miRegionHasArea(inside.get())) LayInside(window, bs, inside.get());
  if (miRegionHasArea(border.get())) LayBorder(window, border.get());
  return true;
}

// Walks the top window and its viewable inferiors without recursion (the
// nesting may be deep), each parent before its children and each sibling
// before the one above it, laying their hidden contents.
bool LayHiddenContents(AssembledImage &image, WindowRecord *top, BoxRegion *hidden) {
  // Level k: what windows k levels below the top may show in.
  RegionLevels clips;
  BoxRegion *level0 = clips.At(0);
  if (!level0) return false;
  miRegionAssign(level0, hidden);
  WindowRecord *window = top;
  int depth = 0;
  for (;;) {
    BoxRegion *clip = clips.At(depth);
    bool descend = window->viewable && miRegionHasArea(clip);
    if (descend && !image.Lay(window, clip)) return false;
    BoxRegion *below = descend && window->lastChild ? clips.At(depth + 1) : nullptr;
    if (below) {
      // Growing the levels may have moved them.
      clip = clips.At(depth);
      OwnedRegion inside(MakeWindowShapeRegion(window));
      miRegionIntersect(below, clip, inside.get());
      if (miRegionHasArea(below)) {
        window = window->lastChild;
        depth++;
        continue;
      }
    }
    while (window != top && !window->previousSibling) {
      window = window->parent;
      depth--;
    }
    if (window == top) return true;
    window = window->previousSibling;
  }
}

// The box of a window's pixels assembled with the hidden contents, or null
// when nothing hidden in it is held (or memory ran out): the caller then
// reads the window itself.
PixmapRecord *Assemble(WindowRecord *window, const RegionBox &box, AssembledImage &image) {
  if (box.x2 - box.x1 > MaxImageSide || box.y2 - box.y1 > MaxImageSide) return nullptr;
  ScratchRegion hidden;
  miRegionResetToBox(hidden.get(), const_cast<RegionBox *>(&box));
  miRegionSubtract(hidden.get(), hidden.get(), &window->borderClip);
  if (!miRegionHasArea(hidden.get())) return nullptr;
  if (!LayHiddenContents(image, window, hidden.get())) return nullptr;
  return image.pixmap();
}

}  // namespace

void miBackingStoreGetImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                            uint32_t planeMask, uint8_t *buffer) {
  auto *window = reinterpret_cast<WindowRecord *>(drawable);
  if (drawable->type == DrawablePixmap || window->visibility == VisibilityUnobscured || width <= 0 || height <= 0)
    return WrappedGetImage(drawable, x, y, width, height, format, planeMask, buffer);
  const long x1 = long(drawable->x) + x, y1 = long(drawable->y) + y;
  const RegionBox box = ClampedBox(x1, y1, x1 + width, y1 + height);
  if (box.x2 - box.x1 != width || box.y2 - box.y1 != height)
    return WrappedGetImage(drawable, x, y, width, height, format, planeMask, buffer);
  AssembledImage image(window, box);
  if (PixmapRecord *assembled = Assemble(window, box, image))
    return WrappedGetImage(&assembled->drawable, 0, 0, width, height, format, planeMask, buffer);
  WrappedGetImage(drawable, x, y, width, height, format, planeMask, buffer);
}

void miBackingStoreGetSpans(DrawableHeader *drawable, int maxWidth, WirePoint *points, int *widths, int count,
                            uint8_t *buffer) {
  BackingStoreWindowRecord *bs = miBackingStoreWindowOf(drawable);
  if (!bs || count <= 0) return WrappedGetSpans(drawable, maxWidth, points, widths, count, buffer);
  long x1 = points[0].x, y1 = points[0].y, x2 = x1, y2 = y1;
  for (int i = 0; i < count; i++) {
    x1 = std::min<long>(x1, points[i].x);
    y1 = std::min<long>(y1, points[i].y);
    x2 = std::max<long>(x2, long(points[i].x) + std::max(widths[i], 0));
    y2 = std::max<long>(y2, long(points[i].y) + 1);
  }
  const RegionBox box = ClampedBox(x1, y1, x2, y2);
  auto *moved = box.x1 == x1 && box.y1 == y1 && box.x2 == x2 && box.y2 == y2
                    ? static_cast<WirePoint *>(ServerAlloc(long(count) * long(sizeof(WirePoint))))
                    : nullptr;
  AssembledImage image(reinterpret_cast<WindowRecord *>(drawable), box);
  PixmapRecord *assembled = moved ? Assemble(reinterpret_cast<WindowRecord *>(drawable), box, image) : nullptr;
  if (!assembled) {
    ServerFree(moved);
    return WrappedGetSpans(drawable, maxWidth, points, widths, count, buffer);
  }
  for (int i = 0; i < count; i++)
    moved[i] = {int16_t(points[i].x - box.x1), int16_t(points[i].y - box.y1)};
  WrappedGetSpans(&assembled->drawable, maxWidth, moved, widths, count, buffer);
  ServerFree(moved);
}
