// Region operations against a pixel model: set operations, translation,
// the point and box tests and span clipping, on fixed cases and on random
// regions and random operation sequences with fixed seeds.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "region.h"
#include "region_model.h"

using namespace region_model;

namespace {

// Owns a region and frees it at the end of the scope, also when an ASSERT leaves the test early.
// Copying is deleted because two owners would free the same region twice.
struct RegionPtr {
  BoxRegion *r;
  explicit RegionPtr(BoxRegion *region) : r(region) {}
  ~RegionPtr() { miRegionFree(r); }
  RegionPtr(const RegionPtr &) = delete;
  RegionPtr &operator=(const RegionPtr &) = delete;
  BoxRegion *operator->() const { return r; }
  // Lets the owner be passed straight to the region functions; ownership stays here.
  operator BoxRegion *() const { return r; }
};

// Unites the boxes one at a time into the region itself, so they may come in any order, touch or
// overlap, and the result is still banded. The caller frees it.
BoxRegion *BoxesRegion(std::initializer_list<RegionBox> boxes) {
  BoxRegion *r = miRegionNew(nullptr, 0);
  for (RegionBox b : boxes) {
    BoxRegion one;
    miRegionInitInPlace(&one, &b, 0);
    miRegionUnite(r, r, &one);
  }
  return r;
}

Pixels Combine(const Pixels &a, const Pixels &b, const std::function<bool(bool, bool)> &op) {
  Pixels out;
  // The operator returns a bool, so cells stay 0 or 1 and results can be compared cell by cell.
  for (size_t i = 0; i < out.bit.size(); ++i) out.bit[i] = op(a.bit[i], b.bit[i]);
  return out;
}

// One set operation of two regions and its pixel meaning.
struct SetOp {
  const char *name;
  bool (*apply)(BoxRegion *, const BoxRegion *, const BoxRegion *);
  bool (*pixel)(bool, bool);
};

// The order matters: the sequence test picks an entry by a random number from 0 to 2 and uses
// entry 2 as the subtraction.
const SetOp kSetOps[] = {
    {"unite", miRegionUnite, [](bool a, bool b) { return a || b; }},
    {"intersect", miRegionIntersect, [](bool a, bool b) { return a && b; }},
    {"subtract", miRegionSubtract, [](bool a, bool b) { return a && !b; }},
};

// Where the result goes: a third region, or over either source.
enum class Into { Fresh, First, Second, BothSame };

TEST(RegionSetOps, MatchThePixelModelOnRandomRegions) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    for (const SetOp &op : kSetOps) {
      for (Into into : {Into::Fresh, Into::First, Into::Second, Into::BothSame}) {
        // Some rounds use big regions, to grow and shrink box lists.
        int size = round % 8 == 0 ? 60 : 6;
        RegionPtr a(RandomRegion(rng, size)), b(RandomRegion(rng, size));
        if (into == Into::BothSame) miRegionAssign(b, a);
        // The sources are drawn before the operation, because the result may overwrite either of
        // them.
        Pixels pa = Rasterize(a), pb = Rasterize(b);
        Pixels want = Combine(pa, pb, op.pixel);
        RegionPtr fresh(miRegionNew(nullptr, 0));
        // First and BothSame both write over a; BothSame also passes a as the second source, so
        // destination and sources are one region.
        BoxRegion *dst = into == Into::Fresh ? fresh.r : into == Into::Second ? b.r : a.r;
        BoxRegion *second = into == Into::BothSame ? a.r : b.r;
        // With both sources the same, unite and intersect must give a back, and subtract must give
        // nothing.
        if (into == Into::BothSame) want = Combine(pa, pa, op.pixel);
        ASSERT_TRUE(op.apply(dst, a, second));
        ASSERT_EQ(Violation(dst), "") << op.name << " round " << round;
        ASSERT_TRUE(Rasterize(dst) == want) << op.name << " round " << round << " into " << int(into);
      }
    }
  }
}

