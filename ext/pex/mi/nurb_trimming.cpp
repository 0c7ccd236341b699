// Trim loops: each trim curve tessellated in the parameter plane (the
// span basis of the curve code, evaluated per point), the curves of a loop
// joined end to start, and the grid cells cut into convex pieces by slabs
// between the loops' vertices and crossings, kept by the even-odd rule.
#include "ext/pex/mi/nurb_trimming.h"

#include <algorithm>
#include <cmath>

#include "ext/pex/mi/nurb_spans.h"

namespace {

// Trimming runs in two stages. miNurbPrepareTrimLoops turns the trim curves into closed polygons,
// lowering the segment counts until the bound on points fits. Those polygons then serve
// miNurbIsoIntervals, which clips a line of constant u or v, and miTrimCutter, which cuts grid
// cells. The cutter keeps state between calls: Column selects the edges of one strip in u, and the
// Cell calls that follow work on that strip. All its work draws on one running budget, and Cell
// returns false once that is spent.
constexpr uint16_t BetweenKnots1 = 1, BetweenKnots2 = 2;
constexpr int LargestTrimOrder = 6;

// Exact comparison, with no tolerance: joined ends are copies of one another, so they match bit
// for bit.
bool SameSpot(const miTrimPoint &a, const miTrimPoint &b) { return a.u == b.u && a.v == b.v; }

// The curve's control points and knots as doubles.
struct TrimControl {
  const miTrimCurve &curve;
  uint32_t dim;

