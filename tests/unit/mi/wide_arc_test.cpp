// The generic wide arcs against the protocol's outline: whole wide circles
// and ellipses from the span tables, partial arcs cut by their end faces
// with butt, round and projecting caps, thin ellipses whose inner curve
// folds, arcs of zero height, large thin ellipses the zero-width code hands
// over, dashes, joins, and arcs far outside the drawable; every pixel
// painted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "drawing_model/arcs.h"
#include "gc.h"
#include "mi_drawing.h"
#include "span_recorder.h"
#include "mi/wide_arc_internal.h"

using mi_test::SpanRecorder;

namespace {

std::string Compare(const SpanRecorder &r, const drawing_model::WideArcModel &m) {
  std::ostringstream why;
  int missing = 0, extra = 0;
  for (const auto &xy : m.in)
    if (!r.painted.count(xy) && ++missing <= 5) why << " missing (" << xy.first << "," << xy.second << ")";
  for (const auto &[xy, list] : r.painted)
    if (!m.in.count(xy) && !m.uncertain.count(xy) && ++extra <= 5)
      why << " extra (" << xy.first << "," << xy.second << ")";
  if (missing || extra) why << " missing " << missing << " extra " << extra;
  return why.str();
}

// The server follows the outline exactly but where the inner curve folds
// on itself near an end face of a partial arc (a line width wider than the
// ellipse's smallest radius of curvature); there it may stray up to
// half a pixel.
double SlackFor(const WireArc &arc, int lw) {
  const double a = arc.width / 2.0, b = arc.height / 2.0;
  const bool whole = arc.angle2 >= 23040 || arc.angle2 <= -23040;
  if (whole || a == b || a == 0 || b == 0) return 1e-6;
  return lw / 2.0 > std::min(a * a / b, b * b / a) ? 0.5 : 1e-6;
}

// Caps are painted over the arc's end (invisibly under these raster ops);
// without them each pixel is painted once.
void ExpectWide(SpanRecorder &r, const WireArc &arc, int lw, unsigned cap) {
  const double slack = SlackFor(arc, lw);
  r.Clear();
  r.gc.lineWidth = uint16_t(lw);
  r.gc.capStyle = cap;
  WireArc given = arc;
  miPolyArcWide(&r.drawable, &r.gc, 1, &given);
  WireArc absolute = arc;
  absolute.x = int16_t(arc.x + r.drawable.x);
  absolute.y = int16_t(arc.y + r.drawable.y);
  const auto m = drawing_model::WideArcPixels(absolute, lw, cap, r.drawable.x, r.drawable.y,
                                              r.drawable.x + r.drawable.width, r.drawable.y + r.drawable.height, slack);
  SCOPED_TRACE(testing::Message() << arc.x << "," << arc.y << " " << arc.width << "x" << arc.height << " angles "
                                  << arc.angle1 << " " << arc.angle2 << " lw " << lw << " cap " << cap);
  EXPECT_EQ(Compare(r, m), "");
  if (cap == CapButt) {
    EXPECT_EQ(r.PaintedTwice(), 0);
  }
  EXPECT_EQ(r.outside, 0);
}

TEST(WideArcs, WholeCirclesAndEllipses) {
  SpanRecorder r(220, 180, 3, 2);
  for (int lw : {1, 2, 3, 4, 7, 10, 21, 40})
    for (auto [w, h] : {std::pair{60, 60}, {61, 61}, {10, 10}, {5, 5}, {100, 60}, {61, 100}, {33, 20}, {150, 9}}) {
      ExpectWide(r, {20, 15, uint16_t(w), uint16_t(h), 0, 23040}, lw, CapButt);
    }
}

TEST(WideArcs, PartialArcsWithEveryCap) {
  SpanRecorder r(220, 180, 3, 2);
  std::mt19937 rng(3);
  for (int i = 0; i < 150; ++i) {
    const bool circle = rng() % 2;
    const uint16_t w = uint16_t(8 + rng() % 120), h = circle ? w : uint16_t(8 + rng() % 120);
    const int lw = 1 + int(rng() % 16);
    const unsigned cap = std::vector<unsigned>{CapButt, CapRound, CapProjecting}[rng() % 3];
    const int16_t a1 = int16_t(int(rng() % 46080) - 23040), a2 = int16_t(int(rng() % 46079) - 23039);
    ExpectWide(r, {int16_t(20 + rng() % 40), int16_t(20 + rng() % 30), w, h, a1, a2}, lw, cap);
  }
}

TEST(WideArcs, ThinEllipsesWithWideLines) {
  SpanRecorder r(220, 120);
  ExpectWide(r, {50, 50, 100, 10, 0, 23040}, 20, CapButt);
  ExpectWide(r, {50, 50, 100, 10, 1000, 9000}, 20, CapButt);
  ExpectWide(r, {50, 20, 10, 80, 3000, 12000}, 15, CapRound);
}

TEST(WideArcs, ArcsOfZeroHeightAreRectangles) {
  SpanRecorder r(100, 60);
  r.gc.lineWidth = 10;
  WireArc flat = {10, 30, 50, 0, 0, 11520};
  miPolyArcWide(&r.drawable, &r.gc, 1, &flat);
  std::set<std::pair<int, int>> want;
  for (int y = 25; y < 35; ++y)
    for (int x = 10; x < 60; ++x) want.insert({x, y});
  EXPECT_EQ(r.Pixels(), want);
}

TEST(WideArcs, LargeThinEllipsesGoToTheWideCode) {
  SpanRecorder r(1000, 600);
  WireArc big = {10, 20, 900, 500, 0, 23040};
  miPolyArcZeroWidth(&r.drawable, &r.gc, 1, &big);
  std::vector<std::pair<int, int>> points;
  for (const auto &[xy, list] : r.painted) points.push_back({xy.first - 10, xy.second - 20});
  EXPECT_GT(points.size(), 2000u);
  EXPECT_EQ(drawing_model::CheckThinArc({0, 0, 900, 500, 0, 23040}, points), "");
  EXPECT_EQ(r.PaintedTwice(), 0);
}

TEST(WideArcs, DoubleDashesCoverTheSolidArc) {
  SpanRecorder r(200, 200);
  std::vector<uint8_t> dashes = {9, 5, 3, 7};
  r.gc.dashes = dashes.data();
  r.gc.dashCount = 4;
  r.gc.dashOffset = 3;
  r.gc.lineWidth = 6;
  r.gc.capStyle = CapButt;
  WireArc arc = {30, 30, 130, 110, 500, 17000};
  r.gc.lineStyle = LineSolid;
  miPolyArcWide(&r.drawable, &r.gc, 1, &arc);
  const auto solid = r.Pixels();
  r.Clear();
  r.gc.lineStyle = LineDoubleDash;
  r.gc.foreground = 1;
  r.gc.background = 2;
  miPolyArcWide(&r.drawable, &r.gc, 1, &arc);
  EXPECT_EQ(r.gc.foreground, 1u);
  const auto fg = r.Pixels(1), bg = r.Pixels(2);
  EXPECT_FALSE(fg.empty());
  EXPECT_FALSE(bg.empty());
  std::set<std::pair<int, int>> both = fg;
  both.insert(bg.begin(), bg.end());
  int differ = 0;
  for (auto xy : solid) differ += !both.count(xy);
  for (auto xy : both) differ += !solid.count(xy);
  EXPECT_LT(differ, 40);  // only along the dashes' cross-sections
  r.Clear();
  r.gc.lineStyle = LineOnOffDash;
  miPolyArcWide(&r.drawable, &r.gc, 1, &arc);
  int outsideFg = 0;
  for (auto xy : r.Pixels()) outsideFg += !fg.count(xy);
  EXPECT_LT(outsideFg, 20);
}

// Each dash of a dashed arc draws from the table of the whole ellipse: a tall
// one (more rows than the cache keeps) is worked out once, not once a dash.
TEST(WideArcs, ATallEllipseTableServesEveryDashOfItsArc) {
  const mi_wide_arc::Arc tall = {0, 0, 676, 32767, 5760, 23040};
  mi_wide_arc::SpanTable *table = mi_wide_arc::WideEllipseSpans(859, tall);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(mi_wide_arc::WideEllipseSpans(859, tall), table);
  mi_wide_arc::Arc taller = tall;
  taller.height = 32001;
  mi_wide_arc::SpanTable *other = mi_wide_arc::WideEllipseSpans(859, taller);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->k, (32001 >> 1) + (858 >> 1));
}

