// The polygon fill that every pixel layer shares for a clip of one box:
// a polygon given in CoordModeOrigin whose vertices all lie inside the box
// and that is y-monotone (declared Convex, or with exactly two reversals of
// vertical direction around its outline) is walked down its two chains from
// the top vertex, one span per row from the smaller to the larger chain x,
// the larger excluded; the bottom row is not filled.  The vertex test is
// done in 32 bits, so a drawable far off the 16-bit grid never slips by it.
#pragma once
#include <algorithm>
#include <cstdint>

#include "mi_poly_edge.h"
#include "mi_spans.h"
#include "mi_zero_line_walk.h"
#include "region.h"

enum class miOneRectFill {
  Filled,   // drawn (or nothing to draw)
  Generic,  // hand the whole request to miFillPolyGeneric
};

namespace mi_one_rect {

// The number of reversals of vertical direction around the closed outline
// (horizontal edges ignored).
inline int Reversals(int count, const WirePoint *p) {
  int first = 0, last = 0, flips = 0;
  for (int i = 0; i < count; ++i) {
    const int dy = p[(i + 1) % count].y - p[i].y;
    if (!dy) continue;
    const int direction = dy > 0 ? 1 : -1;
    if (!first) first = direction;
    else if (direction != last) ++flips;
    last = direction;
  }
  return flips + (first && last != first ? 1 : 0);
}

// One chain: the vertex it walks toward and the edge leading there.
struct Chain {
  int to, step;
  mi_poly::Edge edge{};
  // Moves on to the edge below row y.
  void Settle(int count, const WirePoint *p, int originX, int64_t y) {
    while (p[to].y <= y) {
      const int from = to;
      to = (to + step + count) % count;
      if (p[to].y > y) edge.Init(int64_t(p[from].x) + originX, p[from].y, int64_t(p[to].x) + originX, p[to].y);
    }
  }
};

}  // namespace mi_one_rect

// fill(x1, x2, y) paints [x1, x2) of row y in absolute coordinates; only
// called with x1 < x2.  monotoneAllowed: polygons not declared Convex may
// take the walk when they pass the reversal count.
template <class FillSpan>
miOneRectFill miFillPolyOneRect(const RegionBox &clip, int originX, int originY, int shape, int mode, int count,
                                const WirePoint *p, bool monotoneAllowed, FillSpan fill) {
  if (mode == CoordModePrevious || count <= 0) return miOneRectFill::Generic;
  bool outside = false;
  int top = 0, bottom = p[0].y;
  for (int i = 0; i < count; ++i) {
    const int64_t x = int64_t(p[i].x) + originX, y = int64_t(p[i].y) + originY;
    outside |= x < clip.x1 || x >= clip.x2 || y < clip.y1 || y >= clip.y2;
    if (p[i].y < p[top].y) top = i;
    bottom = std::max<int>(bottom, p[i].y);
  }
  if (shape != ShapeConvex && (!monotoneAllowed || mi_one_rect::Reversals(count, p) != 2)) outside = true;
  if (p[top].y == bottom) return miOneRectFill::Filled;
  if (outside) return miOneRectFill::Generic;
  mi_one_rect::Chain left{top, -1}, right{top, 1};
  for (int64_t y = p[top].y; y < bottom;) {
    left.Settle(count, p, originX, y);
    right.Settle(count, p, originX, y);
    const int64_t rows = std::min(p[left.to].y, p[right.to].y) - y;
    for (int64_t k = 0; k < rows; ++k, ++y) {
      const int64_t a = std::min(left.edge.x, right.edge.x), b = std::max(left.edge.x, right.edge.x);
      if (a < b) fill(int(a), int(b), int(y + originY));
      left.edge.Step();
      right.edge.Step();
    }
  }
  return miOneRectFill::Filled;
}
