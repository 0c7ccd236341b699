// The reference model of arcs for the drawing tests of every layer.
//
// Filled arcs follow the protocol's pixel rule: a pixel is drawn when its
// centre (pixel (i, j) has its centre at (i, j)) lies inside the region, a
// centre on the boundary counting inside exactly when the interior lies
// immediately to its right (on a horizontal stretch of boundary: below).
// The ellipse of arc (x, y, W, H) has its centre at (x + W/2, y + H/2) and
// half axes W/2 and H/2; the ellipse test is exact in integers.  A pie slice
// is bounded by the rays from the centre to the arc's ends, a chord by the
// straight line joining them; the ends lie at the protocol's skewed angles
// (the point at angle t is centre + (W/2 cos t, -H/2 sin t)).  The server
// steps those straight edges with slopes rounded to 1/32768, so centres
// within a small distance of a ray or chord (and the centre itself) may go
// either way; every other pixel must match.
//
// Zero-width arcs are left to the implementation by the protocol; the model
// checks what any good thin arc has: every point lies within one pixel
// (either way) of the ideal ellipse and inside the angle range (with a
// pixel's slack), the ideal path between the ends has a point within one
// pixel everywhere (no gaps), and a whole ellipse lists no point twice.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gc.h"
#include "x_protocol.h"

