// The generic arcs: thin arcs listed by the quadrant walk (their point
// counts and end points, angle clamping and sweep direction, the checks of
// the thin-arc model over many sizes and angles), dashes along arcs, and
// PolyFillArc against the protocol's pixel rule for whole ellipses, pie
// slices and chords, in integers and in double precision, with arcs far
// outside the drawable.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "drawing_model/arcs.h"
#include "gc.h"
#include "mi_arcs.h"
#include "mi_spans.h"
#include "span_recorder.h"

using mi_test::SpanRecorder;

namespace {

// Runs the arc code on fixed and seeded random arcs and compares the pixels with point lists,
// symmetries or the drawing model. Thin arcs are checked twice: ListPoints takes the raw list from
// miZeroArcListPoints, and ArcRecorder draws through a GC whose pixels must match that list.
// Filled arcs go through ExpectFilled, which draws on a SpanRecorder and asks the model for the
// same arc. Angles are in 1/64 degree, so 5760 is a quarter turn and 23040 a whole one.
std::vector<std::pair<int, int>> ListPoints(const WireArc &arc) {
  // The lister is given no capacity and returns the end of what it wrote, so the buffer must be
  // large enough beforehand: for 20 x 10 it holds 4 * (20 + 5 + 4) = 116 points, against 44 listed
  // for the whole arc.
  std::vector<miPoint32> buffer(4 * (std::max(arc.width, arc.height) + std::min(arc.width, arc.height) / 2 + 4));
  miPoint32 *end = miZeroArcListPoints(arc, buffer.data());
  std::vector<std::pair<int, int>> out;
  for (miPoint32 *p = buffer.data(); p != end; ++p) out.push_back({p->x, p->y});
  return out;
}

std::set<std::pair<int, int>> Distinct(const std::vector<std::pair<int, int>> &p) { return {p.begin(), p.end()}; }

TEST(ZeroArcs, WholeArcsListEachPointOnce) {
  const struct {
    uint16_t w, h;
    size_t points;
  } cases[] = {{10, 10, 28}, {11, 11, 32}, {20, 10, 44}};
  for (const auto &c : cases) {
    const auto points = ListPoints({0, 0, c.w, c.h, 0, 23040});
    EXPECT_EQ(Distinct(points).size(), c.points) << c.w << "x" << c.h;
    // Equal raw and distinct counts show that no point is listed twice, not even where quadrants
    // meet.
    EXPECT_EQ(points.size(), c.points) << c.w << "x" << c.h;
  }
}

TEST(ZeroArcs, AQuarterFromEitherEndListsTheSamePoints) {
  const auto quarter = Distinct(ListPoints({0, 0, 20, 10, 0, 5760}));
  EXPECT_EQ(quarter.size(), 12u);
  EXPECT_TRUE(quarter.count({20, 5}));
  EXPECT_TRUE(quarter.count({10, 0}));
  EXPECT_EQ(Distinct(ListPoints({0, 0, 20, 10, 5760, -5760})), quarter);
  // Clockwise from 0: the mirror image below the centre.
  std::set<std::pair<int, int>> mirror;
  // The centre lies at y = 5, so reflection maps y to 10 - y: the top point (10, 0) becomes (10,
  // 10).
  for (auto [x, y] : quarter) mirror.insert({x, 10 - y});
  const auto below = Distinct(ListPoints({0, 0, 20, 10, 0, -5760}));
  EXPECT_EQ(below, mirror);
  EXPECT_TRUE(below.count({10, 10}));
}

TEST(ZeroArcs, DegenerateSizesAndClampedAngles) {
  EXPECT_TRUE(ListPoints({0, 0, 0, 0, 0, 23040}).empty());
  EXPECT_EQ(Distinct(ListPoints({0, 0, 0, 1, 0, 23040})).size(), 2u);
  // A sweep beyond a full turn is cut to 23040; the lists are compared as vectors, so the order of
  // the points must agree too.
  EXPECT_EQ(ListPoints({3, 4, 30, 17, 0, 30000}), ListPoints({3, 4, 30, 17, 0, 23040}));
  std::mt19937 rng(5);
  for (int i = 0; i < 200; ++i) {
    const uint16_t w = uint16_t(rng() % 60), h = uint16_t(rng() % 60);
    const int16_t a1 = int16_t(rng() % 23040), a2 = int16_t(1 + rng() % 23039);
    // Both arcs span the same angles from opposite ends. With a1 = 1000 and a2 = 3000, one runs
    // from -2000 up to 1000, the other from 1000 down to -2000. The ranges of a1 and a2 keep the
    // difference within 16 bits.
    const WireArc forward = {0, 0, w, h, int16_t(a1 - a2), a2}, backward = {0, 0, w, h, a1, int16_t(-a2)};
    EXPECT_EQ(Distinct(ListPoints(forward)), Distinct(ListPoints(backward))) << w << "x" << h << " " << a1 << " " << a2;
  }
}

TEST(ZeroArcs, ExactQuadrantAnglesEndOnTheAxes) {
  for (int q = 0; q < 4; ++q) {
    const auto points = Distinct(ListPoints({0, 0, 40, 30, int16_t(q * 5760), 5760}));
    // The axis points in counterclockwise order: right, top, left, bottom. Quarter q runs from
    // ends[q] to the next one, and the % 4 takes the last quarter from the bottom back to the
    // right.
    const std::pair<int, int> ends[4] = {{40, 15}, {20, 0}, {0, 15}, {20, 30}};
    EXPECT_TRUE(points.count(ends[q])) << q;
    EXPECT_TRUE(points.count(ends[(q + 1) % 4])) << q;
  }
}

TEST(ZeroArcs, EveryArcFollowsItsEllipse) {
  std::mt19937 rng(17);
  for (int i = 0; i < 600; ++i) {
    const bool circle = rng() % 3 == 0;
    const uint16_t w = uint16_t(rng() % (i % 10 == 0 ? 400 : 50)), h = circle ? w : uint16_t(rng() % 50);
    const int16_t a1 = int16_t(int(rng() % 46080) - 23040);
    // One arc in four is a full turn; the others sweep either way by less than one, and a sweep of
    // 0 can occur.
    const int16_t a2 = rng() % 4 == 0 ? int16_t(23040) : int16_t(int(rng() % 46079) - 23039);
    const WireArc arc = {int16_t(rng() % 10), int16_t(rng() % 10), w, h, a1, a2};
    SCOPED_TRACE(testing::Message() << w << "x" << h << " angles " << a1 << " " << a2);
    EXPECT_EQ(drawing_model::CheckThinArc(arc, ListPoints(arc)), "");
  }
}

// The generic PolyArc through a recording GC: points, spans for dashes.
struct ArcRecorder : SpanRecorder {
  ArcRecorder(int w, int h, int x = 0, int y = 0) : SpanRecorder(w, h, x, y) {}
  // The vector is taken by value, so the drawing code gets writable records without touching the
  // caller's arcs.
  void Arcs(std::vector<WireArc> arcs) { miPolyArcZeroWidth(&drawable, &gc, int(arcs.size()), arcs.data()); }
};

TEST(ZeroArcs, SolidArcsDrawTheirListedPointsInsideTheDrawable) {
  ArcRecorder r(60, 50, 7, 3);
  const WireArc arc = {-10, 5, 50, 70, 1000, 15000};
  r.Arcs({arc});
  std::set<std::pair<int, int>> want;
  // Listed points are relative to the drawable, while the recorder works in absolute coordinates.
  // A point is first clipped to 60 x 50 and then moved by the origin, so (0, 0) is expected at (7,
  // 3).
  for (auto [x, y] : ListPoints(arc))
    if (x >= 0 && y >= 0 && x < 60 && y < 50) want.insert({x + 7, y + 3});
  EXPECT_EQ(r.Pixels(), want);
  EXPECT_EQ(r.outside, 0);
}

TEST(ZeroArcs, DashesCoverTheSolidArcAndContinueAcrossMeetingArcs) {
  ArcRecorder r(200, 200);
  std::vector<uint8_t> dashes = {5, 3, 2, 4};
  // The GC is given a bare pointer, so the vector must live until the last drawing call.
  r.gc.dashes = dashes.data();
  r.gc.dashCount = 4;
  r.gc.lineStyle = LineDoubleDash;
  r.gc.foreground = 1;
  r.gc.background = 2;
  const WireArc whole = {20, 20, 150, 110, 0, 11520};
  r.Arcs({whole});
  // The odd dashes are painted in the background pixel, yet the GC must come back with its own
  // foreground.
  EXPECT_EQ(r.gc.foreground, 1u);
  const auto wholeFg = r.Pixels(1), wholeBg = r.Pixels(2);
  EXPECT_FALSE(wholeFg.empty());
  EXPECT_FALSE(wholeBg.empty());
  std::set<std::pair<int, int>> all = wholeFg;
  all.insert(wholeBg.begin(), wholeBg.end());
  std::set<std::pair<int, int>> solid;
  for (auto [x, y] : ListPoints(whole)) solid.insert({x, y});
  EXPECT_EQ(all, solid);
  // The same half ellipse as two quarters that meet: the dash runs on.
  r.Clear();
  // The second quarter starts at 5760, just where the first ends. If the pattern restarted there,
  // the two colours would differ from those of the undivided arc.
  r.Arcs({{20, 20, 150, 110, 0, 5760}, {20, 20, 150, 110, 5760, 5760}});
  EXPECT_EQ(r.Pixels(1), wholeFg);
  EXPECT_EQ(r.Pixels(2), wholeBg);
  // A second arc elsewhere starts the pattern afresh.
  r.Clear();
  const WireArc other = {30, 40, 40, 40, 3000, 9000};
  r.Arcs({other});
  const auto otherFg = r.Pixels(1);
  r.Clear();
  r.Arcs({whole, other});
  auto both = wholeFg;
  both.insert(otherFg.begin(), otherFg.end());
  EXPECT_EQ(r.Pixels(1), both);
}

TEST(ZeroArcs, OnOffDashesDrawOnlyTheEvenDashes) {
  ArcRecorder r(100, 100);
  std::vector<uint8_t> dashes = {3, 3};
  r.gc.dashes = dashes.data();
  r.gc.dashCount = 2;
  r.gc.lineStyle = LineOnOffDash;
  const WireArc circle = {10, 10, 60, 60, 0, 23040};
  r.Arcs({circle});
  const auto dashed = r.Pixels();
  const size_t solid = Distinct(ListPoints(circle)).size();
  // Equal on and off dashes paint about half of the outline. The margin of 8 allows for a point
  // count that is no multiple of the 6-pixel pattern.
  EXPECT_GT(dashed.size(), solid / 2 - 8);
  EXPECT_LT(dashed.size(), solid / 2 + 8);
  EXPECT_EQ(r.PaintedTwice(), 0);
}

// Filled arcs against the model.
void ExpectFilled(SpanRecorder &r, const WireArc &arc, bool pie) {
  r.Clear();
  r.gc.arcMode = pie ? ArcPieSlice : ArcChord;
  // The fill takes a pointer to a writable arc, so it gets a copy and the model below still sees
  // the caller's values.
  WireArc given = arc;
  miPolyFillArcGeneric(&r.drawable, &r.gc, 1, &given);
  const int ox = r.drawable.x, oy = r.drawable.y;
  const WireArc absolute = {int16_t(0), int16_t(0), arc.width, arc.height, arc.angle1, arc.angle2};
  // The model in the arc's own frame, moved by the arc's absolute place.
  const int64_t ax = int64_t(arc.x) + ox, ay = int64_t(arc.y) + oy;
  // The drawable's box is passed relative to the arc: an arc at x = -290 on a drawable 420 wide is
  // modelled for x from 290 to 710. The limit of 70000 lies beyond the largest 16-bit size, 65535,
  // so it cuts off no pixel of an arc.
  const auto m = drawing_model::FilledArcPixels(absolute, pie, int(std::max<int64_t>(ox - ax, -70000)),
                                                int(std::max<int64_t>(oy - ay, -70000)),
                                                int(std::min<int64_t>(ox + r.drawable.width - ax, 70000)),
                                                int(std::min<int64_t>(oy + r.drawable.height - ay, 70000)));
  int missing = 0, extra = 0;
  std::ostringstream why;
  for (auto [x, y] : m.in)
    if (!r.painted.count({int(x + ax), int(y + ay)})) {
      // Only the first four misses are written out, measured from the ellipse's centre, so that
      // the message stays short while the count stays complete.
      if (++missing <= 4) why << " missing (" << x - arc.width / 2.0 << ", " << y - arc.height / 2.0 << ")";
    }
  for (const auto &[xy, list] : r.painted) {
    const std::pair<int, int> local = {int(xy.first - ax), int(xy.second - ay)};
    // Pixels the model calls uncertain may be painted or not: they are accepted here and are not
    // required by the loop above.
    if (!m.in.count(local) && !m.uncertain.count(local)) {
      if (++extra <= 4) why << " extra (" << local.first - arc.width / 2.0 << ", " << local.second - arc.height / 2.0 << ")";
    }
  }
  SCOPED_TRACE(why.str());
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(r.PaintedTwice(), 0);
  EXPECT_EQ(r.outside, 0);
}

TEST(FilledArcs, WholeEllipsesSlicesAndChordsFollowThePixelRule) {
  SpanRecorder r(260, 200, 4, 6);
  std::mt19937 rng(29);
  for (int i = 0; i < 500; ++i) {
    const bool circle = rng() % 3 == 0;
    const uint16_t w = uint16_t(rng() % 150), h = circle ? w : uint16_t(rng() % 150);
    const int16_t a1 = int16_t(int(rng() % 46080) - 23040);
    const int16_t a2 = rng() % 5 == 0 ? int16_t(rng() % 2 ? 23040 : -23040) : int16_t(int(rng() % 46079) - 23039);
    // Positions from -40 to 159 and -30 to 119, with sizes up to 149, let arcs cross any edge of
    // the 260 x 200 drawable, so clipping is tested along with the shape.
    const WireArc arc = {int16_t(int(rng() % 200) - 40), int16_t(int(rng() % 150) - 30), w, h, a1, a2};
    const bool pie = rng() % 2;
    SCOPED_TRACE(testing::Message() << arc.x << "," << arc.y << " " << w << "x" << h << " angles " << a1 << " "
                                    << a2 << (pie ? " pie" : " chord"));
    ExpectFilled(r, arc, pie);
  }
}

TEST(FilledArcs, EmptyArcsAndWholeSweeps) {
  SpanRecorder r(50, 50);
  for (const WireArc arc : {WireArc{5, 5, 20, 20, 0, 0}, WireArc{5, 5, 0, 20, 0, 23040}, WireArc{5, 5, 20, 0, 0, 23040},
                            WireArc{5, 5, 1, 3, 0, 23040}}) {
    r.Clear();
    WireArc a = arc;
    miPolyFillArcGeneric(&r.drawable, &r.gc, 1, &a);
    EXPECT_TRUE(r.painted.empty());
  }
  r.Clear();
  // With height 4, row 2 passes through the centre, where the half width is the full 0.5 and
  // reaches the pixel at -0.5. With height 3 the nearest rows lie 0.5 off the centre, where the
  // half width is about 0.47, so nothing is painted.
  WireArc even = {5, 5, 1, 4, 0, 23040};
  miPolyFillArcGeneric(&r.drawable, &r.gc, 1, &even);
  EXPECT_FALSE(r.painted.empty());
  for (int16_t a2 : {int16_t(23040), int16_t(-23040)}) {
    r.Clear();
    WireArc a = {5, 5, 30, 20, 1234, a2};
    miPolyFillArcGeneric(&r.drawable, &r.gc, 1, &a);
    // The start angle must not matter for a full turn in either direction, so the model is asked
    // for a sweep from 0, and the match must be exact.
    const auto m = drawing_model::FilledArcPixels({5, 5, 30, 20, 0, 23040}, true, 0, 0, 50, 50);
    EXPECT_EQ(r.Pixels(), m.in);
  }
}

TEST(FilledArcs, QuarterPieAndWideSlicePieces) {
  SpanRecorder r(100, 100);
  r.gc.arcMode = ArcPieSlice;
  WireArc quarter = {10, 10, 60, 60, 0, 5760};
  miPolyFillArcGeneric(&r.drawable, &r.gc, 1, &quarter);
  for (auto [x, y] : r.Pixels()) {
    // The centre is 10 + 60 / 2 = 40 on both axes, and the first quarter lies to the right of it
    // and above.
    EXPECT_LE(y, 40);
    EXPECT_GE(x, 40);
  }
  ExpectFilled(r, {10, 10, 60, 60, 0, 5760}, true);
  ExpectFilled(r, {10, 10, 60, 60, 0, 5760}, false);
  // This sweep runs from 135 to 405 degrees and leaves out only the wedge at the top. Rows above
  // the centre therefore fall into a left and a right piece, which must not be joined.
  ExpectFilled(r, {10, 10, 61, 47, 135 * 64, 270 * 64}, true);
  ExpectFilled(r, {10, 10, 61, 47, 135 * 64, 270 * 64}, false);
}

// A window of 420 x 420 pixels onto the large arcs: their centres, slice
// edges and a stretch of their outline.
TEST(FilledArcs, LargeEllipsesInDoublePrecisionAndIntegers) {
  SpanRecorder r(420, 420);
  // All but one of the arcs are centred in the window, as -290 + 1000 / 2 = 210. The circle at (2,
  // 2) has its centre at 502, outside the window, and shows its upper left outline instead.
  const struct {
    WireArc arc;
    bool pie;
  } cases[] = {{{-290, 10, 1000, 400, 0, 23040}, true},     {{-290, 10, 1000, 400, 1000, 9000}, true},
               {{-290, 10, 1000, 400, -2000, 15000}, false}, {{2, 2, 1000, 1000, 0, 23040}, true},
               {{-290, -290, 1000, 1000, -3000, 16000}, false}, {{-190, 60, 800, 300, 7000, -12000}, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.arc.width << "x" << c.arc.height << " " << c.arc.angle1 << " "
                                    << c.arc.angle2);
    ExpectFilled(r, c.arc, c.pie);
  }
}

TEST(FilledArcs, ArcsFarOutsideTheDrawableStayOutOfIt) {
  SpanRecorder r(100, 100);
  ExpectFilled(r, {0, 0, 65535, 65535, 0, 23040}, true);
  // The centre falls at -32768 + 32767.5 = -0.5, so the drawable lies deep inside the ellipse and
  // must be filled up to its edges and no further.
  ExpectFilled(r, {-32768, -32768, 65535, 65535, 0, 23040}, true);
  ExpectFilled(r, {-100, -30000, 65535, 65535, 2000, 5000}, false);
  SpanRecorder far(200, 100, -32400, 0);
  // The absolute position is -32400 - 32600 = -65000, which does not fit in 16 bits. The arc ends
  // 300 pixels left of the drawable's far side of that range, at -32300 relative to it, so nothing
  // may be painted.
  ExpectFilled(far, {-32600, 10, 300, 60, 0, 23040}, true);
  EXPECT_TRUE(far.painted.empty());
  // Here the arc spans -200 to 100 relative to the drawable, so its right part must appear
  // although its absolute position is again near the 16-bit limit.
  ExpectFilled(far, {-200, 10, 300, 60, 0, 23040}, true);
}

}  // namespace
