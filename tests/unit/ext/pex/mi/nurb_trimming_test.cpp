// Trim loops in the parameter plane: segment counts from hostile
// tolerances, trim curves of each order as points, loops closed by moving
// curve ends, inside intervals of iso lines, and cells cut into pieces whose
// areas add up to the even-odd inside of the loops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ext/pex/mi/nurb_trimming.h"

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
using Points = std::vector<miTrimPoint>;

// A trim curve over vectors the test keeps.
struct Curve {
  uint16_t order;
  std::vector<float> knots, points;
  bool rational = false;
  // Far beyond the knots used here, so by default a curve runs to its end.
  float tMin = 0, tMax = 1e30f;
  float tolerance = 0;
  uint16_t method = 1;
  uint8_t visibility = 1;
  // The form points into knots and points, so the Curve has to outlive it and its vectors must not
  // change meanwhile. Points are u, v pairs, or u, v, w triples when rational: nine floats then
  // make 3 points.
  miTrimCurve Form() {
    return {visibility, order, method, tolerance, tMin, tMax, uint32_t(knots.size()), knots.data(),
            uint16_t(rational ? DD_3D_POINT : DD_2D_POINT), uint32_t(points.size() / (rational ? 3 : 2)),
            points.data()};
  }
};

// A closed polygon as one curve of order 2, with the first corner repeated at the end. Four
// corners give 5 points and the knots 0 0 1 2 3 4 4, and 7 knots are points + order.
Curve Polygon(const Points &corners) {
  Curve c{2, {0}, {}};
  for (size_t k = 0; k <= corners.size(); k++) {
    const miTrimPoint &p = corners[k % corners.size()];
    c.points.insert(c.points.end(), {float(p.u), float(p.v)});
    c.knots.push_back(float(k));
  }
  c.knots.push_back(float(corners.size()));
  return c;
}

Points Rectangle(double u0, double v0, double u1, double v1) { return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}; }

// Makes one loop of each curve. forms is complete before the loops take addresses into it, since
// growth would move its elements. The curves end with this call, so the polygons handed back have
// to hold their own points.
std::vector<miTrimPolygon> Loops(std::vector<Curve> curves) {
  std::vector<miTrimCurve> forms;
  for (Curve &c : curves) forms.push_back(c.Form());
  std::vector<miTrimLoop> loops;
  for (miTrimCurve &f : forms) loops.push_back({1, &f});
  miNurbSurfaceForm form{};
  form.numTrimLoops = uint32_t(loops.size());
  form.trimLoops = loops.data();
  std::vector<miTrimPolygon> out;
  EXPECT_TRUE(miNurbPrepareTrimLoops(form, &out));
  return out;
}

void ExpectPoints(const Points &got, const Points &expected, const char *what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t k = 0; k < got.size(); k++) {
    EXPECT_NEAR(got[k].u, expected[k].u, 1e-6) << what << " point " << k;
    EXPECT_NEAR(got[k].v, expected[k].v, 1e-6) << what << " point " << k;
  }
}

// The shoelace sum, positive for counter-clockwise corners such as Rectangle gives. For the unit
// square the terms are 0, 1, 1 and 0, and half of 2 is 1.
double Area(const Points &p) {
  double a = 0;
  for (size_t k = 0; k < p.size(); k++) {
    const miTrimPoint &q = p[k], &r = p[(k + 1) % p.size()];
    a += q.u * r.v - r.u * q.v;
  }
  return a / 2;
}

TEST(NurbTrimming, SegmentsPerSpanAreClampedTruncatedTolerances) {
  struct Case {
    uint16_t method;
    double tolerance;
    uint32_t segments;
  } cases[] = {{1, 3.7, 3}, {2, 0.9, 0}, {1, -2, 0}, {1, Nan, 0}, {2, Inf, miMaxTrimSegments},
               {1, 1e30, miMaxTrimSegments}, {1, -Inf, 0}, {3, 50, 1}, {0, Nan, 1}};
  // Methods 1 and 2 truncate the tolerance, while 3 and 0 give 1 whatever it holds. Converting
  // NaN, an infinity or 1e30 to an integer is undefined in C++, so the clamping has to come before
  // the conversion.
  for (const Case &c : cases) {
    Curve curve{2, {0, 0, 1, 1}, {0, 0, 1, 1}};
    curve.method = c.method, curve.tolerance = float(c.tolerance);
    EXPECT_EQ(miTrimCurveSegments(curve.Form()), c.segments) << c.method << " " << c.tolerance;
  }
}

