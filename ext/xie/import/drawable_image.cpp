// The drawable imports' GetImage: covered parts of a window are assembled
// in a scratch pixmap from what is visible, what the backing store holds
// and the fill value, and the pixmap is read instead of the screen.
#include "ext/xie/import/drawable_image.h"

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

namespace {

// The scratch pixmap and GC of one assembly, given back when it ends.
class Scratch {
 public:
  Scratch(ScreenRecord *screen, int width, int height, int depth)
      : screen_(screen),
        pixmap_(screen->CreatePixmap(screen, width, height, depth)),
        gc_(pixmap_ ? BorrowScratchGC(depth, screen) : nullptr) {}
  ~Scratch() {
    if (gc_) ReturnScratchGC(gc_);
    if (pixmap_) screen_->FreePixmap(pixmap_);
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  bool ready() const { return pixmap_ && gc_; }
  DrawableHeader *pixmap() { return &pixmap_->drawable; }
  GCRecord *gc() { return gc_; }

 private:
  ScreenRecord *screen_;
  PixmapRecord *pixmap_;
  GCRecord *gc_;
};

uint32_t DepthMask(uint8_t depth) { return depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1; }

// What the window shows of the rectangle, copied from its parent with the
// inferiors (the window itself when it has none); the screen region of
// what the copy could not supply is left in `missing`.
void CopyVisible(WindowRecord *window, Scratch &scratch, int x, int y, int width, int height, BoxRegion *missing) {
  RegionBox box = *miRegionBounds(missing);
  if (!window->viewable || miRegionTestBox(&window->borderClip, &box) == RegionTestOut) return;
  GCRecord *gc = scratch.gc();
  const uint32_t mode[] = {IncludeInferiors};
  ChangeGCValues(gc, GCSubwindowMode, mode);
  ValidateGCForDrawable(scratch.pixmap(), gc);
  WindowRecord *parent = window->parent;
  DrawableHeader *source = parent ? &parent->drawable : &window->drawable;
  int sx = parent ? x + window->origin.x : x, sy = parent ? y + window->origin.y : y;
  if (BoxRegion *exposed = gc->ops->CopyArea(source, scratch.pixmap(), gc, sx, sy, width, height, 0, 0))
    miRegionFree(exposed);
  miRegionSubtract(missing, missing, &window->borderClip);
}

// Fills the covered parts (window coordinates) the backing store did not
// supply; false when the rectangles cannot be had.
bool FillCovered(Scratch &scratch, BoxRegion *covered, int x, int y, uint32_t fill) {
  GCRecord *gc = scratch.gc();
  const uint32_t foreground[] = {fill & DepthMask(scratch.pixmap()->depth)};
  ChangeGCValues(gc, GCForeground, foreground);
  ValidateGCForDrawable(scratch.pixmap(), gc);
  int count = 0;
  WireRectangle *rectangles = miRegionRectangles(covered, -x, -y, &count);
  if (!rectangles) return false;
  if (count) gc->ops->PolyFillRectangle(scratch.pixmap(), gc, count, rectangles);
  ServerFree(rectangles);
  return true;
}

DrawableRead Assemble(WindowRecord *window, int x, int y, int width, int height, unsigned format, uint32_t planeMask,
                      uint8_t *destination, uint32_t fill, BoxRegion *obscured) {
  DrawableHeader *drawable = &window->drawable;
  ScreenRecord *screen = drawable->screen;
  Scratch scratch(screen, width, height, drawable->depth);
  if (!scratch.ready()) return DrawableRead::NoMemory;
  long x1 = long(drawable->x) + x, y1 = long(drawable->y) + y;
  RegionBox box = ClampedBox(x1, y1, x1 + width, y1 + height);
  ScratchRegion missingRegion;
  BoxRegion *missing = missingRegion.get();
  miRegionResetToBox(missing, &box);
  CopyVisible(window, scratch, x, y, width, height, missing);
  if (miRegionHasArea(missing)) {
    miRegionShift(missing, -drawable->x, -drawable->y);
    if (window->backingStoreData && screen->ExposeCopy)
      screen->ExposeCopy(drawable, scratch.pixmap(), scratch.gc(), missing, x, y, 0, 0, 0);
    if (!FillCovered(scratch, missing, x, y, fill)) return DrawableRead::NoMemory;
    if (obscured && miRegionHasArea(missing) && !miRegionUnite(obscured, obscured, missing))
      return DrawableRead::NoMemory;
  }
  screen->GetImage(scratch.pixmap(), 0, 0, width, height, format, planeMask, destination);
  return DrawableRead::Done;
}

}  // namespace

DrawableRead XieGetDrawableImage(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                                 uint32_t planeMask, uint8_t *destination, uint32_t fill, BoxRegion *obscured) {
  if (drawable->type == DrawablePixmap) {
    drawable->screen->GetImage(drawable, x, y, width, height, format, planeMask, destination);
    return DrawableRead::Done;
  }
  if (drawable->width < x + width || drawable->height < y + height) return DrawableRead::Gone;
  auto *window = reinterpret_cast<WindowRecord *>(drawable);
  if (window->viewable && window->visibility == VisibilityUnobscured) {
    drawable->screen->GetImage(drawable, x, y, width, height, format, planeMask, destination);
    return DrawableRead::Done;
  }
  return Assemble(window, x, y, width, height, format, planeMask, destination, fill, obscured);
}