TEST(WideArcs, MeetingArcsAreJoined) {
  SpanRecorder r(200, 200);
  r.gc.lineWidth = 12;
  r.gc.capStyle = CapButt;
  for (unsigned join : {JoinRound, JoinMiter, JoinBevel}) {
    r.Clear();
    r.gc.joinStyle = join;
    std::vector<WireArc> arcs = {{40, 40, 100, 100, 0, 5760}, {40, 40, 100, 100, 5760, 5760}};
    miPolyArcWide(&r.drawable, &r.gc, 2, arcs.data());
    const auto half = drawing_model::WideArcPixels({40, 40, 100, 100, 0, 11520}, 12, CapButt, 0, 0, 200, 200);
    int missing = 0;
    for (auto xy : half.in) missing += !r.painted.count(xy);
    EXPECT_EQ(missing, 0) << join;
    EXPECT_EQ(r.PaintedTwice(), 0) << join;
  }
}

TEST(WideArcs, FarArcsStayInsideTheDrawable) {
  SpanRecorder r(100, 100);
  for (const WireArc arc : {WireArc{0, 0, 65535, 65535, 0, 23040}, WireArc{-32768, -32768, 65535, 65535, 0, 23040},
                            WireArc{-60, -60, 200, 200, 2000, 9000}, WireArc{-32768, 10, 65535, 65535, 10000, 3000}}) {
    for (int lw : {3, 40, 2000}) ExpectWide(r, arc, lw, CapRound);
  }
  r.Clear();
  r.gc.lineWidth = 65535;
  WireArc huge = {40, 40, 20, 20, 0, 23040};
  miPolyArcWide(&r.drawable, &r.gc, 1, &huge);
  EXPECT_EQ(r.outside, 0);
  EXPECT_EQ(r.Pixels().size(), 10000u);
  SpanRecorder far(200, 100, -32400, 0);
  far.gc.lineWidth = 9;
  WireArc away = {-32600, 10, 300, 60, 0, 23040};
  miPolyArcWide(&far.drawable, &far.gc, 1, &away);
  EXPECT_TRUE(far.painted.empty());
}

}  // namespace
