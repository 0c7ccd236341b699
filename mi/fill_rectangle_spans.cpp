// PolyFillRectangle for any frame buffer: every rectangle becomes one span
// per row, handed to the GC's PaintSpans, which applies the fill style,
// raster op and clip.
#include <algorithm>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "region.h"

namespace {

// A rectangle moved by (dx, dy) in 32 bits and cut to the coordinate range,
// so that one near the edge of the 16-bit grid cannot wrap to the far side.
// False when nothing of it is left.
bool MoveIntoRange(WireRectangle &r, int dx, int dy) {
  const long x1 = std::max<long>(long(r.x) + dx, RegionCoordinateMin);
  const long y1 = std::max<long>(long(r.y) + dy, RegionCoordinateMin);
  const long x2 = std::min<long>(long(r.x) + dx + r.width, RegionCoordinateMax);
  const long y2 = std::min<long>(long(r.y) + dy + r.height, RegionCoordinateMax);
  if (x1 >= x2 || y1 >= y2) {
    r.width = r.height = 0;
    return false;
  }
  r = {int16_t(x1), int16_t(y1), uint16_t(x2 - x1), uint16_t(y2 - y1)};
  return true;
}

}  // namespace

void miPolyFillRectangleBySpans(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  const int dx = gc->translate ? drawable->x : 0, dy = gc->translate ? drawable->y : 0;
  int tallest = 0;
  for (int i = 0; i < count; ++i)
    if (MoveIntoRange(rectangles[i], dx, dy)) tallest = std::max<int>(tallest, rectangles[i].height);
  if (tallest == 0) return;
  auto *points = static_cast<ScreenPoint *>(ServerAlloc(long(tallest) * long(sizeof(ScreenPoint))));
  auto *widths = static_cast<int32_t *>(ServerAlloc(long(tallest) * long(sizeof(int32_t))));
  if (points && widths) {
    for (int i = 0; i < count; ++i) {
      const WireRectangle &r = rectangles[i];
      if (r.height == 0) continue;
      for (int row = 0; row < r.height; ++row) {
        points[row] = {r.x, int16_t(r.y + row)};
        widths[row] = r.width;
      }
      gc->ops->PaintSpans(drawable, gc, r.height, points, widths, true);
    }
  }
  ServerFree(points);
  ServerFree(widths);
}
