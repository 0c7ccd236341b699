// GetImage for any frame buffer, built on the screen's GetSpans: one bit
// plane into a bitmap for the XY formats, rows of pixels for ZPixmap, with
// the planes outside the plane mask cleared through a one-row pixmap.
#include <bit>
#include <optional>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "privates.h"
#include "screen.h"

namespace {

constexpr unsigned FormatZPixmap = 2;

// A one-row pixmap of the image's width, all 0, and a scratch GC whose
// plane mask lets only the asked-for planes through into it.
struct PlaneFilter {
  GCRecord *gc = nullptr;
  PixmapRecord *row = nullptr;
  ScreenRecord *screen;
  PlaneFilter(DrawableHeader *drawable, int width, uint32_t planeMask) : screen(drawable->screen) {
    gc = BorrowScratchGC(drawable->depth, screen);
    row = gc ? screen->CreatePixmap(screen, width, 1, drawable->depth) : nullptr;
    if (!row) return;
    ValidateGCForDrawable(&row->drawable, gc);
    ScreenPoint at = {0, 0};
    int32_t w = width;
    gc->ops->PaintSpans(&row->drawable, gc, 1, &at, &w, true);
    const uintptr_t mask = planeMask;
    ApplyGCValueList(gc, GCPlaneMask, &mask, true);
    ValidateGCForDrawable(&row->drawable, gc);
  }
  ~PlaneFilter() {
    if (row) screen->FreePixmap(row);
    if (gc) ReturnScratchGC(gc);
  }
  PlaneFilter(const PlaneFilter &) = delete;
  PlaneFilter &operator=(const PlaneFilter &) = delete;
  bool Ready() const { return row != nullptr; }
  // The row in `pixels` passed through the plane mask, in place.
  void Pass(uint8_t *pixels, int width) {
    ScreenPoint at = {0, 0};
    int32_t w = width;
    gc->ops->WriteSpans(&row->drawable, gc, pixels, &at, &w, 1, true);
    WirePoint from = {0, 0};
    int readWidth = width;
    screen->GetSpans(&row->drawable, width, &from, &readWidth, 1, pixels);
  }
};

}  // namespace

void miGetImageGeneric(DrawableHeader *drawable, int x, int y, int width, int height, unsigned format,
                       uint32_t planeMask, uint8_t *buffer) {
  if (width <= 0 || height <= 0) return;
  if (format != FormatZPixmap) {
    miGetPlaneBitmap(drawable, std::countr_zero(planeMask) & 31, x, y, width, height, buffer);
    return;
  }
  const uint32_t allPlanes = drawable->depth >= 32 ? 0xFFFFFFFFu : (1u << drawable->depth) - 1;
  std::optional<PlaneFilter> filter;
  if ((planeMask & allPlanes) != allPlanes) {
    filter.emplace(drawable, width, planeMask);
    if (!filter->Ready()) return;
  }
  const long rowBytes = PaddedLineBytes(width, drawable->depth);
  for (int r = 0; r < height; ++r, buffer += rowBytes) {
    WirePoint at = {int16_t(drawable->x + x), int16_t(drawable->y + y + r)};
    int w = width;
    drawable->screen->GetSpans(drawable, width, &at, &w, 1, buffer);
    if (filter) filter->Pass(buffer, width);
  }
}