namespace drawing_model {

using ArcPixelSet = std::set<std::pair<int, int>>;  // (x, y)

// Whether the centre of pixel (px, py) is inside the arc's ellipse by the
// protocol's rule.
inline bool InsideEllipse(const WireArc &arc, int64_t px, int64_t py) {
  const __int128 w = arc.width, h = arc.height;
  if (!w || !h) return false;
  const __int128 X = 2 * __int128(px) - (2 * __int128(arc.x) + w), Y = 2 * __int128(py) - (2 * __int128(arc.y) + h);
  const __int128 f = X * X * h * h + Y * Y * w * w - w * w * h * h;
  if (f != 0) return f < 0;
  return X < 0 || (X == 0 && Y < 0);
}

struct ArcGeometry {
  double cx, cy, a, b;
  double start, extent;  // radians, extent in (-2 pi, 2 pi), or whole
  bool whole;
  double Ex(double t) const { return cx + a * std::cos(t); }
  double Ey(double t) const { return cy - b * std::sin(t); }
};

inline ArcGeometry GeometryOf(const WireArc &arc) {
  const double pi = 3.141592653589793;
  ArcGeometry g;
  g.cx = arc.x + arc.width / 2.0;
  g.cy = arc.y + arc.height / 2.0;
  g.a = arc.width / 2.0;
  g.b = arc.height / 2.0;
  const int a2 = std::clamp<int>(arc.angle2, -23040, 23040);
  g.whole = a2 >= 23040 || a2 <= -23040;
  g.start = arc.angle1 / 64.0 * pi / 180.0;
  g.extent = a2 / 64.0 * pi / 180.0;
  return g;
}

// The skewed angle of a point, in [0, 2 pi).
inline double SkewedAngle(const ArcGeometry &g, double x, double y) {
  const double pi = 3.141592653589793;
  double t = std::atan2(-(y - g.cy) / g.b, (x - g.cx) / g.a);
  if (t < 0) t += 2 * pi;
  return t;
}

// Whether skewed angle t lies within the arc's sweep, with slack (radians).
inline bool InSweep(const ArcGeometry &g, double t, double slack) {
  if (g.whole) return true;
  const double pi = 3.141592653589793;
  double lo = g.extent >= 0 ? g.start : g.start + g.extent;
  const double span = std::fabs(g.extent);
  double d = std::fmod(t - lo, 2 * pi);
  if (d < 0) d += 2 * pi;
  return d <= span + slack || d >= 2 * pi - slack;
}

// Distance from (x, y) to the line through (x1, y1) and (x2, y2), and the
// side it lies on (the sign).
inline double SignedDistance(double x1, double y1, double x2, double y2, double x, double y) {
  const double dx = x2 - x1, dy = y2 - y1, n = std::hypot(dx, dy);
  return n == 0 ? std::hypot(x - x1, y - y1) : ((x - x1) * dy - (y - y1) * dx) / n;
}

struct FilledArcModel {
  ArcPixelSet in;         // must be drawn
  ArcPixelSet uncertain;  // may be drawn or not
};

// The pixels of a filled arc (pie slice or chord) inside [x1, x2) x [y1, y2).
inline FilledArcModel FilledArcPixels(const WireArc &arc, bool pieSlice, int x1, int y1, int x2, int y2) {
  FilledArcModel m;
  if (arc.angle2 == 0 || !arc.width || !arc.height) return m;
  const ArcGeometry g = GeometryOf(arc);
  const double radius = std::max(g.a, g.b), tol = 0.01 + radius / 16384.0;
  const double e1x = g.Ex(g.start), e1y = g.Ey(g.start);
  const double e2x = g.Ex(g.start + g.extent), e2y = g.Ey(g.start + g.extent);
  const double midT = g.start + g.extent / 2;
  const double midSide = SignedDistance(e1x, e1y, e2x, e2y, g.Ex(midT), g.Ey(midT));
  const int64_t lx = std::max<int64_t>(x1, arc.x), hx = std::min<int64_t>(x2, int64_t(arc.x) + arc.width + 1);
  const int64_t ly = std::max<int64_t>(y1, arc.y), hy = std::min<int64_t>(y2, int64_t(arc.y) + arc.height + 1);
  for (int64_t py = ly; py < hy; ++py)
    for (int64_t px = lx; px < hx; ++px) {
      if (!InsideEllipse(arc, px, py)) continue;
      const std::pair<int, int> xy = {int(px), int(py)};
      if (g.whole) {
        m.in.insert(xy);
        continue;
      }
      if (pieSlice) {
        const double dx = px - g.cx, dy = py - g.cy;
        if (std::hypot(dx, dy) <= tol) {
          m.uncertain.insert(xy);
          continue;
        }
        // Near either ray (on its side of the centre): either way.
        bool near = false;
        for (const double t : {g.start, g.start + g.extent}) {
          const double rx = g.Ex(t) - g.cx, ry = g.Ey(t) - g.cy;
          if (dx * rx + dy * ry >= -tol * std::hypot(rx, ry) &&
              std::fabs(SignedDistance(g.cx, g.cy, g.Ex(t), g.Ey(t), double(px), double(py))) <= tol)
            near = true;
        }
        if (near) m.uncertain.insert(xy);
        else if (InSweep(g, SkewedAngle(g, double(px), double(py)), 0)) m.in.insert(xy);
      } else {
        const double side = SignedDistance(e1x, e1y, e2x, e2y, double(px), double(py));
        if (std::fabs(side) <= tol) m.uncertain.insert(xy);
        else if ((side > 0) == (midSide > 0)) m.in.insert(xy);
      }
    }
  return m;
}

// What is wrong with a thin arc's points (empty when nothing): the points
// in the arc's own coordinates.
inline std::string CheckThinArc(const WireArc &arc, const std::vector<std::pair<int, int>> &points) {
  std::ostringstream why;
  const ArcGeometry g = GeometryOf(arc);
  const double pi = 3.141592653589793;
  if (!arc.width && !arc.height) return points.empty() ? "" : "a point arc drew points";
  const double small = std::max(1.0, std::min(g.a, g.b));
  const double slack = std::min(pi, 2.0 / small + 0.02);
  const int samples = 16 * (arc.width + arc.height) + 64;
  std::vector<std::pair<double, double>> ideal;
  for (int i = 0; i < samples; ++i) {
    const double t = 2 * pi * i / samples;
    ideal.push_back({g.Ex(t), g.Ey(t)});
  }
  auto nearIdeal = [&](int x, int y) {
    for (const auto &[ix, iy] : ideal)
      if (std::fabs(ix - x) <= 1.0 && std::fabs(iy - y) <= 1.0) return true;
    return false;
  };
  std::set<std::pair<int, int>> seen;
  for (const auto &[x, y] : points) {
    if (!nearIdeal(x, y)) why << "point (" << x << ", " << y << ") off the ellipse; ";
    if (arc.width && arc.height && !(x == g.cx && y == g.cy) && !InSweep(g, SkewedAngle(g, x, y), slack))
      why << "point (" << x << ", " << y << ") outside the angles; ";
    if (!seen.insert({x, y}).second && g.whole) why << "point (" << x << ", " << y << ") twice; ";
  }
  // No gaps: the ideal path well inside the sweep has a point near it.
  for (int i = 0; i < samples; ++i) {
    const double t = 2 * pi * i / samples;
    if (!g.whole) {
      double lo = g.extent >= 0 ? g.start : g.start + g.extent, d = std::fmod(t - lo, 2 * pi);
      if (d < 0) d += 2 * pi;
      if (d < slack || d > std::fabs(g.extent) - slack) continue;
    }
    const double ix = g.Ex(t), iy = g.Ey(t);
    bool covered = false;
    for (const auto &[x, y] : points)
      if (std::fabs(ix - x) <= 1.0 && std::fabs(iy - y) <= 1.0) {
        covered = true;
        break;
      }
    if (!covered) {
      why << "gap near (" << ix << ", " << iy << "); ";
      break;
    }
  }
  return why.str();
}

}  // namespace drawing_model

