// The generic PolyRectangle: rectangles as closed five-point PolyLines, or,
// for solid mitred wide lines, as the filled rectangles their outline is
// made of, in one PolyFillRectangle call.
#include <algorithm>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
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

// The rectangles of the outline [x1, x2) x [y1, y2), cut to the drawable
// (whose pixels all lie at drawable coordinates 0 to 32766), so that widths
// far beyond the 16-bit grid keep their place.
struct Pieces {
  WireRectangle *out;
  int count = 0;
  int64_t width, height;
  void Add(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    x1 = std::max<int64_t>(x1, -1);
    y1 = std::max<int64_t>(y1, -1);
    x2 = std::min<int64_t>(x2, width + 1);
    y2 = std::min<int64_t>(y2, height + 1);
    if (x1 >= x2 || y1 >= y2) return;
    out[count++] = {int16_t(x1), int16_t(y1), uint16_t(x2 - x1), uint16_t(y2 - y1)};
  }
};

}  // namespace

void miPolyRectangleByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  const int lw = gc->lineWidth;
  if (gc->lineStyle != LineSolid || gc->joinStyle != JoinMiter || lw == 0) {
    AsPolyLines(drawable, gc, count, rectangles);
    return;
  }
  auto *out = static_cast<WireRectangle *>(ServerAlloc(4L * count * long(sizeof(WireRectangle))));
  if (!out) return;
  Pieces pieces{out, 0, drawable->width, drawable->height};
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
