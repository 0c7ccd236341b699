// The clipping of PolyFillRectangle that the frame buffers share: boxes
// against a 64-bit reference for drawables far from the origin and
// rectangles at the ends of the coordinate range, their order, and the box
// buffer (on the stack, allocated, refused).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "allocator.h"
#include "drawable.h"
#include "mi_fill_clip.h"
#include "region.h"

namespace {

bool SameBox(const RegionBox &a, const RegionBox &b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// What the clipping must give, computed in 64 bits: each rectangle moved by
// (dx, dy), cut to the extents and to every clip box in list order.
std::vector<RegionBox> Reference(const BoxRegion *clip, int64_t dx, int64_t dy,
                                 const std::vector<WireRectangle> &rectangles) {
  std::vector<RegionBox> out;
  const RegionBox *boxes = miRegionBoxArray(clip);
  for (const WireRectangle &r : rectangles) {
    const int64_t x1 = r.x + dx, y1 = r.y + dy, x2 = x1 + r.width, y2 = y1 + r.height;
    for (int k = 0; k < miRegionBoxCount(clip); ++k) {
      const RegionBox &b = boxes[k];
      const int64_t cx1 = std::max<int64_t>(x1, b.x1), cy1 = std::max<int64_t>(y1, b.y1);
      const int64_t cx2 = std::min<int64_t>(x2, b.x2), cy2 = std::min<int64_t>(y2, b.y2);
      if (cx1 < cx2 && cy1 < cy2) out.push_back({int16_t(cx1), int16_t(cy1), int16_t(cx2), int16_t(cy2)});
    }
  }
  return out;
}

BoxRegion *RegionOf(std::vector<WireRectangle> rectangles) {
  return miRegionFromRectangles(int(rectangles.size()), rectangles.data(), RectanglesUnsorted);
}

// The rectangles at the ends of the coordinate range: wholly right of or
// below any window, from the far left across everything, empty ones.
const std::vector<WireRectangle> FarRectangles = {
    {32767, 0, 65535, 5},    {0, 32767, 5, 65535},       {-32768, 1, 65535, 1},   {-32768, -32768, 65535, 65535},
    {32000, 2, 65535, 2},    {-2000, 3, 65535, 1},       {32767, 32767, 65535, 65535}, {-32768, -32768, 32770, 32770},
    {10, 4, 0, 9},           {11, 5, 9, 0},              {-32768, 0, 32767, 3},   {1, 1, 65535, 65535},
};

struct Origin {
  int16_t x, y;
};
const Origin Origins[] = {{0, 0}, {30, 0}, {0, 30}, {1000, 700}, {-500, 20}, {32000, 31000}, {-32000, -31000}};

// Clips the window at each origin could have: its rectangle, and the same
// with a hole (four boxes in bands).
std::vector<BoxRegion *> ClipsAt(const Origin &o) {
  const int16_t x = o.x, y = o.y;
  return {RegionOf({{x, y, 100, 40}}),
          RegionOf({{x, y, 100, 10}, {x, int16_t(y + 10), 40, 20}, {int16_t(x + 60), int16_t(y + 10), 40, 20},
                    {x, int16_t(y + 30), 100, 10}})};
}

TEST(FillClip, FarRectanglesOnDrawablesAwayFromTheOriginMatchA64BitReference) {
  for (const Origin &o : Origins)
    for (BoxRegion *clip : ClipsAt(o)) {
      std::vector<RegionBox> got(FarRectangles.size() * miRegionBoxCount(clip));
      const int kept = miClipRectangles(clip, o.x, o.y, int(FarRectangles.size()), FarRectangles.data(), got.data());
      const std::vector<RegionBox> want = Reference(clip, o.x, o.y, FarRectangles);
      ASSERT_EQ(kept, int(want.size())) << "origin " << o.x << "," << o.y;
      for (int i = 0; i < kept; ++i)
        EXPECT_TRUE(SameBox(got[i], want[i])) << "origin " << o.x << "," << o.y << " box " << i;
      miRegionFree(clip);
    }
}

// The case that wraps in 16 bits: x = 32767 on a window at x = 30 would
// become -32739 and, 65535 wide, cover the whole window.
TEST(FillClip, ARectangleRightOfTheWindowGivesNoBox) {
  BoxRegion *clip = RegionOf({{30, 0, 100, 40}});
  const WireRectangle right = {32767, 0, 65535, 40};
  RegionBox out;
  EXPECT_EQ(miClipRectangles(clip, 30, 0, 1, &right, &out), 0);
  const WireRectangle below = {0, 32767, 100, 65535};
  EXPECT_EQ(miClipRectangles(clip, 0, 30, 1, &below, &out), 0);
  miRegionFree(clip);
}

TEST(FillClip, PiecesComeInRequestOrderAndWithinARectangleInClipOrder) {
  BoxRegion *clip = RegionOf({{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 20, 30, 5}});
  const std::vector<WireRectangle> rectangles = {{5, 5, 20, 2}, {-5, 21, 100, 100}, {12, 0, 5, 5}};
  std::vector<RegionBox> got(9);
  ASSERT_EQ(miClipRectangles(clip, 0, 0, 3, rectangles.data(), got.data()), 3);
  EXPECT_TRUE(SameBox(got[0], {5, 5, 10, 7}));
  EXPECT_TRUE(SameBox(got[1], {20, 5, 25, 7}));
  EXPECT_TRUE(SameBox(got[2], {0, 21, 30, 25}));
  miRegionFree(clip);
}

// A drawable at an origin, a fill procedure that records its calls, and a
// heap that counts (or refuses) allocations.
struct Recorder {
  static inline int calls = 0;
  static inline std::vector<RegionBox> boxes;
  static void Fill(DrawableHeader *, GCRecord *, int count, const RegionBox *b) {
    ++calls;
    boxes.assign(b, b + count);
  }
  Recorder() {
    calls = 0;
    boxes.clear();
  }
};

struct CountingHeap {
  static inline int allocations = 0;
  static inline bool refuse = false;
  static void *Allocate(size_t n) {
    ++allocations;
    return refuse ? nullptr : saved.allocate(n);
  }
  static inline RuntimeHeap saved;
  CountingHeap(bool refusing = false) {
    saved = ServerRuntimeHeap;
    allocations = 0;
    refuse = refusing;
    ServerRuntimeHeap.allocate = Allocate;
  }
  ~CountingHeap() { ServerRuntimeHeap = saved; }
};

DrawableHeader DrawableAt(int16_t x, int16_t y) {
  DrawableHeader d{};
  d.x = x;
  d.y = y;
  return d;
}

TEST(FillClip, TheProcedureIsCalledOnceWithEveryBoxAndTheRectanglesStayAsTheyWere) {
  BoxRegion *clip = RegionOf({{30, 10, 100, 40}});
  DrawableHeader window = DrawableAt(30, 10);
  std::vector<WireRectangle> rectangles = FarRectangles;
  Recorder r;
  miFillRectanglesClipped(&window, nullptr, clip, int(rectangles.size()), rectangles.data(), Recorder::Fill);
  EXPECT_EQ(Recorder::calls, 1);
  const std::vector<RegionBox> want = Reference(clip, 30, 10, FarRectangles);
  ASSERT_EQ(Recorder::boxes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(SameBox(Recorder::boxes[i], want[i])) << i;
  for (size_t i = 0; i < rectangles.size(); ++i) {
    EXPECT_EQ(rectangles[i].x, FarRectangles[i].x);
    EXPECT_EQ(rectangles[i].y, FarRectangles[i].y);
  }
  miRegionFree(clip);
}

TEST(FillClip, NothingLeftOrNothingAskedCallsNoProcedure) {
  BoxRegion *clip = RegionOf({{0, 0, 10, 10}});
  BoxRegion *empty = miRegionNew(nullptr, 0);
  DrawableHeader pixmap = DrawableAt(0, 0);
  const WireRectangle outside[] = {{20, 20, 5, 5}, {3, 3, 0, 4}, {32767, 0, 65535, 1}};
  Recorder r;
  miFillRectanglesClipped(&pixmap, nullptr, clip, 3, outside, Recorder::Fill);
  miFillRectanglesClipped(&pixmap, nullptr, clip, 0, outside, Recorder::Fill);
  const WireRectangle inside = {1, 1, 2, 2};
  miFillRectanglesClipped(&pixmap, nullptr, empty, 1, &inside, Recorder::Fill);
  EXPECT_EQ(Recorder::calls, 0);
  miRegionFree(clip);
  miRegionFree(empty);
}

TEST(FillClip, ABufferIsAllocatedOnlyAboveTheLocalBoxesAndItsFailureDrawsNothing) {
  BoxRegion *clip = RegionOf({{0, 0, 2000, 10}});
  DrawableHeader pixmap = DrawableAt(0, 0);
  for (int count : {miFillLocalBoxes, miFillLocalBoxes + 1}) {
    std::vector<WireRectangle> rectangles;
    for (int i = 0; i < count; ++i) rectangles.push_back({int16_t(i), int16_t(i % 10), 1, 1});
    CountingHeap heap;
    Recorder r;
    miFillRectanglesClipped(&pixmap, nullptr, clip, count, rectangles.data(), Recorder::Fill);
    EXPECT_EQ(CountingHeap::allocations, count > miFillLocalBoxes ? 1 : 0) << count;
    EXPECT_EQ(Recorder::boxes.size(), size_t(count));
  }
  std::vector<WireRectangle> many(miFillLocalBoxes + 1, WireRectangle{0, 0, 1, 1});
  CountingHeap refusing(true);
  Recorder r;
  miFillRectanglesClipped(&pixmap, nullptr, clip, int(many.size()), many.data(), Recorder::Fill);
  EXPECT_EQ(CountingHeap::allocations, 1);
  EXPECT_EQ(Recorder::calls, 0);
  miRegionFree(clip);
}

// Rectangles times clip boxes beyond what a buffer may hold: refused before
// any allocation, so the product can never wrap to a small buffer.
TEST(FillClip, ABoundBeyondTheLimitIsRefusedWithoutAllocating) {
  std::vector<WireRectangle> teeth;
  for (int i = 0; i < 4000; ++i) teeth.push_back({int16_t(2 * i), 0, 1, 8});
  BoxRegion *comb = miRegionFromRectangles(int(teeth.size()), teeth.data(), RectanglesYXBanded);
  ASSERT_EQ(miRegionBoxCount(comb), 4000);
  const int count = int(miFillMaxBoxes / 4000) + 1;
  std::vector<WireRectangle> rectangles(size_t(count), WireRectangle{0, 0, 1, 1});
  DrawableHeader pixmap = DrawableAt(0, 0);
  CountingHeap heap;
  Recorder r;
  miFillRectanglesClipped(&pixmap, nullptr, comb, count, rectangles.data(), Recorder::Fill);
  EXPECT_EQ(CountingHeap::allocations, 0);
  EXPECT_EQ(Recorder::calls, 0);
  miFillRectanglesClipped(&pixmap, nullptr, comb, 2, rectangles.data(), Recorder::Fill);
  EXPECT_EQ(Recorder::calls, 1);
  miRegionFree(comb);
}

}  // namespace
