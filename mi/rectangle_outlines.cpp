// The generic PolyRectangle: rectangles as closed five-point PolyLines, or,
// for solid mitred wide lines, as the filled rectangles their outline is
// made of, in one PolyFillRectangle call.
#include <algorithm>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "mi_spans.h"
#include "mi_zero_line_walk.h"

namespace {

int16_t Limit16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

void AsPolyLines(DrawableHeader *drawable, GCRecord *gc, int count, const WireRectangle *rectangles) {
  for (int i = 0; i < count; ++i) {
    const WireRectangle &r = rectangles[i];
    const int16_t right = Limit16(int64_t(r.x) + r.width), bottom = Limit16(int64_t(r.y) + r.height);
    WirePoint outline[5] = {{r.x, r.y}, {right, r.y}, {right, bottom}, {r.x, bottom}, {r.x, r.y}};
    gc->ops->PolyLine(drawable, gc, CoordModeOrigin, 5, outline);
  }
}

// The rectangles of the outline, each cut to the drawable.
struct Pieces {
  const DrawableHeader *drawable;
  WireRectangle *out;
  int count = 0;
  void Add(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    count += miDrawableRectangle(drawable, x1, y1, x2, y2, &out[count]);
  }
};

}  // namespace

bool miDrawableRectangle(const DrawableHeader *drawable, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                         WireRectangle *out) {
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  x2 = std::min<int64_t>(x2, drawable->width);
  y2 = std::min<int64_t>(y2, drawable->height);
  if (x1 >= x2 || y1 >= y2) return false;
  *out = {int16_t(x1), int16_t(y1), uint16_t(x2 - x1), uint16_t(y2 - y1)};
  return true;
}

void miPolyRectangleByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  const int lw = gc->lineWidth;
  if (gc->lineStyle != LineSolid || gc->joinStyle != JoinMiter || lw == 0) {
    AsPolyLines(drawable, gc, count, rectangles);
    return;
  }
  auto *out = static_cast<WireRectangle *>(ServerAlloc(4L * count * long(sizeof(WireRectangle))));
  if (!out) return;
  Pieces pieces{drawable, out};
  const int half = lw / 2, rest = lw - half;
  for (int i = 0; i < count; ++i) {
    const int64_t x = rectangles[i].x, y = rectangles[i].y, w = rectangles[i].width, h = rectangles[i].height;
    if (w == 0 && h == 0) {
      WirePoint dot[2] = {{rectangles[i].x, rectangles[i].y}, {rectangles[i].x, rectangles[i].y}};
      gc->ops->PolyLine(drawable, gc, CoordModeOrigin, 2, dot);
    } else if (h < lw || w < lw) {
      // Sides closer than the line width merge into one rectangle; the
      // outline's pieces would overlap and paint some pixels twice.
      const int64_t x1 = h == 0 ? x : x - half, x2 = h == 0 ? x + w : x - half + w + lw;
      const int64_t y1 = w == 0 ? y : y - half, y2 = w == 0 ? y + h : y - half + h + lw;
      pieces.Add(x1, y1, x2, y2);
    } else {
      pieces.Add(x - half, y - half, x - half + w + lw, y - half + lw);          // top
      pieces.Add(x - half, y + rest, x - half + lw, y + h - half);               // left
      pieces.Add(x + w - half, y + rest, x + w - half + lw, y + h - half);       // right
      pieces.Add(x - half, y + h - half, x - half + w + lw, y + h - half + lw);  // bottom
    }
  }
  if (pieces.count) gc->ops->PolyFillRectangle(drawable, gc, pieces.count, out);
  ServerFree(out);
}
