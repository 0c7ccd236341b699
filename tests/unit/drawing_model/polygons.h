// The reference model of filled polygons for the drawing tests of every
// layer: a pixel is inside when its centre is, by the even-odd or the
// winding rule, with a centre on an edge counted inside exactly when the
// polygon's interior lies to its right (on a horizontal edge: below).  Each
// pixel is decided on its own with exact integer comparisons: on row y the
// edges from y1 to y2 (y1 <= y < y2, the upper end in, the lower out) cross
// at or left of the centre x when (y - y1)(x2 - x1) <= (x - x1)(y2 - y1).
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace drawing_model {

struct IntPoint {
  int64_t x, y;
};

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

inline bool InsidePolygon(const std::vector<IntPoint> &p, int64_t x, int64_t y, bool winding) {
  int crossings = 0, wind = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    IntPoint a = p[i ? i - 1 : p.size() - 1], b = p[i];
    if (a.y == b.y) continue;
    const int direction = b.y > a.y ? 1 : -1;
    if (a.y > b.y) std::swap(a, b);
    if (y < a.y || y >= b.y) continue;
    if ((y - a.y) * (b.x - a.x) <= (x - a.x) * (b.y - a.y)) {
      ++crossings;
      wind += direction;
    }
  }
  return winding ? wind != 0 : (crossings & 1);
}

// The pixels of the polygon inside the box [x1, x2) x [y1, y2).
inline PixelSet PolygonPixels(const std::vector<IntPoint> &p, bool winding, int x1, int y1, int x2, int y2) {
  PixelSet out;
  if (p.empty()) return out;
  int64_t minx = p[0].x, maxx = p[0].x, miny = p[0].y, maxy = p[0].y;
  for (const IntPoint &q : p) {
    minx = std::min(minx, q.x);
    maxx = std::max(maxx, q.x);
    miny = std::min(miny, q.y);
    maxy = std::max(maxy, q.y);
  }
  for (int64_t y = std::max<int64_t>(miny, y1); y < std::min<int64_t>(maxy, y2); ++y)
    for (int64_t x = std::max<int64_t>(minx, x1); x < std::min<int64_t>(maxx, x2); ++x)
      if (InsidePolygon(p, x, y, winding)) out.insert({int(x), int(y)});
  return out;
}

}  // namespace drawing_model