  double Knot(uint32_t k) const { return curve.knots[k]; }
  void Point(uint32_t m, double *p) const {
    // Two-coordinate points get weight 1, so Emit can divide by p[2] for both kinds of curve.
    p[2] = 1;
    for (uint32_t c = 0; c < dim; c++) p[c] = curve.points[uint64_t(m) * dim + c];
  }
};

void Emit(const double p[3], std::vector<miTrimPoint> &out) {
  // A point with zero weight or a non-finite quotient is dropped, so a curve can yield fewer
  // points than were evaluated, even none.
  if (p[2] == 0) return;
  miTrimPoint q{p[0] / p[2], p[1] / p[2]};
  if (std::isfinite(q.u) && std::isfinite(q.v)) out.push_back(q);
}

// Order 2: control point m lies at knot m + 1, the curve between them
// straight (in homogeneous coordinates for a rational curve).
void Linear(const TrimControl &c, std::vector<miTrimPoint> &out) {
  const miTrimCurve &curve = c.curve;
  const uint32_t n = curve.numPoints;
  const double first = c.Knot(1), last = c.Knot(n);
  const double t0 = curve.tMin > first ? double(curve.tMin) : first;
  const double t1 = curve.tMax < last ? double(curve.tMax) : last;
  // Written negated so that a NaN also ends here. Equal limits pass and emit the same point twice;
  // BuildLoop drops the repeat.
  if (!(t0 <= t1)) return;
  auto at = [&](double t) {
    double p[3], q[3];
    uint32_t m = 0;
    while (m + 2 < n && c.Knot(m + 2) < t) m++;
    c.Point(m, p);
    if (m + 1 < n) {
      c.Point(m + 1, q);
      const double a = c.Knot(m + 1), b = c.Knot(m + 2);
      const double alpha = b > a ? std::clamp((t - a) / (b - a), 0.0, 1.0) : 0.0;
      // Blends the weight along with the coordinates; dividing before blending would misplace
      // points inside a rational segment.
      for (int k = 0; k < 3; k++) p[k] += (q[k] - p[k]) * alpha;
    }
    Emit(p, out);
  };
  at(t0);
  for (uint32_t m = 0; m < n; m++) {
    const double t = c.Knot(m + 1);
    // Strict on both sides because at() supplies the ends. With knots 0 0 1 2 2 and limits 0.5..2
    // the output is the midpoint of P0 and P1, then P1, then P2.
    if (t > t0 && t < t1) {
      double p[3];
      c.Point(m, p);
      Emit(p, out);
    }
  }
  at(t1);
}

// Orders 3 to 6: n + 1 steps a span, from tMin (or the span start) to tMax.
void Curved(const TrimControl &c, uint32_t n, std::vector<miTrimPoint> &out) {
  const miTrimCurve &curve = c.curve;
  const int order = curve.order;
  const uint32_t dim = c.dim;
  miNurbControl control{int(dim), std::vector<double>(curve.knots, curve.knots + curve.numKnots),
                        std::vector<double>(curve.points, curve.points + uint64_t(curve.numPoints) * dim)};
  const double first = c.Knot(order - 1), last = c.Knot(curve.numPoints);
  const double t0 = curve.tMin > first ? double(curve.tMin) : first;
  const double t1 = curve.tMax < last ? double(curve.tMax) : last;
  if (!(t0 < t1)) return;
  for (uint32_t i = order - 1; i < curve.numPoints; i++) {
    const double k0 = c.Knot(i), k1 = c.Knot(i + 1);
    // Repeated knots make spans of no length, which would divide by zero in s; spans that end at
    // or before t0 contribute nothing either.
    if (!(std::isfinite(k0) && std::isfinite(k1) && k0 < k1) || !(k1 > t0)) continue;
    if (!(k0 < t1)) break;
    double basis[miMaxNurbOrder][miMaxNurbOrder];
    miNurbSpanBasis(control, order, i, basis);
    double coefficients[3][miMaxNurbOrder] = {};
    for (int r = 0; r < order; r++) {
      double p[3];
      c.Point(i - order + 1 + r, p);
      for (int k = 0; k < 3; k++)
        for (int j = 0; j < order; j++) coefficients[k][j] += basis[r][j] * p[k];
    }
    auto at = [&](double t) {
      const double s = (t - k0) / (k1 - k0);
      double p[3];
      for (int k = 0; k < 3; k++) {
        double value = 0;
        // Horner's scheme, from the highest power down.
        for (int j = order - 1; j >= 0; j--) value = value * s + coefficients[k][j];
        p[k] = value;
      }
      Emit(p, out);
    };
    const double h = (k1 - k0) / (n + 1.0);
    if (t0 > k0) at(t0);
    // The span's end is left out, since the next span emits it as its start or at(t1) does. For a
    // span 0..1 with n = 3, h is 0.25 and the points are 0, 0.25, 0.5, 0.75, then 1 from at(t1).
    // With tMin = 0.3 they are 0.3, 0.5, 0.75, 1.
    for (uint32_t m = 0; m <= n; m++) {
      const double t = k0 + m * h;
      if (t <= t0 && t0 > k0) continue;
      if (!(t < t1)) break;
      at(t);
    }
    if (t1 <= k1) {
      at(t1);
      break;
    }
  }
}

// An upper bound of the points a curve gives with n segments per span.
uint64_t PointsOf(const miTrimCurve &curve, uint32_t n) { return uint64_t(curve.numPoints) * (n + 1) + 2; }

// One loop: each curve starts where the one before ended, the last ends
// where the first started; repeated points are dropped.
bool BuildLoop(std::vector<std::vector<miTrimPoint>> curves, const std::vector<uint8_t> &visibility,
               miTrimPolygon &loop) {
  // Gaps are closed by moving a curve's first point, not by adding an edge. No curve may be empty
  // here, because front() and back() are read unchecked; the caller leaves empty ones out.
  for (size_t k = 1; k < curves.size(); k++) curves[k].front() = curves[k - 1].back();
  curves.back().back() = curves.front().front();
  std::vector<miTrimPoint> points;
  std::vector<uint8_t> arriving;  // the visibility of the edge that ends at each point
  for (size_t k = 0; k < curves.size(); k++)
    for (size_t i = k == 0 ? 0 : 1; i < curves[k].size(); i++) {
      if (!points.empty() && SameSpot(points.back(), curves[k][i])) continue;
      points.push_back(curves[k][i]);
      arriving.push_back(visibility[k]);
    }
  uint8_t closing = visibility.back();
  // The join above made the last point equal the first. It is removed, and the edge that arrived
  // at it becomes the closing edge, so its visibility is saved first.
  if (points.size() > 1 && SameSpot(points.back(), points.front())) {
    closing = arriving.back();
    points.pop_back();
    arriving.pop_back();
  }
  // Fewer than three points enclose no area. The test also keeps arriving.begin() + 1 below within
  // range.
  if (points.size() < 3) return false;
  // Shifts from arriving edges to leaving ones: visible[k] belongs to the edge from points[k] to
  // points[k + 1], the last entry to the edge back to points[0]. For A, B, C the flags are those
  // of AB, BC, CA.
  loop.visible.assign(arriving.begin() + 1, arriving.end());
  loop.visible.push_back(closing);
  loop.uMin = loop.uMax = points[0].u;
  loop.vMin = loop.vMax = points[0].v;
  for (const miTrimPoint &p : points) {
    loop.uMin = std::min(loop.uMin, p.u), loop.uMax = std::max(loop.uMax, p.u);
    loop.vMin = std::min(loop.vMin, p.v), loop.vMax = std::max(loop.vMax, p.v);
  }
  loop.points = std::move(points);
  return true;
}

// Needs a.u != b.u; both callers rule out edges of constant u before they call.
double VAt(const miTrimPoint &a, const miTrimPoint &b, double u) { return a.v + (b.v - a.v) * (u - a.u) / (b.u - a.u); }

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

uint32_t miTrimCurveSegments(const miTrimCurve &curve) {
  if (curve.approxMethod != BetweenKnots1 && curve.approxMethod != BetweenKnots2) return 1;
  // The tolerance is read as a count here: 3.7 gives 3, while 0.5, negative values and NaN give 0.
  // Zero is valid and means one step per span.
  const double n = std::trunc(double(curve.tolerance));
  if (!(n > 0)) return 0;
  return n >= miMaxTrimSegments ? miMaxTrimSegments : uint32_t(n);
}

std::vector<miTrimPoint> miTessellateTrimCurve(const miTrimCurve &curve, uint32_t n) {
  std::vector<miTrimPoint> out;
  // The knot count must be exactly points plus order, which keeps the knot indices used below
  // inside the array. A curve that fails gives no points and is passed over by the caller.
  if (curve.numPoints == 0 || curve.order < 1 || !curve.points || !curve.knots ||
      uint64_t(curve.numKnots) != uint64_t(curve.numPoints) + curve.order)
    return out;
  const TrimControl control{curve, curve.pointType == DD_3D_POINT ? 3u : 2u};
  if (curve.order == 2) {
    Linear(control, out);
  } else if (curve.order >= 3 && curve.order <= LargestTrimOrder) {
    Curved(control, std::min(n, miMaxTrimSegments), out);
  } else {
    // Order 1 and orders above LargestTrimOrder use the control points themselves as the polyline,
    // ignoring tMin and tMax.
    for (uint32_t m = 0; m < curve.numPoints; m++) {
      double p[3];
      control.Point(m, p);
      Emit(p, out);
    }
  }
  return out;
}

bool miNurbPrepareTrimLoops(const miNurbSurfaceForm &form, std::vector<miTrimPolygon> *loops) {
  loops->clear();
  std::vector<uint32_t> segments;
  uint64_t total = 0;
  for (uint32_t l = 0; l < form.numTrimLoops; l++)
    for (uint32_t k = 0; k < form.trimLoops[l].numCurves; k++) {
      segments.push_back(miTrimCurveSegments(form.trimLoops[l].curves[k]));
      total += PointsOf(form.trimLoops[l].curves[k], segments.back());
    }
  // Every curve gives way alike until the loops fit.
  while (total > miMaxTrimPoints) {
    uint32_t largest = segments.empty() ? 0 : *std::max_element(segments.begin(), segments.end());
    // With all counts at 0 nothing is left to halve, so the loops cannot fit and the call fails
    // with the list empty.
    if (largest == 0) return false;
    total = 0;
    size_t i = 0;
    for (uint32_t l = 0; l < form.numTrimLoops; l++)
      for (uint32_t k = 0; k < form.trimLoops[l].numCurves; k++, i++) {
        // Integer halving reaches 0 (7, 3, 1, 0), which guarantees that the outer loop ends. A
        // curve of 100 control points falls from a bound of 1002 at 9 segments to 502 at 4.
        segments[i] /= 2;
        total += PointsOf(form.trimLoops[l].curves[k], segments[i]);
      }
  }
  size_t i = 0;
  for (uint32_t l = 0; l < form.numTrimLoops; l++) {
    const miTrimLoop &trim = form.trimLoops[l];
    std::vector<std::vector<miTrimPoint>> curves;
    std::vector<uint8_t> visibility;
    // i walks segments in the order they were pushed, so it must advance for skipped curves too.
    for (uint32_t k = 0; k < trim.numCurves; k++, i++) {
      std::vector<miTrimPoint> points = miTessellateTrimCurve(trim.curves[k], segments[i]);
      if (points.empty()) continue;
      curves.push_back(std::move(points));
      visibility.push_back(trim.curves[k].visibility ? 1 : 0);
    }
    if (curves.empty()) continue;
    miTrimPolygon loop{};
    if (BuildLoop(curves, visibility, loop)) loops->push_back(std::move(loop));
  }
  return true;
}

std::vector<std::pair<double, double>> miNurbIsoIntervals(const std::vector<miTrimPolygon> &loops, bool constantU,
                                                          double value, double start, double end) {
  std::vector<double> crossings;
  for (const miTrimPolygon &loop : loops) {
    if (constantU ? !(loop.uMin < value && value <= loop.uMax) : !(loop.vMin < value && value <= loop.vMax)) continue;
    const size_t n = loop.points.size();
    for (size_t k = 0; k < n; k++) {
      const miTrimPoint &a = loop.points[k], &b = loop.points[(k + 1) % n];
      const double pa = constantU ? a.u : a.v, pb = constantU ? b.u : b.v;
      // Open below and closed above, so a vertex shared by two edges is counted once where the
      // loop passes through and twice or not at all where it turns back. It also excludes pa ==
      // pb, which would divide by zero below.
      if (!(std::min(pa, pb) < value && value <= std::max(pa, pb))) continue;
      const double qa = constantU ? a.v : a.u, qb = constantU ? b.v : b.u;
      const double q = qa + (qb - qa) * (value - pa) / (pb - pa);
      if (!std::isnan(q)) crossings.push_back(q);
    }
  }
  std::sort(crossings.begin(), crossings.end());
  // Closed loops cross an even number of times, so an odd count means a NaN was dropped; the last
  // interval then runs on to end.
  if (crossings.size() % 2) crossings.push_back(HUGE_VAL);
  std::vector<std::pair<double, double>> intervals;
  // Pairs of sorted crossings over all loops together bound the inside, so a loop within another
  // makes a hole. Crossings 1, 3, 5, 9 with start 2 and end 6 give (2, 3) and (5, 6).
  for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
    if (!(crossings[k] < end)) break;
    if (crossings[k + 1] >= start) {
      const double lo = std::max(crossings[k], start), hi = std::min(crossings[k + 1], end);
      if (lo < hi) intervals.emplace_back(lo, hi);
    }
  }
  return intervals;
}