TEST(RegionSetOps, ComplementIsTheBoxMinusTheRegion) {
  std::mt19937 rng(77);
  for (int round = 0; round < 500; ++round) {
    RegionPtr a(RandomRegion(rng, 6));
    RegionBox box = RandomBox(rng);
    // Pixels outside the box stay 0, so parts of the region that stick out of the box must not
    // show up in the result.
    Pixels want;
    Pixels pa = Rasterize(a);
    for (int y = box.y1; y < box.y2; ++y)
      for (int x = box.x1; x < box.x2; ++x) want.at(x, y) = !pa.at(x, y);
    bool inPlace = round % 2;
    RegionPtr fresh(miRegionNew(nullptr, 0));
    // Odd rounds write the complement over its own source, which is why the source was drawn
    // beforehand.
    BoxRegion *dst = inPlace ? a.r : fresh.r;
    ASSERT_TRUE(miRegionComplement(dst, a, &box));
    ASSERT_EQ(Violation(dst), "") << round;
    ASSERT_TRUE(Rasterize(dst) == want) << round;
  }
}

TEST(RegionSetOps, FixedCases) {
  // make builds a region that the loop below takes over and frees; extents are the exact bounds
  // expected of it.
  struct Case {
    const char *what;
    std::function<BoxRegion *()> make;
    int boxes;  // expected box count of the result
    RegionBox extents;
  };
  Case cases[] = {
      {"side-by-side boxes unite into one", [] { return BoxesRegion({Box(0, 0, 5, 5), Box(5, 0, 9, 5)}); }, 1,
       Box(0, 0, 9, 5)},
      {"stacked equal boxes coalesce into one", [] { return BoxesRegion({Box(2, 0, 6, 3), Box(2, 3, 6, 8)}); }, 1,
       Box(2, 0, 6, 8)},
      {"stacked unequal boxes stay two bands", [] { return BoxesRegion({Box(2, 0, 6, 3), Box(1, 3, 6, 8)}); }, 2,
       Box(1, 0, 6, 8)},
      {"disjoint intersection collapses to the destination's corner",
       [] {
         BoxRegion *a = BoxesRegion({Box(0, 0, 4, 4)});
         BoxRegion *b = BoxesRegion({Box(10, 10, 14, 14)});
         // The destination starts with a box of its own so its corner can be followed: the sources
         // share no pixel, and the empty result keeps (3, 7) as both corners.
         BoxRegion *d = BoxesRegion({Box(3, 7, 9, 9)});
         miRegionIntersect(d, a, b);
         miRegionFree(a);
         miRegionFree(b);
         return d;
       },
       0, Box(3, 7, 3, 7)},
      {"self subtraction is empty",
       [] {
         BoxRegion *a = BoxesRegion({Box(0, 0, 4, 4), Box(6, 0, 8, 4)});
         // One region is destination and both sources, so the operation must not lose its input
         // while writing. The empty result stays at the old corner (0, 0).
         miRegionSubtract(a, a, a);
         return a;
       },
       0, Box(0, 0, 0, 0)},
      {"subtracting a far region copies",
       [] {
         BoxRegion *a = BoxesRegion({Box(0, 0, 4, 4), Box(6, 0, 8, 4)});
         BoxRegion *b = BoxesRegion({Box(100, 100, 104, 104)});
         BoxRegion *d = miRegionNew(nullptr, 0);
         // Nothing of b touches a, so both boxes of a must arrive in d unchanged.
         miRegionSubtract(d, a, b);
         miRegionFree(a);
         miRegionFree(b);
         return d;
       },
       2, Box(0, 0, 8, 4)},
      {"punching a hole gives four boxes",
       [] {
         BoxRegion *a = BoxesRegion({Box(0, 0, 9, 9)});
         BoxRegion *b = BoxesRegion({Box(3, 3, 6, 6)});
         // The hole splits the square into three bands: rows 0..3 with one box, 3..6 with 0..3 and
         // 6..9, and 6..9 with one box, four in all.
         miRegionSubtract(a, a, b);
         miRegionFree(b);
         return a;
       },
       4, Box(0, 0, 9, 9)},
  };
  for (const Case &c : cases) {
    RegionPtr r(c.make());
    EXPECT_EQ(Violation(r), "") << c.what;
    // An empty region counts as 0 here without asking for its box count.
    EXPECT_EQ(miRegionHasArea(r) ? miRegionBoxCount(r) : 0, c.boxes) << c.what;
    const RegionBox &e = r->extents;
    EXPECT_TRUE(e.x1 == c.extents.x1 && e.y1 == c.extents.y1 && e.x2 == c.extents.x2 && e.y2 == c.extents.y2)
        << c.what << ": " << e.x1 << "," << e.y1 << "," << e.x2 << "," << e.y2;
  }
}

