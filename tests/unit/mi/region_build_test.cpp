// Region construction and translation: creation states, copy, rectangles,
// appending and normalising loose boxes, and shifts at the edges of the
// coordinate range (which must clip, never wrap).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "allocator.h"
#include "region.h"
#include "region_model.h"

using namespace region_model;

namespace {

bool Same(const RegionBox &a, const RegionBox &b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Builds a region the caller must free with miRegionFree. The list is copied into a vector because
// an initializer list gives only const elements.
BoxRegion *FromRects(std::initializer_list<WireRectangle> rects, int ordering = RectanglesUnsorted) {
  std::vector<WireRectangle> v(rects);
  return miRegionFromRectangles(static_cast<int>(v.size()), v.data(), ordering);
}

TEST(RegionCreate, StatesOfANewRegion) {
  RegionBox box = Box(1, 2, 3, 4);
  // A region of one box keeps it in the extents alone, with a null list pointer.
  BoxRegion *single = miRegionNew(&box, 0);
  EXPECT_EQ(single->boxes, nullptr);
  EXPECT_TRUE(Same(single->extents, box));
  BoxRegion *empty = miRegionNew(nullptr, 1);
  // Asking for room for one box with no box given yields the shared empty list, not an allocation
  // of its own.
  EXPECT_EQ(empty->boxes, &miRegionEmptyList);
  EXPECT_TRUE(Same(empty->extents, miRegionEmptyBox));
  EXPECT_FALSE(miRegionHasArea(empty));
  BoxRegion *sized = miRegionNew(nullptr, 16);
  // A larger request gets a list of its own with the capacity asked for. This must hold before the
  // fields are read, or the next lines would look at the shared list.
  ASSERT_NE(sized->boxes, &miRegionEmptyList);
  EXPECT_EQ(sized->boxes->capacity, 16);
  EXPECT_EQ(sized->boxes->count, 0);
  EXPECT_FALSE(miRegionHasArea(sized));
  // x1 equals x2, so the box has height but no area, and the region must end up in a valid empty
  // state instead of a single-box one.
  RegionBox none = Box(5, 6, 5, 9);
  BoxRegion *fromEmptyBox = miRegionNew(&none, 0);
  EXPECT_FALSE(miRegionHasArea(fromEmptyBox));
  EXPECT_EQ(Violation(fromEmptyBox), "");
  for (BoxRegion *r : {single, empty, sized, fromEmptyBox}) miRegionFree(r);
}

void *FailingAllocate(size_t) { return nullptr; }

TEST(RegionCreate, AFirstListThatCannotBeHadLeavesTheRegionEmpty) {
  BoxRegion r;
  RuntimeHeap saved = ServerRuntimeHeap;
  // The whole heap table is saved and put back before the checks, so only the one call below meets
  // the failing allocator and later tests are not affected.
  ServerRuntimeHeap.allocate = FailingAllocate;
  miRegionInitInPlace(&r, nullptr, 64);
  ServerRuntimeHeap = saved;
  EXPECT_EQ(r.boxes, &miRegionEmptyList);
  // The region itself is on the stack, so it is released and not freed.
  miRegionRelease(&r);
}

TEST(RegionCreate, AssignCopiesAndSharesOnlyTheEmptyList) {
  // Two separate bands force a real box list. With a single box both list pointers would be null
  // and the comparison of pointers below would say nothing.
  BoxRegion *src = FromRects({{0, 0, 4, 4}, {0, 6, 8, 2}});
  BoxRegion *dst = miRegionNew(nullptr, 0);
  miRegionAssign(dst, src);
  EXPECT_NE(dst->boxes, src->boxes);
  EXPECT_TRUE(Rasterize(dst) == Rasterize(src));
  miRegionFree(src);  // the copy must not depend on it
  EXPECT_EQ(Violation(dst), "");
  BoxRegion *empty = miRegionNew(nullptr, 0);
  // The destination owns a list at this point and must give it up for the shared empty one.
  miRegionAssign(dst, empty);
  EXPECT_EQ(dst->boxes, &miRegionEmptyList);
  miRegionFree(dst);
  miRegionFree(empty);
}

TEST(RegionRectangles, EdgeCases) {
  BoxRegion *zeroWidth = FromRects({{5, 5, 0, 3}});
  EXPECT_FALSE(miRegionHasArea(zeroWidth));
  // 32000 + 2000 is 34000, past the 16-bit range, so the right edge is cut to 32767.
  BoxRegion *farRight = FromRects({{32000, 0, 2000, 5}});
  EXPECT_EQ(farRight->extents.x2, 32767);
  // One rectangle has no width and the other no height; with both skipped, the region is empty.
  BoxRegion *allSkipped = FromRects({{0, 0, 0, 1}, {3, 3, 1, 0}});
  EXPECT_FALSE(miRegionHasArea(allSkipped));
  BoxRegion *overlapping = FromRects({{0, 0, 10, 10}, {5, 5, 10, 10}, {20, 0, 2, 2}}, RectanglesUnsorted);
  EXPECT_EQ(Violation(overlapping), "");
  Pixels want;
  want.AddBox(0, 0, 10, 10);
  want.AddBox(5, 5, 15, 15);
  want.AddBox(20, 0, 22, 2);
  EXPECT_TRUE(Rasterize(overlapping) == want);
  for (BoxRegion *r : {zeroWidth, farRight, allSkipped, overlapping}) miRegionFree(r);
}

TEST(RegionRectangles, ABandedListWithTouchingBoxesIsStillMadeValid) {
  // Accepted as y-x banded by the protocol's rule (x >= previous x + width),
  // yet the boxes touch, and the two bands repeat each other.
  BoxRegion *r = FromRects({{0, 0, 5, 5}, {5, 0, 5, 5}, {0, 5, 10, 5}}, RectanglesYXBanded);
  EXPECT_EQ(Violation(r), "");
  // In the first band 0..5 and 5..10 join into 0..10. That equals the band below it, so the two
  // coalesce and one box remains, held in the extents without a list.
  EXPECT_EQ(r->boxes, nullptr);
  EXPECT_TRUE(Same(r->extents, Box(0, 0, 10, 10)));
  RegionBox whole = Box(0, 0, 10, 10);
  EXPECT_EQ(miRegionTestBox(r, &whole), RegionTestIn);
  miRegionFree(r);
  // Here the gap from 5 to 8 keeps the first band at two boxes, and the second band differs, so
  // all three boxes survive.
  BoxRegion *banded = FromRects({{0, 0, 5, 5}, {8, 0, 5, 5}, {0, 5, 4, 5}}, RectanglesYXBanded);
  EXPECT_EQ(Violation(banded), "");
  EXPECT_EQ(miRegionBoxCount(banded), 3);
  miRegionFree(banded);
}

TEST(RegionNormalize, OverlapFlag) {
  // The flag reports shared pixels only: boxes that merely meet at x = 4 do not overlap, though
  // they still merge into one.
  struct Case {
    const char *what;
    WireRectangle a, b;
    bool overlap;
  } cases[] = {
      {"equal boxes", {0, 0, 4, 4}, {0, 0, 4, 4}, true},
      {"touching boxes", {0, 0, 4, 4}, {4, 0, 4, 4}, false},
  };
  for (const Case &c : cases) {
    BoxRegion *r = miRegionNew(nullptr, 0);
    for (WireRectangle p : {c.a, c.b}) {
      RegionBox b = Box(p.x, p.y, p.x + p.width, p.y + p.height);
      // A single-box region without a list, so there is nothing to release after the append.
      BoxRegion one;
      miRegionInitInPlace(&one, &b, 0);
      miRegionAppendUnsorted(r, &one);
    }
    // Extents with x2 equal to x1 are the mark an append leaves when the order is broken, as the
    // interleaved append test checks. Setting it by hand makes the normalise call sort and merge.
    r->extents.x2 = r->extents.x1;  // appended boxes of one band: mark unsorted
    // Start from the wrong answer, so the test passes only if the call writes the flag in both
    // cases.
    bool overlap = !c.overlap;
    miRegionNormalize(r, &overlap);
    EXPECT_EQ(overlap, c.overlap) << c.what;
    EXPECT_EQ(Violation(r), "") << c.what;
    // Equal boxes collapse into one, and 0..4 with 4..8 becomes 0..8.
    EXPECT_EQ(miRegionBoxCount(r), 1) << c.what;
    miRegionFree(r);
  }
}

TEST(RegionNormalize, RandomBoxPilesMatchTheModel) {
  std::mt19937 rng(4242);
  // The largest corner is 31 + 9 = 40, the exclusive end of the model grid, so AddBox stays inside
  // it.
  std::uniform_int_distribution<int> count(2, 80), pos(0, 31), size(1, 9);
  for (int round = 0; round < 300; ++round) {
    int n = count(rng);
    std::vector<WireRectangle> rects(n);
    Pixels want;
    for (auto &r : rects) {
      r = {static_cast<int16_t>(pos(rng)), static_cast<int16_t>(pos(rng)), static_cast<uint16_t>(size(rng)),
           static_cast<uint16_t>(size(rng))};
      want.AddBox(r.x, r.y, r.x + r.width, r.y + r.height);
    }
    BoxRegion *reg = miRegionFromRectangles(n, rects.data(), RectanglesUnsorted);
    ASSERT_EQ(Violation(reg), "") << round;
    ASSERT_TRUE(Rasterize(reg) == want) << round;
    miRegionFree(reg);
  }
}

TEST(RegionAppend, BelowKeepsBandedInterleavedMarksUnsorted) {
  BoxRegion *dst = FromRects({{0, 0, 4, 4}, {6, 0, 4, 4}});
  // Both bands start below the destination's last row, so they can go at the end with the order
  // intact.
  BoxRegion *below = FromRects({{0, 10, 4, 4}, {2, 20, 4, 4}});
  miRegionAppendUnsorted(dst, below);
  EXPECT_EQ(Violation(dst), "");
  EXPECT_TRUE(Same(dst->extents, Box(0, 0, 10, 24)));
  // The first box lies inside an existing one and gives the overlap; the second falls between the
  // bands at 0 and 10 and breaks the order.
  BoxRegion *interleaved = FromRects({{1, 2, 1, 1}, {12, 5, 3, 3}});
  miRegionAppendUnsorted(dst, interleaved);
  EXPECT_EQ(dst->extents.x2, dst->extents.x1);
  // The 1 by 1 box at (1, 2) is not added to the model, as the box from (0, 0) to (4, 4) already
  // covers it.
  Pixels want = Rasterize(below);
  want.AddBox(0, 0, 4, 4);
  want.AddBox(6, 0, 10, 4);
  want.AddBox(12, 5, 15, 8);
  bool overlap = false;
  miRegionNormalize(dst, &overlap);
  EXPECT_TRUE(overlap);
  EXPECT_EQ(Violation(dst), "");
  EXPECT_TRUE(Rasterize(dst) == want);
  // Boxes that come wholly before the destination go in front.
  BoxRegion *above = FromRects({{0, -6, 2, 2}});
  miRegionAppendUnsorted(dst, above);
  EXPECT_EQ(Violation(dst), "");
  EXPECT_EQ(dst->extents.y1, -6);
  for (BoxRegion *r : {dst, below, interleaved, above}) miRegionFree(r);
}

// ---- translation at the edges of the coordinate range ----------------------

TEST(RegionShift, ClampsAtTheRangeEnd) {
  // Shifted by 1000, the first box becomes 32000..33000 and is cut at 32767, while the second
  // becomes 31000..31500 and sets the left edge.
  BoxRegion *r = FromRects({{31000, 0, 1000, 5}, {30000, 10, 500, 5}});
  miRegionShift(r, 1000, 0);
  EXPECT_EQ(Violation(r), "");
  EXPECT_EQ(r->extents.x2, 32767);
  EXPECT_EQ(r->extents.x1, 31000);
  miRegionFree(r);
}

TEST(RegionShift, EverythingBeyondTheRangeGivesEmpty) {
  BoxRegion *r = FromRects({{31000, 0, 1000, 5}, {30000, 10, 500, 5}});
  // The left edges land on 34000 and 33000, both past the range, so no box is left.
  miRegionShift(r, 3000, 0);
  EXPECT_FALSE(miRegionHasArea(r));
  EXPECT_EQ(Violation(r), "");
  miRegionFree(r);
}

TEST(RegionShift, BoxesBeyondTheRangeAreDroppedOthersKept) {
  BoxRegion *r = FromRects({{0, 0, 10, 10}, {0, 30000, 10, 10}});
  // 30000 + 2767 is exactly 32767, the end of the range, so the lower box has no height left and
  // is dropped. The other one falls back to the single-box state.
  miRegionShift(r, 0, 2767);
  EXPECT_EQ(Violation(r), "");
  EXPECT_EQ(r->boxes, nullptr);
  EXPECT_TRUE(Same(r->extents, Box(0, 2767, 10, 2777)));
  miRegionFree(r);
}

// Bands that differ only in what the clipping removes become one band.
TEST(RegionShift, BandsThatClippingMakesEqualAreMerged) {
  // left holds the expected extents and boxes the expected count. In the second case -32000 - 800
  // lies below -32768, so that box disappears and its band matches the next one. In the first,
  // right edges 33000 and 33500 are both cut to 32767.
  struct Case {
    const char *what;
    std::vector<WireRectangle> rects;
    int32_t dx, dy;
    RegionBox left;
    int boxes;
  } cases[] = {
      {"cut to the same edge", {{31000, 0, 1000, 5}, {31000, 5, 1500, 5}}, 1000, 0, Box(32000, 0, 32767, 10), 1},
      {"a box cut away", {{-32000, 0, 10, 5}, {0, 0, 10, 5}, {0, 5, 10, 5}}, -800, 0, Box(-800, 0, -790, 10), 1},
      {"bands of two boxes", {{0, 0, 10, 5}, {31000, 0, 1000, 5}, {0, 5, 10, 5}, {31000, 5, 1500, 5}}, 1000, 0,
       Box(1000, 0, 32767, 10), 2},
  };
  for (Case &c : cases) {
    BoxRegion *r = miRegionFromRectangles(static_cast<int>(c.rects.size()), c.rects.data(), RectanglesUnsorted);
    miRegionShift(r, c.dx, c.dy);
    EXPECT_EQ(Violation(r), "") << c.what;
    EXPECT_EQ(miRegionBoxCount(r), c.boxes) << c.what;
    EXPECT_TRUE(Same(r->extents, c.left)) << c.what;
    miRegionFree(r);
  }
}

// A window far off screen: adding its origin to a clip must not wrap the
// 16-bit corners round into the visible area.
TEST(RegionShift, LargeOffsetsNeverWrapIntoView) {
  // Wrapped in 16 bits, 5000 + 30000 would become -30536, and a box from 30000 to there would be
  // inverted; a shift of 65536 would leave the box in full view. Each case must test as outside
  // this box.
  RegionBox screen = Box(0, 0, 1024, 768);
  struct Case {
    const char *what;
    WireRectangle rect;
    int32_t dx, dy;
  } cases[] = {
      {"far right", {0, 0, 5000, 100}, 30000, 0},
      {"far left", {-5000, 0, 5000, 100}, -30000, 0},
      {"far down", {0, 0, 100, 5000}, 0, 30000},
      {"full 16-bit turn", {0, 0, 100, 100}, 65536, 0},
      {"32-bit extreme", {0, 0, 100, 100}, INT32_MAX, INT32_MIN},
  };
  for (Case &c : cases) {
    BoxRegion *r = miRegionFromRectangles(1, &c.rect, RectanglesUnsorted);
    // The second box lies 200 rows lower, so with a height of 100 the region has two bands and the
    // list path is tested beside the single-box one. In the far down case it falls inside the
    // first box.
    BoxRegion *two = FromRects({c.rect, {static_cast<int16_t>(c.rect.x + 1), static_cast<int16_t>(c.rect.y + 200),
                                         10, 10}});
    for (BoxRegion *reg : {r, two}) {
      miRegionShift(reg, c.dx, c.dy);
      EXPECT_EQ(Violation(reg), "") << c.what;
      EXPECT_EQ(miRegionTestBox(reg, &screen), RegionTestOut) << c.what;
      miRegionFree(reg);
    }
  }
}

TEST(RegionShift, EmptyRegionsStayEmptyAtAClampedCorner) {
  BoxRegion *r = miRegionNew(nullptr, 0);
  // An empty region still has a corner that moves. Both coordinates of each pair must be clamped
  // alike, or the extents would gain a width or height.
  miRegionShift(r, 100000, -100000);
  EXPECT_FALSE(miRegionHasArea(r));
  EXPECT_EQ(Violation(r), "");
  miRegionFree(r);
}

}  // namespace