miTrimCutter::miTrimCutter(const std::vector<miTrimPolygon> &loops) {
  for (const miTrimPolygon &loop : loops)
    for (size_t k = 0; k < loop.points.size(); k++)
      all_.push_back({loop.points[k], loop.points[(k + 1) % loop.points.size()]});
}

bool miTrimCutter::Spend(uint64_t work) {
  // Work is added even when it exceeds the budget, so later calls keep failing.
  spent_ += work;
  return spent_ <= Budget;
}

void miTrimCutter::Column(double u0, double u1) {
  u0_ = u0, u1_ = u1;
  column_.clear();
  // Leaves the column empty when the budget is gone. Cell then fails on its own Spend before it
  // could take the empty list for an untrimmed strip.
  if (!Spend(all_.size())) return;
  for (const Segment &s : all_)
    if (std::max(s.a.u, s.b.u) >= u0 && std::min(s.a.u, s.b.u) <= u1) column_.push_back(s);
}

bool miTrimCutter::Inside(const std::vector<Segment> &segments, double x, double v) {
  // Counts the edges below v at x; an odd number means inside. The list must therefore hold the
  // edges under the cell as well, which is why Cell passes column_ and not cell_.
  bool inside = false;
  for (const Segment &s : segments)
    if (std::min(s.a.u, s.b.u) < x && x <= std::max(s.a.u, s.b.u) && VAt(s.a, s.b, x) < v) inside = !inside;
  return inside;
}