TEST(NurbTrimming, TrimCurvesBecomeTheirPoints) {
  // B(t) = (2t, 4t(1 - t)), the quadratic of (0, 0), (1, 2), (2, 0).
  auto bezier = [](double t) { return miTrimPoint{2 * t, 4 * t * (1 - t)}; };
  struct Case {
    const char *what;
    Curve curve;
    // The number of points set inside a span of order 3, so 3 gives the quarters. Between tMin 0.3
    // and tMax 0.6 just the quarter at 0.5 is left, and the two ends are added. The rows of orders
    // 1 and 8 pass 5 and still get their control points.
    uint32_t n;
    Points expected;
  } cases[] = {
      {"order 2 between tMin and tMax", {2, {0, 0, 1, 2, 2}, {0, 0, 1, 0, 1, 1}, false, 0.5f, 1.5f}, 0,
       {{0.5, 0}, {1, 0}, {1, 0.5}}},
      {"order 2 rational", {2, {0, 0, 1, 2, 2}, {0, 0, 2, 2, 0, 2, 2, 2, 2}, true, 0.5f, 1.5f}, 0,
       {{0.5, 0}, {1, 0}, {1, 0.5}}},
      {"order 3, three steps", {3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 0}}, 3,
       {bezier(0), bezier(0.25), bezier(0.5), bezier(0.75), bezier(1)}},
      {"order 3 from tMin to tMax", {3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 0}, false, 0.3f, 0.6f}, 3,
       {bezier(0.3f), bezier(0.5), bezier(0.6f)}},
      {"order 3, weights 2", {3, {0, 0, 0, 1, 1, 1}, {0, 0, 2, 2, 4, 2, 4, 0, 2}, true}, 1,
       {bezier(0), bezier(0.5), bezier(1)}},
      {"order 1: the control points", {1, {0, 1, 2}, {0.1f, 0.2f, 0.3f, 0.4f}}, 5, {{0.1, 0.2}, {0.3, 0.4}}},
      {"order 8: the control points, w = 0 left out",
       {8, std::vector<float>(10, 0), {1, 1, 1, 5, 5, 0}, true}, 5, {{1, 1}}},
      {"knots not points + order", {3, {0, 0, 1, 1}, {0, 0, 1, 2, 2, 0}}, 3, {}},
      {"no points", {2, {0, 1}, {}}, 3, {}},
      {"order 0", {0, {0, 1}, {0, 0, 1, 1}}, 3, {}},
  };
  // The last three rows are malformed curves, which give an empty list.
  for (Case &c : cases) ExpectPoints(miTessellateTrimCurve(c.curve.Form(), c.n), c.expected, c.what);
}

TEST(NurbTrimming, LoopsCloseByMovingCurveEnds) {
  // The second curve starts off the first one's end and ends off its start.
  Curve first{2, {0, 0, 1, 2, 2}, {0, 0, 1, 0, 1, 1}};
  Curve second{2, {0, 0, 1, 2, 2}, {0.9f, 1.1f, 0, 1, 0.1f, 0.1f}};
  second.visibility = 0;
  std::vector<miTrimCurve> curves = {first.Form(), second.Form()};
  Curve line{2, {0, 0, 1, 1}, {0, 0, 1, 1}};
  miTrimCurve lineForm = line.Form();
  std::vector<miTrimLoop> loops = {{2, curves.data()}, {0, nullptr}, {1, &lineForm}};
  miNurbSurfaceForm form{};
  form.numTrimLoops = uint32_t(loops.size());
  form.trimLoops = loops.data();
  std::vector<miTrimPolygon> out;
  ASSERT_TRUE(miNurbPrepareTrimLoops(form, &out));
  ASSERT_EQ(out.size(), 1u);  // the empty loop and the two-point loop hold nothing
  // The second curve's start (0.9, 1.1) moves onto (1, 1) and its end (0.1, 0.1) onto (0, 0).
  // Shared corners are kept once, so 3 + 3 points become 4.
  ExpectPoints(out[0].points, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "closed loop");
  // A flag belongs to the edge that leaves its point: two edges of the visible first curve, then
  // two of the second.
  EXPECT_EQ(out[0].visible, (std::vector<uint8_t>{1, 1, 0, 0}));
  // The bounds are those of the moved points; the 1.1 given for the second curve would otherwise
  // be vMax.
  EXPECT_EQ(std::vector<double>({out[0].uMin, out[0].uMax, out[0].vMin, out[0].vMax}), std::vector<double>({0, 1, 0, 1}));
}