TEST(RegionSequences, RandomOperationSequencesKeepMatchingTheModel) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 rng(seed);
    RegionPtr state(miRegionNew(nullptr, 0));
    // The blank grid matches the empty starting region; from here on each step changes both alike.
    Pixels model;
    std::uniform_int_distribution<int> pick(0, 5), shift(-3, 3);
    for (int step = 0; step < 300; ++step) {
      // 0 to 2 choose a set operation, 3 a subtraction with the operands swapped, 4 a complement
      // and 5 a shift.
      int what = pick(rng);
      if (what <= 2) {
        RegionPtr other(RandomRegion(rng, 4));
        Pixels po = Rasterize(other);
        ASSERT_TRUE(kSetOps[what].apply(state, state, other));
        model = Combine(model, po, kSetOps[what].pixel);
      } else if (what == 3) {
        // Subtract the state from another region, into the state.
        RegionPtr other(RandomRegion(rng, 4));
        Pixels po = Rasterize(other);
        // The destination is the second source here, the one being taken away, so it is
        // overwritten while it is still needed.
        miRegionSubtract(state, other, state);
        model = Combine(po, model, kSetOps[2].pixel);
      } else if (what == 4) {
        RegionBox box = RandomBox(rng);
        // Built in a separate grid because the old model is read while the new one is made.
        Pixels inBox;
        for (int y = box.y1; y < box.y2; ++y)
          for (int x = box.x1; x < box.x2; ++x) inBox.at(x, y) = !model.at(x, y);
        miRegionComplement(state, state, &box);
        model = inBox;
      } else {
        // A shift that keeps the pixels inside the model grid, there and back.
        int dx = shift(rng), dy = shift(rng);
        // The coordinates are far from the ends of the 16-bit range, so nothing is clipped and the
        // opposite shift restores the region exactly. That is why the model does not change in
        // this step.
        miRegionShift(state, dx, dy);
        ASSERT_EQ(Violation(state), "");
        miRegionShift(state, -dx, -dy);
      }
      ASSERT_EQ(Violation(state), "") << "seed " << seed << " step " << step;
      ASSERT_TRUE(Rasterize(state) == model) << "seed " << seed << " step " << step;
    }
  }
}

TEST(RegionTests, BoxTestMatchesTheModel) {
  std::mt19937 rng(99);
  // Counts how often each answer came up; the answers themselves serve as indexes.
  int seen[3] = {0, 0, 0};
  for (int round = 0; round < 2000; ++round) {
    RegionPtr a(RandomRegion(rng, 5));
    RegionBox box = RandomBox(rng);
    Pixels pa = Rasterize(a);
    int in = 0, area = (box.x2 - box.x1) * (box.y2 - box.y1);
    for (int y = box.y1; y < box.y2; ++y)
      for (int x = box.x1; x < box.x2; ++x) in += pa.at(x, y);
    // The box holds at least one pixel, so a count of 0 and a full count cannot be confused.
    int want = in == 0 ? RegionTestOut : in == area ? RegionTestIn : RegionTestPart;
    int got = miRegionTestBox(a, &box);
    ++seen[got];
    ASSERT_EQ(got, want) << round;
  }
  // Without these checks the test could pass although the random draws never produced one of the
  // three answers.
  EXPECT_GT(seen[RegionTestIn], 0);
  EXPECT_GT(seen[RegionTestPart], 0);
  EXPECT_GT(seen[RegionTestOut], 0);
}