bool miTrimCutter::Cell(double v0, double v1, std::vector<std::vector<miTrimPoint>> *pieces) {
  pieces->clear();
  if (!Spend(column_.size() + 1)) return false;
  const double u0 = u0_, u1 = u1_;
  cell_.clear();
  for (const Segment &s : column_)
    if (std::max(s.a.v, s.b.v) >= v0 && std::min(s.a.v, s.b.v) <= v1) cell_.push_back(s);
  // No edge comes near the cell, so it lies wholly inside or outside and its centre decides for
  // all of it.
  if (cell_.empty()) {
    if (Inside(column_, (u0 + u1) / 2, (v0 + v1) / 2)) pieces->push_back({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
    return true;
  }
  // Charged before the pairwise crossing test, whose cost grows with the square of the edge count.
  if (!Spend(uint64_t(cell_.size()) * cell_.size())) return false;
  // Slab borders: the cell's sides, every trim vertex in the cell, where the
  // trim crosses the cell's lower and upper sides, and where it crosses itself.
  std::vector<double> borders = {u0, u1};
  auto border = [&](double u) {
    if (u > u0 && u < u1) borders.push_back(u);
  };
  for (size_t i = 0; i < cell_.size(); i++) {
    const Segment &s = cell_[i];
    border(s.a.u), border(s.b.u);
    for (double side : {v0, v1})
      if ((s.a.v - side) * (s.b.v - side) < 0) border(s.a.u + (side - s.a.v) * (s.b.u - s.a.u) / (s.b.v - s.a.v));
    for (size_t j = i + 1; j < cell_.size(); j++) {
      const Segment &r = cell_[j];
      const double du = s.b.u - s.a.u, dv = s.b.v - s.a.v, eu = r.b.u - r.a.u, ev = r.b.v - r.a.v;
      const double d = Cross(du, dv, eu, ev);
      if (d == 0) continue;
      const double t = Cross(r.a.u - s.a.u, r.a.v - s.a.v, eu, ev) / d;
      const double q = Cross(r.a.u - s.a.u, r.a.v - s.a.v, du, dv) / d;
      // t and q are the positions along s and r. Only crossings interior to both count, as the end
      // points are borders already.
      if (t > 0 && t < 1 && q > 0 && q < 1) border(s.a.u + t * du);
    }
  }
  std::sort(borders.begin(), borders.end());
  borders.erase(std::unique(borders.begin(), borders.end()), borders.end());
  // In each slab the trim runs from side to side without crossing: the
  // pieces between neighbouring runs alternate, each tested at its middle.
  struct Run {
    double va, vm, vb;
  };
  std::vector<Run> runs;
  for (size_t k = 0; k + 1 < borders.size(); k++) {
    const double ua = borders[k], ub = borders[k + 1], um = (ua + ub) / 2;
    // Discards the pieces of earlier slabs, so a failed call never hands back part of a cell.
    if (!Spend(cell_.size() + column_.size())) return pieces->clear(), false;
    // The cell's lower and upper sides are added as runs of their own, and the sort below leaves
    // these two in place at the ends.
    runs.assign(1, Run{v0, v0, v0});
    for (const Segment &s : cell_) {
      // Edges of constant u only mark borders. Any other edge that counts spans the full slab,
      // because its ends are borders too.
      if (s.a.u == s.b.u || !(std::min(s.a.u, s.b.u) <= ua && std::max(s.a.u, s.b.u) >= ub)) continue;
      const double vm = VAt(s.a, s.b, um);
      if (!(vm > v0 && vm < v1)) continue;
      runs.push_back({std::clamp(VAt(s.a, s.b, ua), v0, v1), vm, std::clamp(VAt(s.a, s.b, ub), v0, v1)});
    }
    runs.push_back({v1, v1, v1});
    std::sort(runs.begin() + 1, runs.end() - 1, [](const Run &x, const Run &y) { return x.vm < y.vm; });
    bool inside = false;
    for (size_t r = 0; r + 1 < runs.size(); r++) {
      const Run &lo = runs[r], &hi = runs[r + 1];
      // The lowest piece reaches the cell's side, which is no crossing.
      inside = r == 0 ? Inside(column_, um, (lo.vm + hi.vm) / 2) : !inside;
      // Skipped only after the toggle above: two coincident runs enclose nothing, yet both must
      // count for the parity of the piece over them.
      if (!inside || !(hi.vm > lo.vm)) continue;
      std::vector<miTrimPoint> piece;
      // Where two runs meet at a border, two corners coincide and the quadrilateral becomes a
      // triangle. An edge from (0,0) to (1,1) in the unit cell gives the lower piece (0,0), (1,0),
      // (1,1).
      for (miTrimPoint p : {miTrimPoint{ua, lo.va}, miTrimPoint{ub, lo.vb}, miTrimPoint{ub, hi.vb},
                            miTrimPoint{ua, hi.va}})
        if (piece.empty() || !SameSpot(piece.back(), p)) piece.push_back(p);
      if (piece.size() > 1 && SameSpot(piece.back(), piece.front())) piece.pop_back();
      if (piece.size() >= 3) pieces->push_back(std::move(piece));
    }
  }
  return true;
}