TEST(NurbTrimming, LoopsStayWithinTheirPointBudget) {
  Curve fine{3, {}, {}};
  for (int k = 0; k < 200; k++) fine.points.insert(fine.points.end(), {float(std::cos(k)), float(std::sin(k))});
  for (int k = 0; k < 203; k++) fine.knots.push_back(float(k));
  // Asks for miMaxTrimSegments on each span. The loop has to be thinned to fit the budget, not
  // refused.
  fine.tolerance = 1e30f;
  std::vector<miTrimPolygon> loops = Loops({fine});
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_LE(loops[0].points.size(), miMaxTrimPoints);
  EXPECT_GT(loops[0].points.size(), 200u * 8);  // segments gave way, not all of them
  // Control points alone beyond the budget: the loops are refused.
  Curve many{1, std::vector<float>(miMaxTrimPoints + 2, 0), {}};
  // One point more than the budget, on a curve of order 1, which has no segments to give up.
  for (uint64_t k = 0; k <= miMaxTrimPoints; k++) many.points.insert(many.points.end(), {float(k), float(k % 2)});
  miTrimCurve curve = many.Form();
  miTrimLoop loop{1, &curve};
  miNurbSurfaceForm form{};
  form.numTrimLoops = 1, form.trimLoops = &loop;
  std::vector<miTrimPolygon> out;
  EXPECT_FALSE(miNurbPrepareTrimLoops(form, &out));
}

TEST(NurbTrimming, IsoIntervalsFollowTheEvenOddRule) {
  using Intervals = std::vector<std::pair<double, double>>;
  std::vector<miTrimPolygon> square = Loops({Polygon(Rectangle(0.2, 0.2, 0.8, 0.8))});
  std::vector<miTrimPolygon> nested = Loops({Polygon(Rectangle(0.1, 0.1, 0.9, 0.9)), Polygon(Rectangle(0.3, 0.3, 0.7, 0.7))});
  std::vector<miTrimPolygon> diamond = Loops({Polygon({{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}})});
  struct Case {
    const char *what;
    const std::vector<miTrimPolygon> &loops;
    bool constantU;
    // With constantU the line is u = value, and start, end and the expected intervals are in v;
    // without it the two swap.
    double value, start, end;
    Intervals expected;
  } cases[] = {
      {"through the square", square, true, 0.5, 0, 1, {{0.2, 0.8}}},
      {"along v", square, false, 0.5, 0, 1, {{0.2, 0.8}}},
      {"beside it", square, true, 0.1, 0, 1, {}},
      {"within a shorter range", square, true, 0.5, 0.5, 0.7, {{0.5, 0.7}}},
      {"nested: a ring", nested, true, 0.5, 0, 1, {{0.1, 0.3}, {0.7, 0.9}}},
      {"through two vertices", diamond, true, 0.5, 0, 1, {{0, 1}}},
      {"touching a vertex", diamond, true, 1.0, 0, 1, {}},
      {"no loops", {}, true, 0.5, 0, 1, {}},
  };
  // Vertices on the line need care. At u = 0.5 the diamond is entered at (0.5, 0) and left at
  // (0.5, 1), so each corner counts as one crossing. At u = 1 the corner (1, 0.5) has to count as
  // none or two, or an interval would stay open.
  for (const Case &c : cases) {
    Intervals got = miNurbIsoIntervals(c.loops, c.constantU, c.value, c.start, c.end);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_NEAR(got[k].first, c.expected[k].first, 1e-6) << c.what;
      EXPECT_NEAR(got[k].second, c.expected[k].second, 1e-6) << c.what;
    }
  }
}