namespace drawing_model {

// Wide arcs by the protocol: the outline of an arc of line width lw is
// swept by the line's cross-section (lw long, centred on the ellipse and
// normal to it) along the arc; a pixel is inside when its centre is.  The
// centre P is inside exactly when some point Q of the arc at which P - Q is
// normal to the ellipse lies within lw/2 of P.  A partial arc ends in the
// cross-sections at its ends, with the cap of the GC's cap style beyond
// them: none (butt), the half disc of diameter lw (round, taken whole: the
// rest lies inside the body), or the square of half width lw/2 reaching
// lw/2 beyond the end (projecting).  The server computes the outline in
// floating point, so centres within `slack` of a boundary may go either way.
struct WideArcModel {
  ArcPixelSet in, uncertain;
};

inline WideArcModel WideArcPixels(const WireArc &arc, int lineWidth, unsigned cap, int x1, int y1, int x2, int y2,
                                  double slack = 1e-6, double capSlack = 0.25) {
  WideArcModel m;
  const double pi = 3.141592653589793;
  const ArcGeometry g = GeometryOf(arc);
  const double half = (lineWidth ? lineWidth : 1) / 2.0;
  double t0 = g.extent >= 0 ? g.start : g.start + g.extent;
  const double span = g.whole ? 2 * pi : std::fabs(g.extent);
  if (g.whole) t0 = 0;
  auto Q = [&](double t) { return std::pair<double, double>{g.cx + g.a * std::cos(t), g.cy - g.b * std::sin(t)}; };
  auto dQ = [&](double t) { return std::pair<double, double>{-g.a * std::sin(t), -g.b * std::cos(t)}; };
  const int samples = std::max(256, int(8 * (g.a + g.b)));
  // The ends: point, outward tangent (unit), normal (unit).
  struct End {
    double x, y, tx, ty, nx, ny;
  };
  std::vector<End> ends;
  if (!g.whole) {
    for (int k = 0; k < 2; ++k) {
      const double t = k ? t0 + span : t0;
      auto [x, y] = Q(t);
      auto [dx, dy] = dQ(t);
      double n = std::hypot(dx, dy);
      if (n == 0) n = 1;
      // Outward: against the sweep at the start, along it at the end.
      const double s = k ? 1.0 : -1.0;
      ends.push_back({x, y, s * dx / n, s * dy / n, -dy / n, dx / n});
    }
  }
  const int64_t lx = std::max<int64_t>(x1, int64_t(std::floor(arc.x - half - half - 2)));
  const int64_t hx = std::min<int64_t>(x2, int64_t(std::ceil(arc.x + arc.width + half + half + 2)));
  const int64_t ly = std::max<int64_t>(y1, int64_t(std::floor(arc.y - half - half - 2)));
  const int64_t hy = std::min<int64_t>(y2, int64_t(std::ceil(arc.y + arc.height + half + half + 2)));
  std::vector<double> ts(size_t(samples) + 1), gs(size_t(samples) + 1);
  std::vector<double> qxs(size_t(samples) + 1), qys(size_t(samples) + 1), dxs(size_t(samples) + 1),
      dys(size_t(samples) + 1);
  for (int i = 0; i <= samples; ++i) {
    ts[size_t(i)] = t0 + span * i / samples;
    std::tie(qxs[size_t(i)], qys[size_t(i)]) = Q(ts[size_t(i)]);
    std::tie(dxs[size_t(i)], dys[size_t(i)]) = dQ(ts[size_t(i)]);
  }
  for (int64_t py = ly; py < hy; ++py)
    for (int64_t px = lx; px < hx; ++px) {
      const double Px = double(px), Py = double(py);
      auto gof = [&](double t) {
        auto [qx, qy] = Q(t);
        auto [dx, dy] = dQ(t);
        return (qx - Px) * dx + (qy - Py) * dy;
      };
      double best = 1e300;
      if (g.a == g.b) {
        // A circle: the normal points of P lie on the line through the centre.
        const double r = std::hypot(Px - g.cx, Py - g.cy);
        const double phi = r > 0 ? std::atan2(-(Py - g.cy), Px - g.cx) : 0.0;
        for (int k = 0; k < 2; ++k) {
          const double t = phi + k * pi;
          double d = std::fmod(t - t0, 2 * pi);
          if (d < 0) d += 2 * pi;
          if (g.whole || d <= span || r == 0) best = std::min(best, std::fabs(k ? r + g.a : r - g.a));
        }
        goto decided;
      }
      for (size_t i = 0; i <= size_t(samples); ++i) gs[i] = (qxs[i] - Px) * dxs[i] + (qys[i] - Py) * dys[i];
      for (int i = 0; i < samples; ++i) {
        double a = ts[size_t(i)], b = ts[size_t(i) + 1], ga = gs[size_t(i)], gb = gs[size_t(i) + 1];
        if (ga == 0) {
          auto [qx, qy] = Q(a);
          best = std::min(best, std::hypot(qx - Px, qy - Py));
        }
        if ((ga < 0) == (gb < 0) || gb == 0) continue;
        for (int it = 0; it < 50; ++it) {
          const double mid = (a + b) / 2, gm = gof(mid);
          if ((gm < 0) == (ga < 0)) {
            a = mid;
            ga = gm;
          } else {
            b = mid;
          }
        }
        auto [qx, qy] = Q((a + b) / 2);
        best = std::min(best, std::hypot(qx - Px, qy - Py));
      }
      if (g.whole && gs[size_t(samples)] == 0) {
        auto [qx, qy] = Q(ts[size_t(samples)]);
        best = std::min(best, std::hypot(qx - Px, qy - Py));
      }
    decided:
      bool inside = best < half - slack, near = std::fabs(best - half) <= slack;
      for (const End &e : ends) {
        const double along = (Px - e.x) * e.tx + (Py - e.y) * e.ty, across = (Px - e.x) * e.nx + (Py - e.y) * e.ny;
        // Centres near an end's cross-section may go either way.
        if (std::fabs(along) <= std::max(slack, 1e-4) && std::fabs(across) <= half + slack) near = true;
        if (cap == CapRound) {
          const double r = std::hypot(Px - e.x, Py - e.y);
          if (r < half - capSlack) inside = true;
          else if (r <= half + capSlack && !inside) near = true;
        } else if (cap == CapProjecting) {
          if (along > slack && along < half - slack && std::fabs(across) < half - slack) inside = true;
          else if (along >= -slack && along <= half + slack && std::fabs(across) <= half + slack && !inside)
            near = true;
        }
      }
      const std::pair<int, int> xy = {int(px), int(py)};
      if (near) m.uncertain.insert(xy);
      else if (inside) m.in.insert(xy);
    }
  return m;
}

}  // namespace drawing_model
