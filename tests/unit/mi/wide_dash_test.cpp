// Wide dashed lines: the dashes of a straight line against the dash model
// (each dash the rectangle of the line's width between two cuts across it,
// caps on the ends of on-off dashes), double dashes covering exactly the
// solid line's outline in two colours, the pattern running on across
// vertices, and the special cases of zero-length lines and closed outlines.
#include <gtest/gtest.h>

#include <random>

#include "drawing_model/wide_lines.h"
#include "drawing_model/zero_lines.h"
#include "mi_drawing.h"
#include "span_recorder.h"

using mi_test::SpanRecorder;

namespace {

using Pixels = std::set<std::pair<int, int>>;

constexpr uint32_t Fg = 1, Bg = 2;

void Draw(SpanRecorder &r, std::vector<WirePoint> points, int lw, unsigned style, unsigned cap,
          std::vector<uint8_t> &dashes, int offset, unsigned function = GXcopy) {
  r.Clear();
  r.gc.lineWidth = uint16_t(lw);
  r.gc.lineStyle = style;
  r.gc.capStyle = cap;
  r.gc.joinStyle = JoinMiter;
  r.gc.function = uint8_t(function);
  r.gc.foreground = Fg;
  r.gc.background = Bg;
  r.gc.dashes = dashes.data();
  r.gc.dashCount = uint16_t(dashes.size());
  r.gc.dashOffset = uint16_t(offset);
  miPolyLineWideDashed(&r.drawable, &r.gc, 0, int(points.size()), points.data());
}

// The pixels of a horizontal line from (x1, y) to (x2, y), x2 > x1, dash
// by dash: dash pixel i covers [x1 + i, x1 + i + 1) along the line.
Pixels HorizontalDashes(int x1, int x2, int y, int lw, unsigned cap, const drawing_model::Dashes &dash, int parity,
                        const SpanRecorder &r) {
  drawing_model::Outline o;
  const double h = lw / 2.0;
  for (int start = x1; start < x2;) {
    const int index = dash.IndexAt(start - x1);
    int end = start + 1;
    while (end < x2 && dash.IndexAt(end - x1) == index) ++end;
    if ((index & 1) == parity) {
      double a = start, b = end;
      if (cap == CapProjecting) a -= h, b += h;
      o.polygons.push_back({{a, y - h}, {b, y - h}, {b, y + h}, {a, y + h}});
      if (cap == CapRound) {
        o.discs.push_back({{a, double(y)}, h});
        o.discs.push_back({{b, double(y)}, h});
      }
    }
    start = end;
  }
  return o.Pixels(0, 0, r.drawable.width, r.drawable.height);
}

TEST(MiWideDashes, OnOffDashesOfAStraightLine) {
  SpanRecorder r(120, 40);
  std::vector<uint8_t> dashes = {4, 4};
  Draw(r, {{10, 20}, {90, 20}}, 3, LineOnOffDash, CapButt, dashes, 0);
  drawing_model::Dashes model{{4, 4}, 0, false};
  EXPECT_EQ(r.Pixels(), HorizontalDashes(10, 90, 20, 3, CapButt, model, 0, r));
  EXPECT_EQ(r.Pixels().count({13, 20}) + r.Pixels().count({14, 20}) + r.Pixels().count({18, 20}), 2u);
  for (int offset : {3, 6, 11}) {
    for (unsigned cap : {CapButt, CapProjecting, CapRound}) {
      std::vector<uint8_t> list = {5, 3, 2, 7};
      Draw(r, {{7, 20}, {101, 20}}, 5, LineOnOffDash, cap, list, offset);
      drawing_model::Dashes m{{5, 3, 2, 7}, offset, false};
      EXPECT_EQ(r.Pixels(), HorizontalDashes(7, 101, 20, 5, cap, m, 0, r)) << "offset " << offset << " cap " << cap;
    }
  }
}

TEST(MiWideDashes, DoubleDashesCoverTheSolidLineInTwoColours) {
  std::mt19937 rng(11);
  SpanRecorder r(100, 80);
  for (int round = 0; round < 150; ++round) {
    std::vector<WirePoint> points;
    for (int i = 0, n = 2 + int(rng() % 3); i < n; ++i)
      points.push_back({int16_t(int(rng() % 100)), int16_t(int(rng() % 80))});
    if (round % 3 == 0) points[1] = {points[0].x, int16_t(points[0].y + 30)};  // a vertical one
    const int lw = 2 + int(rng() % 9);
    const unsigned cap = round % 2 ? CapButt : CapProjecting;
    std::vector<uint8_t> dashes = {uint8_t(1 + rng() % 9), uint8_t(1 + rng() % 9)};
    const unsigned function = rng() % 2 ? GXcopy : GXxor;
    Draw(r, points, lw, LineDoubleDash, cap, dashes, int(rng() % 20), function);
    const drawing_model::Outline solid = drawing_model::WideLine(points, lw, cap, JoinMiter);
    Pixels want = solid.Pixels(0, 0, 100, 80), got = r.Pixels();
    Pixels differ;
    std::set_symmetric_difference(got.begin(), got.end(), want.begin(), want.end(),
                                  std::inserter(differ, differ.begin()));
    for (auto it = differ.begin(); it != differ.end();)
      it = solid.NearBevelEdge(it->first, it->second) ? differ.erase(it) : std::next(it);
    ASSERT_TRUE(differ.empty()) << "round " << round << " lw " << lw << " first " << differ.begin()->first << ","
                                << differ.begin()->second;
    if (function == GXxor) {
      EXPECT_EQ(r.PaintedTwice(), 0) << round;
    }
  }
  // The odd dashes of a straight double-dashed line are its background.
  std::vector<uint8_t> dashes = {6, 3};
  Draw(r, {{5, 40}, {95, 40}}, 4, LineDoubleDash, CapButt, dashes, 2);
  drawing_model::Dashes m{{6, 3}, 2, true};
  EXPECT_EQ(r.Pixels(Bg), HorizontalDashes(5, 95, 40, 4, CapButt, m, 1, r));
  EXPECT_EQ(r.Pixels(Fg), HorizontalDashes(5, 95, 40, 4, CapButt, m, 0, r));
}

TEST(MiWideDashes, ThePatternRunsOnAcrossVertices) {
  SpanRecorder r(100, 100);
  std::vector<uint8_t> dashes = {7, 5};
  // Down 33, then right 40: the second line starts 33 pixels into the pattern.
  Draw(r, {{20, 10}, {20, 43}, {60, 43}}, 1, LineOnOffDash, CapButt, dashes, 0);
  drawing_model::Dashes m{{7, 5}, 33, false};
  Pixels right = HorizontalDashes(20, 60, 43, 1, CapButt, m, 0, r);
  for (auto p : right) EXPECT_EQ(r.Pixels().count(p), 1u) << p.first;
  for (int x = 21; x < 60; ++x) {
    if (right.count({x, 43})) continue;
    EXPECT_EQ(r.Pixels().count({x, 43}), 0u) << x;
  }
}

TEST(MiWideDashes, SpecialCases) {
  SpanRecorder r(60, 60);
  std::vector<uint8_t> dashes = {4, 4};
  // A zero-length line in an odd dash draws nothing; in an even one a square.
  Draw(r, {{30, 30}, {30, 30}}, 5, LineOnOffDash, CapProjecting, dashes, 5);
  EXPECT_TRUE(r.painted.empty());
  Draw(r, {{30, 30}, {30, 30}}, 5, LineOnOffDash, CapProjecting, dashes, 1);
  EXPECT_EQ(r.Pixels().size(), 25u);
  // Tiles give both colours: a double dash is then the solid line.
  r.gc.fillStyle = FillTiled;
  Draw(r, {{5, 10}, {55, 10}}, 3, LineDoubleDash, CapButt, dashes, 0);
  EXPECT_EQ(r.Pixels(Fg).size(), 150u);
  r.gc.fillStyle = FillSolid;
  // A closed on-off outline that ends in a gap caps its first dash.
  std::vector<uint8_t> long_dashes = {10, 6};
  Draw(r, {{10, 10}, {41, 10}, {41, 41}, {10, 41}, {10, 10}}, 4, LineOnOffDash, CapProjecting, long_dashes, 0);
  EXPECT_EQ(r.Pixels().count({8, 9}), 1u);  // the projecting cap left of the start
  // A zero-width dashed line with a tile goes through the width-1 code and
  // leaves the width at 0.
  r.gc.lineWidth = 0;
  r.gc.capStyle = CapButt;
  r.gc.fillStyle = FillTiled;
  r.gc.tileHoldsPixel = 0;  // a tiled GC has its tile pixmap made
  r.Clear();
  std::vector<WirePoint> line = {{0, 50}, {40, 50}};
  r.gc.dashes = dashes.data();
  r.gc.lineStyle = LineOnOffDash;
  miPolyLineWideDashed(&r.drawable, &r.gc, 0, 2, line.data());
  EXPECT_EQ(r.gc.lineWidth, 0);
  EXPECT_EQ(r.Pixels().size(), 20u);
}

}  // namespace