// The pieces of each cell of an n x n grid over [0, 1]^2: convex, within
// their cell, and all together of the given area.
void ExpectCutArea(const std::vector<miTrimPolygon> &loops, int n, double area, const char *what) {
  miTrimCutter cutter(loops);
  std::vector<Points> pieces;
  double total = 0;
  for (int i = 0; i < n; i++) {
    const double u0 = double(i) / n, u1 = double(i + 1) / n;
    // Sets the u range for the Cell calls that follow, so it has to come before them in each
    // column.
    cutter.Column(u0, u1);
    for (int j = 0; j < n; j++) {
      const double v0 = double(j) / n, v1 = double(j + 1) / n;
      // pieces is refilled by the call; leftovers of the cell before would be added to the total
      // twice.
      ASSERT_TRUE(cutter.Cell(v0, v1, &pieces)) << what;
      for (const Points &piece : pieces) {
        ASSERT_GE(piece.size(), 3u) << what;
        for (size_t k = 0; k < piece.size(); k++) {
          const miTrimPoint &p = piece[k], &q = piece[(k + 1) % piece.size()], &r = piece[(k + 2) % piece.size()];
          // Compared without a tolerance, so a point cut on a cell's side has to carry exactly
          // that side's coordinate.
          EXPECT_TRUE(p.u >= u0 && p.u <= u1 && p.v >= v0 && p.v <= v1) << what;
          // The cross product of two successive edges, not negative for a left turn or a straight
          // line. The pieces thus run counter-clockwise, and their areas add up instead of
          // cancelling.
          EXPECT_GE((q.u - p.u) * (r.v - q.v) - (q.v - p.v) * (r.u - q.u), -1e-12) << what << ": convex";
        }
        total += Area(piece);
      }
    }
  }
  EXPECT_NEAR(total, area, 1e-6) << what;  // the loops hold floats
}

TEST(NurbTrimming, CellPiecesCoverTheEvenOddInside) {
  Points circle;
  // In float, as the trim curve holds it.
  for (int k = 0; k < 40; k++)
    circle.push_back({float(0.5 + 0.37 * std::cos(k * M_PI / 20)), float(0.5 + 0.41 * std::sin(k * M_PI / 20))});
  struct Case {
    const char *what;
    std::vector<Points> loops;
    // Worked out by the even-odd rule: two squares of 0.36 overlap in 0.04, which drops out of
    // both and leaves 0.64. The bow tie crosses itself at (0.5, 0.5) and leaves two triangles of
    // 0.25.
    double area;
  } cases[] = {
      {"a rectangle inside", {Rectangle(0.2, 0.3, 0.6, 0.9)}, 0.24},
      {"around the whole range", {Rectangle(-1, -1, 2, 2)}, 1},
      {"outside the range", {Rectangle(1.5, 0.2, 1.9, 0.4)}, 0},
      {"a ring", {Rectangle(-1, -1, 2, 2), Rectangle(0.25, 0.25, 0.75, 0.75)}, 0.75},
      {"overlapping: the overlap is out", {Rectangle(0, 0, 0.6, 0.6), Rectangle(0.4, 0.4, 1, 1)}, 0.64},
      {"a triangle across the range", {{{-1, -1}, {2, -1}, {2, 2}}}, 0.5},
      {"along the range's side", {Rectangle(0, 0, 0.5, 1)}, 0.5},
      {"a bow tie", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, 0.5},
      {"a circle", {circle}, Area(circle)},
      {"twice the same loop", {Rectangle(0.1, 0.1, 0.4, 0.4), Rectangle(0.1, 0.1, 0.4, 0.4)}, 0},
  };
  for (const Case &c : cases) {
    std::vector<Curve> curves;
    for (const Points &loop : c.loops) curves.push_back(Polygon(loop));
    std::vector<miTrimPolygon> loops = Loops(curves);
    // Thirds put cell sides beside the ring's inner edges at 0.25 and 0.75, eighths put them right
    // on those edges.
    for (int n : {1, 3, 8}) ExpectCutArea(loops, n, c.area, c.what);
  }
}

TEST(NurbTrimming, CuttingStopsWhenItsBudgetIsSpent) {
  Points zigzag;
  for (int k = 0; k < 8000; k++) zigzag.push_back({0.5 + 0.4 * std::cos(k * 0.1), 0.5 + 0.4 * std::sin(k * 0.7)});
  std::vector<miTrimPolygon> loops = Loops({Polygon(zigzag)});
  miTrimCutter cutter(loops);
  std::vector<Points> pieces;
  cutter.Column(0, 1);
  // One cell takes in the whole zigzag. When the budget runs out no pieces are handed back, so a
  // part cannot pass for the whole.
  EXPECT_FALSE(cutter.Cell(0, 1, &pieces));
  EXPECT_TRUE(pieces.empty());
  // The budget belongs to the cutter, not to the call, so once spent it fails the next call too.
  // The result has to be read, since true with no pieces means a cell outside the loops.
  EXPECT_FALSE(cutter.Cell(0, 1, &pieces));
}

}  // namespace
