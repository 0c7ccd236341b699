// The reference model of zero-width lines, points and dashes that the
// drawing tests of every layer compare with: each line lights the pixels of
// the biased Bresenham walk, computed pixel by pixel in closed form (the
// minor offset of major step i is floor((2 i minor + major - B) / 2 major)),
// dashes follow the pixel count along the polyline from the dash offset, and
// clipping keeps exactly the pixels inside the clip.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "region.h"
#include "x_protocol.h"

namespace drawing_model {

struct Pixel {
  int x, y;
  int pair;  // 0 foreground, 1 background (odd dash of a double-dashed line)
};

// The first `count` pixels of the walk from (x1, y1) toward (x2, y2).
inline std::vector<Pixel> Walk(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t count) {
  std::vector<Pixel> out;
  const int64_t adx = std::llabs(x2 - x1), ady = std::llabs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool xMajor = ady < adx;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int64_t bias = (xMajor ? sx : sy) < 0 ? 1 : 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t n = major ? (2 * i * minor + major - bias) / (2 * major) : 0;
    const int64_t dx = xMajor ? i : n, dy = xMajor ? n : i;
    out.push_back({int(x1 + sx * dx), int(y1 + sy * dy), 0});
  }
  return out;
}

inline int64_t MajorLength(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return std::max(std::llabs(x2 - x1), std::llabs(y2 - y1));
}

struct Dashes {
  std::vector<int> list;  // even length, entries 1 to 255
  int offset = 0;
  bool doubleDash = false;
  // The dash holding pixel number p of a dashed line, counted from the start.
  int IndexAt(int64_t p) const {
    int64_t cycle = 0;
    for (int d : list) cycle += d;
    int64_t phase = (offset + p) % cycle;
    for (size_t i = 0; i < list.size(); ++i) {
      if (phase < list[i]) return int(i);
      phase -= list[i];
    }
    return 0;
  }
};

// Keeps the pixels of a dashed run numbered from `first` that are drawn.
inline void AddDashed(std::vector<Pixel> &out, const std::vector<Pixel> &walk, int64_t first, const Dashes *dash) {
  for (size_t i = 0; i < walk.size(); ++i) {
    Pixel p = walk[i];
    if (dash) {
      p.pair = dash->IndexAt(first + int64_t(i)) & 1;
      if (p.pair && !dash->doubleDash) continue;
    }
    out.push_back(p);
  }
}

// The absolute points of a protocol point list (16-bit sums in relative mode).
inline std::vector<WirePoint> Absolute(std::vector<WirePoint> points, int mode) {
  if (mode == 1)
    for (size_t i = 1; i < points.size(); ++i)
      points[i] = {int16_t(points[i - 1].x + points[i].x), int16_t(points[i - 1].y + points[i].y)};
  return points;
}

// PolyLine: every line without its end point; then the last point when the
// cap style draws it and the line is open (or has exactly two points).
inline std::vector<Pixel> PolyLine(std::vector<WirePoint> points, int mode, bool capNotLast, const Dashes *dash,
                                   int originX = 0, int originY = 0) {
  std::vector<Pixel> out;
  if (points.size() < 2) return out;
  points = Absolute(points, mode);
  int64_t along = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const int64_t x1 = points[i - 1].x + originX, y1 = points[i - 1].y + originY;
    const int64_t x2 = points[i].x + originX, y2 = points[i].y + originY;
    const int64_t n = MajorLength(x1, y1, x2, y2);
    AddDashed(out, Walk(x1, y1, x2, y2, n), along, dash);
    along += n;
  }
  const WirePoint last = points.back(), first = points.front();
  if (!capNotLast && (points.size() == 2 || last.x != first.x || last.y != first.y))
    AddDashed(out, {{last.x + originX, last.y + originY, 0}}, along, dash);
  return out;
}

inline std::vector<Pixel> PolySegment(const std::vector<WireSegment> &segments, bool capNotLast, const Dashes *dash,
                                      int originX = 0, int originY = 0) {
  std::vector<Pixel> out;
  for (const WireSegment &s : segments) {
    const int64_t x1 = s.x1 + originX, y1 = s.y1 + originY, x2 = s.x2 + originX, y2 = s.y2 + originY;
    AddDashed(out, Walk(x1, y1, x2, y2, MajorLength(x1, y1, x2, y2) + (capNotLast ? 0 : 1)), 0, dash);
  }
  return out;
}

inline bool InBoxes(const std::vector<RegionBox> &boxes, int x, int y) {
  for (const RegionBox &b : boxes)
    if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return true;
  return false;
}

inline std::vector<Pixel> Clipped(const std::vector<Pixel> &pixels, const std::vector<RegionBox> &boxes) {
  std::vector<Pixel> out;
  for (const Pixel &p : pixels)
    if (InBoxes(boxes, p.x, p.y)) out.push_back(p);
  return out;
}

}  // namespace drawing_model
