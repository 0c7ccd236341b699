// The reference model of wide lines for the drawing tests: the outline the
// protocol defines (each segment the rectangle of the line's width around
// it, projecting caps extending it by half the width, round caps and joins
// discs of the width's diameter, mitre joins the corner to where the outer
// edges meet, bevel joins the triangle of the outer corners, a mitre sharper
// than 11 degrees a bevel), as a union of convex pieces and discs.  A pixel
// is drawn when its centre lies inside; a centre on the outline counts when
// the interior lies to its right, or below it on a horizontal edge, decided
// by testing the centre moved right by 1e-7 and down by 1e-11 (the outlines
// of small integer figures are never that close to a centre without passing
// through it).  A bevel's outer edge is stepped by the server along a slope
// rounded to 1/65536, so a centre on or within 1/1000 of that edge may fall
// either way; those edges are listed for the tests to allow.
#pragma once
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "gc.h"
#include "x_protocol.h"

namespace drawing_model {

struct V2 {
  double x, y;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
inline double Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }

struct Outline {
  std::vector<std::vector<V2>> polygons;  // convex
  std::vector<std::pair<V2, double>> discs;
  std::vector<std::pair<V2, V2>> bevelEdges;

  // Whether a pixel centre lies on or next to a bevel's outer edge.
  bool NearBevelEdge(int x, int y) const {
    for (const auto &[a, b] : bevelEdges) {
      const V2 d = b - a, p = V2{double(x), double(y)} - a;
      const double len2 = d.x * d.x + d.y * d.y;
      const double t = len2 ? (p.x * d.x + p.y * d.y) / len2 : 0;
      if (t < -1e-3 || t > 1 + 1e-3) continue;
      if (std::fabs(Cross(d, p)) <= 1e-3 * std::sqrt(len2)) return true;
    }
    return false;
  }

  bool Inside(V2 p) const {
    for (const auto &[c, r] : discs)
      if ((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) < r * r) return true;
    for (const auto &poly : polygons) {
      double area = 0;
      for (size_t i = 0; i < poly.size(); ++i) area += Cross(poly[i], poly[(i + 1) % poly.size()]);
      if (area == 0) continue;
      bool in = true;
      for (size_t i = 0; i < poly.size() && in; ++i) {
        const V2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const double c = Cross(b - a, p - a);
        in = area > 0 ? c > 0 : c < 0;
      }
      if (in) return true;
    }
    return false;
  }
  std::set<std::pair<int, int>> Pixels(int x1, int y1, int x2, int y2) const {
    std::set<std::pair<int, int>> out;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x)
        if (Inside({x + 1e-7, y + 1e-11})) out.insert({x, y});
    return out;
  }
};

// The outline of a wide PolyLine of absolute points.
inline Outline WideLine(std::vector<WirePoint> points, int lw, unsigned cap, unsigned join) {
  Outline o;
  const double h = lw / 2.0;
  std::vector<V2> p;
  for (WirePoint q : points)
    if (p.empty() || p.back().x != q.x || p.back().y != q.y) p.push_back({double(q.x), double(q.y)});
  const bool closed = points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y;
  if (p.size() > 1 && closed && p.back().x == p.front().x && p.back().y == p.front().y) p.pop_back();
  if (p.size() == 1) {
    if (cap == CapRound) o.discs.push_back({p[0], h});
    if (cap == CapProjecting)
      o.polygons.push_back({{p[0].x - h, p[0].y - h}, {p[0].x + h, p[0].y - h}, {p[0].x + h, p[0].y + h}, {p[0].x - h, p[0].y + h}});
    return o;
  }
  const size_t n = p.size(), segments = closed ? n : n - 1;
  auto dir = [&](size_t i) {
    V2 d = p[(i + 1) % n] - p[i];
    double L = std::hypot(d.x, d.y);
    return d * (1 / L);
  };
  for (size_t i = 0; i < segments; ++i) {
    V2 a = p[i], b = p[(i + 1) % n], d = dir(i), nrm = {-d.y, d.x};
    if (!closed && cap == CapProjecting) {
      if (i == 0) a = a - d * h;
      if (i == segments - 1) b = b + d * h;
    }
    o.polygons.push_back({a + nrm * h, b + nrm * h, b - nrm * h, a - nrm * h});
  }
  if (!closed && cap == CapRound) {
    o.discs.push_back({p[0], h});
    o.discs.push_back({p[n - 1], h});
  }
  for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
    const V2 v = p[i], da = dir((i + n - 1) % n), db = dir(i);
    const double turn = Cross(da, db);
    if (join == JoinRound) {
      o.discs.push_back({v, h});
      continue;
    }
    if (turn == 0) continue;
    const V2 na = {-da.y, da.x}, nb = {-db.y, db.x};
    const double side = turn > 0 ? -1 : 1;
    const V2 a = v + na * (side * h), b = v + nb * (side * h);
    // The outer edges a + s da and b + t db meet at the mitre point.
    const double s = Cross(b - a, db) / Cross(da, db);
    const V2 m = a + da * s;
    const double mm = (m.x - v.x) * (m.x - v.x) + (m.y - v.y) * (m.y - v.y);
    if (join == JoinMiter && mm * 4 <= 108.856472512142 * lw * lw)
      o.polygons.push_back({v, a, m, b});
    else {
      o.polygons.push_back({v, a, b});
      o.bevelEdges.push_back({a, b});
    }
  }
  return o;
}

}  // namespace drawing_model