TEST(RegionTests, BoxTestEdgeCases) {
  RegionPtr twoBoxes(BoxesRegion({Box(0, 0, 4, 4), Box(8, 0, 12, 4)}));
  // Covers columns 2 and 3 of the first box and two columns of the gap, so it is neither in nor
  // out.
  RegionBox half = Box(2, 0, 6, 4);
  EXPECT_EQ(miRegionTestBox(twoBoxes, &half), RegionTestPart);
  RegionPtr twoBands(BoxesRegion({Box(0, 0, 10, 4), Box(0, 8, 10, 12)}));
  // Rows 4 to 7 lie exactly between the bands. It touches both of them, but with half-open edges
  // it shares no pixel with either.
  RegionBox gap = Box(2, 4, 6, 8);
  EXPECT_EQ(miRegionTestBox(twoBands, &gap), RegionTestOut);
  RegionBox spanning = Box(2, 2, 6, 10);
  EXPECT_EQ(miRegionTestBox(twoBands, &spanning), RegionTestPart);
  RegionPtr empty(miRegionNew(nullptr, 0));
  EXPECT_EQ(miRegionTestBox(empty, &gap), RegionTestOut);
}

TEST(RegionTests, PointTestFindsTheHoldingBox) {
  std::mt19937 rng(5);
  // Points come from the whole grid, so many fall outside the regions, which stay within 0 to 32.
  std::uniform_int_distribution<int> pos(kLow, kHigh - 1);
  for (int round = 0; round < 300; ++round) {
    RegionPtr a(RandomRegion(rng, 6));
    Pixels pa = Rasterize(a);
    for (int k = 0; k < 20; ++k) {
      int x = pos(rng), y = pos(rng);
      RegionBox found = Box(0, 0, 0, 0);
      bool has = miRegionHasPoint(a, x, y, &found);
      ASSERT_EQ(has, pa.at(x, y) != 0) << round << " " << x << "," << y;
      if (has) {
        // A hit must also report a box that really contains the point, with the right and bottom
        // edges excluded.
        EXPECT_TRUE(found.x1 <= x && x < found.x2 && found.y1 <= y && y < found.y2);
      }
    }
  }
}

TEST(RegionSpans, ClippingMatchesTheModelSortedOrNot) {
  std::mt19937 rng(31);
  // Widths of -2 to 0 are included on purpose of the model loop below: such spans cover no pixel
  // and must yield no output.
  std::uniform_int_distribution<int> pos(kLow, kHigh - 1), width(-2, 30), count(1, 40);
  for (int round = 0; round < 300; ++round) {
    RegionPtr a(RandomRegion(rng, 6));
    Pixels pa = Rasterize(a);
    int n = count(rng);
    std::vector<ScreenPoint> points(n);
    std::vector<int32_t> widths(n);
    Pixels want;
    for (int i = 0; i < n; ++i) {
      points[i] = {static_cast<int16_t>(pos(rng)), static_cast<int16_t>(pos(rng))};
      widths[i] = width(rng);
      // A span may run past the grid, for example from 39 with width 30, so the model stops at
      // kHigh. No pixels are lost, as the regions end at 32.
      for (int x = points[i].x; x < std::min<int>(points[i].x + widths[i], kHigh); ++x)
        if (pa.at(x, points[i].y)) want.at(x, points[i].y) = 1;
    }
    bool sorted = round % 3 == 0;
    if (sorted) {
      // Sorting an index list moves each point together with its width; both arrays are then
      // rebuilt from copies in that order.
      std::vector<int> order(n);
      for (int i = 0; i < n; ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return points[l].y < points[r].y; });
      auto p2 = points;
      auto w2 = widths;
      for (int i = 0; i < n; ++i) points[i] = p2[order[i]], widths[i] = w2[order[i]];
    }
    // A span lies in one row and so meets at most one band, giving at most one piece per box of
    // that band. The minimum of 1 keeps the buffers from being empty when the region is.
    int room = n * std::max(1, miRegionWidestBand(a));
    std::vector<ScreenPoint> outPoints(room);
    std::vector<int32_t> outWidths(room);
    int written = miRegionClipSpans(a, points.data(), widths.data(), n, outPoints.data(), outWidths.data(), sorted);
    ASSERT_LE(written, room);
    Pixels got;
    int pixels = 0;
    for (int i = 0; i < written; ++i) {
      // No empty pieces may be written, not even for spans that came in with zero or negative
      // width.
      ASSERT_GT(outWidths[i], 0);
      for (int x = outPoints[i].x; x < outPoints[i].x + outWidths[i]; ++x) got.at(x, outPoints[i].y) = 1;
      pixels += outWidths[i];
    }
    ASSERT_TRUE(got == want) << round;
    // Random spans may overlap each other, so only pieces of distinct spans add up.
    EXPECT_GE(pixels, want.Count());
    // Only a region of several boxes needs the spans in y order.
    if (a->boxes && a->boxes->count > 1) {
      // Spans passed as unsorted are reordered in the caller's own arrays, so the input can be
      // inspected after the call.
      for (int i = 1; i < n; ++i) ASSERT_LE(points[i - 1].y, points[i].y) << "spans left unsorted";
    }
  }
}

