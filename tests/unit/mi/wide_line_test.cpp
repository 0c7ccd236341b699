// Wide lines against the protocol's outline (the reference model): every
// cap and join style, widths from 2 to 12, segments in every direction,
// closed polylines, coincident points, and the raster ops that need every
// pixel painted once.
#include <gtest/gtest.h>

#include <random>

#include "drawing_model/wide_lines.h"
#include "mi_drawing.h"
#include "span_recorder.h"

using mi_test::SpanRecorder;

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Expected(const std::vector<WirePoint> &points, int lw, unsigned cap, unsigned join, const SpanRecorder &r) {
  return drawing_model::WideLine(points, lw, cap, join).Pixels(0, 0, r.drawable.width, r.drawable.height);
}

std::string Describe(const std::vector<WirePoint> &points, int lw, unsigned cap, unsigned join) {
  std::string s = "lw " + std::to_string(lw) + " cap " + std::to_string(cap) + " join " + std::to_string(join) + ":";
  for (WirePoint p : points) s += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}

void Draw(SpanRecorder &r, std::vector<WirePoint> points, int lw, unsigned cap, unsigned join, unsigned function) {
  r.Clear();
  r.gc.lineWidth = uint16_t(lw);
  r.gc.capStyle = cap;
  r.gc.joinStyle = join;
  r.gc.function = uint8_t(function);
  miPolyLineWide(&r.drawable, &r.gc, 0, int(points.size()), points.data());
}

TEST(MiWideLines, TheEdgeCasesOfTheRules) {
  SpanRecorder r(60, 40);
  // Width 3 from (10, 10) to (20, 10): rows 9 to 11, x 10 to 19 butt, 9 to 21 projecting.
  Draw(r, {{10, 10}, {20, 10}}, 3, CapButt, JoinMiter, GXcopy);
  EXPECT_EQ(r.Pixels().size(), 30u);
  EXPECT_EQ(r.Pixels().count({10, 9}) + r.Pixels().count({19, 11}) + r.Pixels().count({20, 10}), 2u);
  Draw(r, {{10, 10}, {20, 10}}, 3, CapProjecting, JoinMiter, GXcopy);
  EXPECT_EQ(r.Pixels().size(), 39u);
  EXPECT_EQ(r.Pixels().count({9, 9}) + r.Pixels().count({21, 11}), 2u);
  // All points equal: a square, a disc, nothing.
  Draw(r, {{30, 20}, {30, 20}, {30, 20}}, 4, CapProjecting, JoinMiter, GXcopy);
  EXPECT_EQ(r.Pixels(), Expected({{30, 20}}, 4, CapProjecting, JoinMiter, r));
  EXPECT_EQ(r.Pixels().size(), 16u);
  Draw(r, {{30, 20}, {30, 20}}, 7, CapRound, JoinMiter, GXxor);
  EXPECT_EQ(r.Pixels(), Expected({{30, 20}}, 7, CapRound, JoinMiter, r));
  EXPECT_EQ(r.PaintedTwice(), 0);
  Draw(r, {{30, 20}, {30, 20}}, 5, CapButt, JoinMiter, GXcopy);
  EXPECT_TRUE(r.painted.empty());
  // A closed outline has a join at its start, not caps.
  std::vector<WirePoint> square = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
  Draw(r, square, 4, CapRound, JoinMiter, GXxor);
  EXPECT_EQ(r.Pixels(), Expected(square, 4, CapRound, JoinMiter, r));
  EXPECT_EQ(r.PaintedTwice(), 0);
  // A mitre sharper than 11 degrees is a bevel.
  std::vector<WirePoint> sharp = {{5, 10}, {55, 13}, {5, 16}};
  Draw(r, sharp, 4, CapButt, JoinMiter, GXcopy);
  EXPECT_EQ(r.Pixels(), Expected(sharp, 4, CapButt, JoinBevel, r));
}

TEST(MiWideLines, RandomPolylinesMatchTheOutline) {
  std::mt19937 rng(7);
  SpanRecorder r(90, 70);
  int mismatches = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<WirePoint> points;
    for (int i = 0, n = 2 + int(rng() % 4); i < n; ++i)
      points.push_back({int16_t(int(rng() % 110) - 10), int16_t(int(rng() % 90) - 10)});
    if (rng() % 5 == 0) points.push_back(points.front());
    const int lw = 2 + int(rng() % (round % 4 ? 11 : 30));
    const unsigned cap = 1 + rng() % 3, join = rng() % 3;
    const unsigned function = rng() % 2 ? GXcopy : GXxor;
    Draw(r, points, lw, cap, join, function);
    const drawing_model::Outline outline = drawing_model::WideLine(points, lw, cap, join);
    const Pixels want = outline.Pixels(0, 0, r.drawable.width, r.drawable.height), got = r.Pixels();
    auto allowed = [&](std::pair<int, int> p) { return outline.NearBevelEdge(p.first, p.second); };
    Pixels extra, missing;
    for (auto p : got)
      if (!want.count(p) && !allowed(p)) extra.insert(p);
    for (auto p : want)
      if (!got.count(p) && !allowed(p)) missing.insert(p);
    if (!extra.empty() || !missing.empty()) {
      ++mismatches;
      ADD_FAILURE() << Describe(points, lw, cap, join) << " extra " << extra.size() << " missing " << missing.size()
                    << (extra.empty() ? "" : " first extra " + std::to_string(extra.begin()->first) + "," +
                                                 std::to_string(extra.begin()->second))
                    << (missing.empty() ? "" : " first missing " + std::to_string(missing.begin()->first) + "," +
                                                   std::to_string(missing.begin()->second));
      if (mismatches > 10) break;
    }
    if (function == GXxor) {
      EXPECT_EQ(r.PaintedTwice(), 0) << Describe(points, lw, cap, join);
    }
  }
}

// Widths up to 65535 and ends at both ends of the coordinate range, on a
// window far off the 16-bit grid: the pixels the outline covers, nothing
// handed over outside the drawable, and only the drawable's rows walked.
TEST(MiWideLines, HugeWidthsAndFarEndsStayInsideTheDrawable) {
  SpanRecorder r(40, 30, -32700, 100);
  struct Case {
    std::vector<WirePoint> points;
    int lw;
    unsigned cap, join;
  };
  const std::vector<Case> cases = {
      {{{-32768, -32768}, {32767, 32767}}, 65535, CapButt, JoinMiter},
      {{{-32768, 5}, {32767, 20}, {-32768, 25}}, 40000, CapRound, JoinRound},
      {{{100, -32768}, {-100, 32767}}, 33, CapProjecting, JoinBevel},
      {{{20, 15}, {20, 15}}, 65535, CapRound, JoinMiter},
  };
  for (const Case &c : cases) {
    Draw(r, c.points, c.lw, c.cap, c.join, GXxor);
    EXPECT_EQ(r.outside, 0);
    EXPECT_EQ(r.PaintedTwice(), 0);
    std::vector<WirePoint> shifted;
    const drawing_model::Outline outline = drawing_model::WideLine(c.points, c.lw, c.cap, c.join);
    Pixels want;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        if (outline.Inside({x + 1e-7, y + 1e-11})) want.insert({x - 32700, y + 100});
    EXPECT_EQ(r.Pixels(), want) << Describe(c.points, c.lw, c.cap, c.join);
  }
}

}  // namespace
