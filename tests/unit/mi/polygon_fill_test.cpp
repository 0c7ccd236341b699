// The generic FillPoly against the per-pixel polygon model: convex polygons
// through the two-chain walk, general and self-intersecting ones by the
// even-odd and the winding rule, relative coordinates, degenerate shapes,
// and a drawable far off the 16-bit grid; every pixel painted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "drawing_model/polygons.h"
#include "mi_spans.h"
#include "span_recorder.h"

using drawing_model::IntPoint;
using mi_test::SpanRecorder;

namespace {

// The convex hull of the points, in order around it.
std::vector<WirePoint> Hull(std::vector<WirePoint> p) {
  // Both chain walks below rely on this order, by x and then by y among points of equal x.
  std::sort(p.begin(), p.end(), [](WirePoint a, WirePoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](WirePoint o, WirePoint a, WirePoint b) {
    // Widen before multiplying: 16-bit coordinates can differ by 65535, and the product of two
    // such differences does not fit in 32 bits. Zero means the three points are collinear.
    return int64_t(a.x - o.x) * (b.y - o.y) - int64_t(a.y - o.y) * (b.x - o.x);
  };
  std::vector<WirePoint> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The second chain runs back from the last point but one. The limit t keeps it from popping
  // points of the first chain. The input must not be empty, since size() - 1 is unsigned.
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The second chain ends on the starting point again, so that repeat is dropped. Collinear or
  // equal points leave fewer than 3 vertices, which the callers skip.
  h.resize(k > 1 ? k - 1 : k);
  return h;
}

std::vector<IntPoint> Model(const std::vector<WirePoint> &p, int ox, int oy) {
  std::vector<IntPoint> out;
  // The origin is added in 64 bits, so a vertex far outside the 16-bit range keeps its true place
  // in the model.
  for (WirePoint q : p) out.push_back({int64_t(q.x) + ox, int64_t(q.y) + oy});
  return out;
}

std::vector<WirePoint> RandomPoints(std::mt19937 &rng, int n, int spread) {
  std::vector<WirePoint> p;
  // With a spread of 160 the values run from -20 to 139, so polygons stick out of a 120 by 100
  // drawable on each side.
  for (int i = 0; i < n; ++i) p.push_back({int16_t(int(rng() % spread) - 20), int16_t(int(rng() % spread) - 20)});
  return p;
}

// The points are taken by value because the fill gets a writable pointer and may change them,
// while callers reuse the same polygon for a second fill.
void ExpectFill(SpanRecorder &r, std::vector<WirePoint> points, int shape, bool winding) {
  r.Clear();
  r.gc.fillRule = winding ? WindingRule : EvenOddRule;
  const drawing_model::PixelSet want =
      drawing_model::PolygonPixels(Model(points, r.drawable.x, r.drawable.y), winding, r.drawable.x, r.drawable.y,
                                   r.drawable.x + r.drawable.width, r.drawable.y + r.drawable.height);
  miFillPolyGeneric(&r.drawable, &r.gc, shape, 0, int(points.size()), points.data());
  EXPECT_EQ(r.Pixels(), want);
  // A pixel set cannot show a pixel that was painted twice, so this needs its own check.
  EXPECT_EQ(r.PaintedTwice(), 0);
  EXPECT_TRUE(r.sortedAlways);
}

TEST(MiPolygonFill, ConvexPolygonsMatchTheModel) {
  std::mt19937 rng(1);
  SpanRecorder r(120, 100);
  for (int i = 0; i < 60; ++i) {
    std::vector<WirePoint> hull = Hull(RandomPoints(rng, 3 + int(rng() % 12), 160));
    if (hull.size() < 3) continue;
    if (rng() % 2) std::reverse(hull.begin(), hull.end());
    // Any vertex may come first and either direction may be used, so the convex walk cannot count
    // on starting at the top.
    std::rotate(hull.begin(), hull.begin() + rng() % hull.size(), hull.end());
    ExpectFill(r, hull, ShapeConvex, false);
    // A convex outline covers the same pixels by both rules, so the rule may be picked at random
    // here.
    ExpectFill(r, hull, ShapeComplex, rng() % 2);
  }
}

TEST(MiPolygonFill, GeneralPolygonsByBothRules) {
  std::mt19937 rng(2);
  SpanRecorder r(120, 100);
  for (int i = 0; i < 120; ++i) {
    std::vector<WirePoint> p = RandomPoints(rng, 3 + int(rng() % 14), 160);
    // Four rounds in a row meet each pairing of shape and rule: i = 0 is nonconvex with winding, 1
    // complex with even-odd, 2 nonconvex with even-odd, 3 complex with winding.
    ExpectFill(r, p, i % 2 ? ShapeComplex : ShapeNonconvex, i % 3 == 0);
  }
}

TEST(MiPolygonFill, StarCentreEmptyByEvenOddFilledByWinding) {
  SpanRecorder r(60, 60);
  // The outline goes round the centre twice: an even count leaves (30, 30) empty, a nonzero
  // winding number fills it.
  std::vector<WirePoint> star = {{30, 2}, {47, 55}, {3, 22}, {57, 22}, {13, 55}};
  ExpectFill(r, star, ShapeComplex, false);
  EXPECT_EQ(r.Pixels().count({30, 30}), 0u);
  ExpectFill(r, star, ShapeComplex, true);
  EXPECT_EQ(r.Pixels().count({30, 30}), 1u);
}

TEST(MiPolygonFill, RectangleRowsAreHalfOpenInEitherOrder) {
  SpanRecorder r(20, 20);
  std::vector<WirePoint> rect = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  for (int pass = 0; pass < 2; ++pass) {
    r.Clear();
    std::vector<WirePoint> p = rect;
    miFillPolyGeneric(&r.drawable, &r.gc, ShapeConvex, 0, 4, p.data());
    // Columns 0 to 9 and rows 0 to 4 make 50 pixels; the right column 10 and the bottom row 5 stay
    // out.
    EXPECT_EQ(r.Pixels().size(), 50u);
    EXPECT_EQ(r.Pixels().count({9, 4}), 1u);
    EXPECT_EQ(r.Pixels().count({10, 4}), 0u);
    EXPECT_EQ(r.Pixels().count({9, 5}), 0u);
    std::reverse(rect.begin(), rect.end());
  }
}

TEST(MiPolygonFill, DegenerateAndRelativeInput) {
  SpanRecorder r(40, 40);
  // Three points on row 5 enclose no rows, and the two-point outline below has no inside, so
  // nothing may be painted.
  std::vector<WirePoint> flat = {{1, 5}, {30, 5}, {12, 5}};
  miFillPolyGeneric(&r.drawable, &r.gc, ShapeComplex, 0, 3, flat.data());
  miFillPolyGeneric(&r.drawable, &r.gc, ShapeConvex, 0, 3, flat.data());
  std::vector<WirePoint> two = {{1, 1}, {30, 30}};
  miFillPolyGeneric(&r.drawable, &r.gc, ShapeComplex, 0, 2, two.data());
  EXPECT_TRUE(r.painted.empty());
  // Each point after the first is an offset from the one before: (2,2), (22,2), (22,12), (2,12), a
  // box of 20 by 10 pixels.
  std::vector<WirePoint> relative = {{2, 2}, {20, 0}, {0, 10}, {-20, 0}};
  miFillPolyGeneric(&r.drawable, &r.gc, ShapeConvex, 1, 4, relative.data());
  EXPECT_EQ(r.Pixels().size(), 200u);
  EXPECT_EQ(relative[2].x, 22);  // the caller's points are absolute now
  EXPECT_EQ(relative[2].y, 12);
}

// A window at x = -32600: vertices plus the origin leave the 16-bit range
// on both sides, and only the window's own pixels are painted, as the model
// places them.
TEST(MiPolygonFill, DrawableFarOffTheGrid) {
  std::mt19937 rng(3);
  SpanRecorder r(300, 80, -32600, 10);
  for (int i = 0; i < 30; ++i) {
    std::vector<WirePoint> p;
    // The bound is drawn afresh at each test of the loop, so a polygon gets between 3 and 8
    // points.
    for (int k = 0; k < 3 + int(rng() % 6); ++k)
      p.push_back({int16_t(rng() % 2 ? int(rng() % 65536) - 32768 : int(rng() % 400)), int16_t(int(rng() % 140) - 30)});
    ExpectFill(r, p, ShapeComplex, i % 2);
    std::vector<WirePoint> hull = Hull(p);
    if (hull.size() >= 3) ExpectFill(r, hull, ShapeConvex, false);
  }
}

}  // namespace