TEST(RegionSpans, UnsortedSpansAreReorderedAndSpansAboveTheFirstBandDropped) {
  // The bands cover rows 10..12 and 20..22. Of the spans, row 5 lies above both and row 30 below
  // both, which leaves 11 and 21.
  RegionPtr a(BoxesRegion({Box(0, 10, 20, 12), Box(0, 20, 20, 22)}));
  std::vector<ScreenPoint> points = {{0, 21}, {0, 5}, {0, 11}, {0, 30}};
  std::vector<int32_t> widths = {5, 5, 5, 5};
  std::vector<ScreenPoint> outPoints(8);
  std::vector<int32_t> outWidths(8);
  int n = miRegionClipSpans(a, points.data(), widths.data(), 4, outPoints.data(), outWidths.data(), false);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(outPoints[0].y, 11);
  EXPECT_EQ(outPoints[1].y, 21);
  // The caller's points come back sorted in full, including the two spans that produced no output.
  EXPECT_EQ(points[0].y, 5);
  EXPECT_EQ(points[1].y, 11);
  EXPECT_EQ(points[2].y, 21);
  EXPECT_EQ(points[3].y, 30);
}

TEST(RegionSpans, HugeWidthsDoNotWrap) {
  RegionBox box = Box(0, 0, 100, 10);
  RegionPtr a(miRegionNew(&box, 1));
  ScreenPoint p = {50, 5};
  // 50 + 0x7FFFFFF0 does not fit in 32 bits. A wrapped end would be negative and the span would
  // vanish, instead of being cut at 100 to a width of 50.
  int32_t w = 0x7FFFFFF0;
  ScreenPoint outP;
  int32_t outW;
  ASSERT_EQ(miRegionClipSpans(a, &p, &w, 1, &outP, &outW, true), 1);
  EXPECT_EQ(outP.x, 50);
  EXPECT_EQ(outW, 50);
}

TEST(RegionSpans, WidestBand) {
  RegionPtr empty(miRegionNew(nullptr, 0));
  RegionBox box = Box(0, 0, 4, 4);
  RegionPtr single(miRegionNew(&box, 1));
  // The widest band is the one with the most boxes, not the most pixels: rows 0..2 hold one box
  // and rows 4..6 hold three.
  RegionPtr bands(BoxesRegion({Box(0, 0, 2, 2), Box(0, 4, 2, 6), Box(4, 4, 6, 6), Box(8, 4, 9, 6)}));
  EXPECT_EQ(miRegionWidestBand(empty), 0);
  EXPECT_EQ(miRegionWidestBand(single), 1);
  EXPECT_EQ(miRegionWidestBand(bands), 3);
}

}  // namespace
