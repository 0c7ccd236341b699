// The pixel and bit routines on canonical lines (tables of runs at word
// edges, expansions and packings at counts that are not whole words) and
// the ROI regions: banded unions of rectangles in any order, checked pixel
// by pixel against the rectangles, their growth, failures that report
// instead of ending the server, deep sorts, and the ROI record they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/flo/roi_region.h"
#include "ext/xie/protocol/photoflo.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// The words go in using the host's byte order and Word reads them back the same way, so the tables
// can state lines as plain numbers.
std::vector<uint8_t> Line(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> line(words.size() * 4);
  std::memcpy(line.data(), std::data(words), line.size());
  return line;
}
// w counts words, not bytes, and must lie inside the line. memcpy avoids reading the uint8_t
// buffer through a uint32_t pointer.
uint32_t Word(const std::vector<uint8_t> &line, size_t w) {
  uint32_t v;
  std::memcpy(&v, line.data() + w * 4, 4);
  return v;
}

// Takes each run through clear, set, invert and copy, deriving the expected results from the
// cleared words: their complement is the mask of the run. Pixel 0 is the lowest bit, so 4 bits
// from 30 clear 0xC0000000 in word 0 and 0x3 in word 1.
TEST(XiePixelBits, BitRunsChangeExactlyTheirBits) {
  struct Run {
    uint32_t first, count;
    uint32_t cleared0, cleared1;  // the two words after clearing from all ones
  };
  const Run runs[] = {
      {0, 0, ~0u, ~0u},                   // nothing
      {0, 32, 0, ~0u},                    // one whole word
      {30, 4, 0x3FFFFFFFu, 0xFFFFFFFCu},  // the last two bits of one word, the first two of the next
      {5, 3, ~0xE0u, ~0u},                // inside one word
      {16, 48, 0x0000FFFFu, 0},           // to the end of the second word
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.first);
    auto line = Line({~0u, ~0u});
    XieClearBits(line.data(), run.count, run.first);
    EXPECT_EQ(Word(line, 0), run.cleared0);
    EXPECT_EQ(Word(line, 1), run.cleared1);
    // Setting the same run brings both words back to all ones, the state the inversion below must
    // start from to look like a clear.
    XieSetBits(line.data(), run.count, run.first);
    EXPECT_EQ(Word(line, 0), ~0u);
    EXPECT_EQ(Word(line, 1), ~0u);
    XieInvertBits(line.data(), run.count, run.first);
    EXPECT_EQ(Word(line, 0), run.cleared0) << "inverting all ones clears";
    auto copy = Line({0x12345678u, 0x9ABCDEF0u});
    XieCopyBits(copy.data(), Line({~0u, ~0u}).data(), run.count, run.first);
    // Bits of the run come from the all-ones source, the others keep the old pattern. For 3 bits
    // from 5, 0x12345678 becomes 0x123456F8.
    EXPECT_EQ(Word(copy, 0), (0x12345678u & run.cleared0) | ~run.cleared0);
    EXPECT_EQ(Word(copy, 1), (0x9ABCDEF0u & run.cleared1) | ~run.cleared1);
  }
}

TEST(XiePixelBits, BitsExpandToLevelsAndPackByThreshold) {
  // Bits 1, 3 and 28 to 31 are set: the low ones serve the short expansions, the high ones show
  // that a count of 32 reaches the end of the word.
  auto bits = Line({0b1010u | 0xF0000000u});
  std::vector<uint8_t> bytes(32, 0xEE);
  XieBitsToBytes(bits.data(), bytes.data(), 4, 0, 255);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(bytes[4], 0xEE) << "4 pixels: one word written";
  // Output is written in groups of 4 bytes, so 5 pixels fill 8 and the destination needs room for
  // the rounded count. Bytes 5 to 7 hold 7 because source bits 5 to 7 are clear.
  XieBitsToBytes(bits.data(), bytes.data(), 5, 7, 9);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{7, 9, 7, 9, 7, 7, 7, 7}))
      << "5 pixels: whole words";
  XieBitsToBytes(bits.data(), bytes.data(), 32, 0, 1);
  EXPECT_EQ(bytes[31], 1);
  EXPECT_EQ(bytes[27], 0);
  std::vector<uint8_t> grey = {127, 128, 0, 255, 200};
  // Starts as all ones, so zeros above bit 4 can only come from the call. The threshold is
  // inclusive: 128, 255 and 200 set bits 1, 3 and 4, while 127 and 0 do not.
  auto packed = Line({~0u});
  XieBytesToBits(grey.data(), packed.data(), 5, 128);
  EXPECT_EQ(Word(packed, 0), 0b11010u) << "bits past the count are 0";
  EXPECT_EQ(XieCountSetBits(Line({0xFFu}).data(), 0, 32), 8u);
  // The last two arguments are a start and an end position, not a length: from 8 to 64 there are
  // 56 clear bits, and with an end of 40 there are 32.
  EXPECT_EQ(XieCountClearBits(Line({0xFFu, 0}).data(), 8, 64), 56u);
  EXPECT_EQ(XieCountClearBits(Line({0xFFu, 0}).data(), 8, 40), 32u) << "stops at the limit";
  EXPECT_EQ(XieCountSetBits(Line({~0u, ~0u}).data(), 3, 64), 61u);
  // Bit 1 is already clear, so the run of set bits starting there has length 0.
  EXPECT_EQ(XieCountSetBits(Line({0x1u}).data(), 1, 32), 0u);
}

TEST(XiePixelBits, PassThroughCopiesTakeExactlyTheirPixels) {
  for (uint8_t dataClass : {1, 2, 3, 4, 16}) {
    XiePixelCopyProc copy = XiePassThroughCopyOf(dataClass);
    ASSERT_NE(copy, nullptr);
    uint32_t bytesPerPixel = dataClass == 1 ? 0 : dataClass == 2 ? 1 : dataClass == 3 ? 2 : 4;
    for (uint32_t count : {3u, 20u}) {
      std::vector<uint8_t> source(128), destination(128, 0xAA);
      // Source bytes stay below 128 and so never equal the 0xAA fill, which makes a byte copied
      // outside the run visible.
      for (size_t i = 0; i < source.size(); i++) source[i] = uint8_t(i);
      copy(destination.data(), source.data(), count, 2);
      if (!bytesPerPixel) {
        // The fill ends in binary 10 and source byte 0 in 00, so a copy that began too early would
        // turn this 2 into 0.
        EXPECT_EQ(Word(destination, 0) & 0x3u, 0x2u) << "bits below the run stay";
        continue;
      }
      for (size_t i = 0; i < destination.size(); i++) {
        // The run starts at pixel 2. With 2 bytes per pixel and a count of 3 it covers bytes 4 to
        // 9.
        bool inRun = i >= 2 * bytesPerPixel && i < (2 + count) * bytesPerPixel;
        EXPECT_EQ(destination[i], inRun ? source[i] : 0xAA) << int(dataClass) << " " << count << " " << i;
      }
    }
  }
  EXPECT_EQ(XiePassThroughCopyOf(BandClassLUT), nullptr);
}

// Region checks: y-x banded, and the same pixels as the rectangles.
using Pixels = std::set<std::pair<int, int>>;

// Boxes exclude x2 and y2, so an empty one adds nothing, and the set absorbs overlaps. Two box
// lists compare equal exactly when they cover the same pixels.
Pixels PixelsOf(const std::vector<XieBox> &boxes) {
  Pixels pixels;
  for (const XieBox &b : boxes)
    for (int y = b.y1; y < b.y2; y++)
      for (int x = b.x1; x < b.x2; x++) pixels.insert({x, y});
  return pixels;
}

std::vector<XieBox> BoxesOf(const XieRegion *region) {
  const XieBox *boxes = XieRegionBoxes(region);
  return boxes ? std::vector<XieBox>(boxes, boxes + XieRegionBoxCount(region)) : std::vector<XieBox>{};
}

// Comparing neighbours is enough because the list must be ordered by band, then by x. The test
// within a band is strict, since touching boxes should have been merged; bands may touch, as their
// runs can differ.
void ExpectBanded(const std::vector<XieBox> &boxes) {
  for (size_t i = 1; i < boxes.size(); i++) {
    const XieBox &p = boxes[i - 1], &q = boxes[i];
    if (p.y1 == q.y1) {
      EXPECT_EQ(p.y2, q.y2) << "a band shares its lines";
      EXPECT_LT(p.x2, q.x1) << "boxes of a band neither touch nor overlap";
    } else {
      EXPECT_LE(p.y2, q.y1) << "bands do not overlap";
    }
  }
}

// Builds an unvalidated region and frees it at the end of the scope. A single box lives in the
// extents alone; otherwise the boxes are appended to the array in the order given, so the region
// is not banded until XieRegionValidate has run.
struct RegionOwner {
  XieRegion *region;
  explicit RegionOwner(const std::vector<XieBox> &boxes) : region(XieRegionCreate(nullptr, uint32_t(boxes.size()))) {
    if (boxes.size() == 1) {
      region->extents = boxes[0];
      return;
    }
    for (const XieBox &b : boxes) XieBoxesOf(region->data)[region->data->count++] = b;
  }
  ~RegionOwner() { XieRegionDestroy(region); }
};

XieBox Rect(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

TEST(XieRegions, OverlappingRectanglesBecomeBandsWithTheOverlapTold) {
  RegionOwner r({Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)});
  bool overlap = false;
  ASSERT_TRUE(XieRegionValidate(r.region, &overlap));
  EXPECT_TRUE(overlap);
  std::vector<XieBox> boxes = BoxesOf(r.region);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ((std::vector<int>{boxes[0].y1, boxes[0].y2, boxes[0].x1, boxes[0].x2}), (std::vector<int>{0, 5, 0, 10}));
  EXPECT_EQ((std::vector<int>{boxes[1].y1, boxes[1].y2, boxes[1].x1, boxes[1].x2}), (std::vector<int>{5, 10, 0, 15}));
  EXPECT_EQ((std::vector<int>{boxes[2].y1, boxes[2].y2, boxes[2].x1, boxes[2].x2}), (std::vector<int>{10, 15, 5, 15}));
  EXPECT_EQ((std::vector<int>{r.region->extents.x1, r.region->extents.y1, r.region->extents.x2, r.region->extents.y2}),
            (std::vector<int>{0, 0, 15, 15}));
}

TEST(XieRegions, AnyOrderOfRectanglesGivesTheSameBandedUnion) {
  std::mt19937 random(41);
  // Sizes may be 0, so empty rectangles are mixed in, and positions may be negative.
  std::uniform_int_distribution<int> at(-8, 24), size(0, 12);
  for (int trial = 0; trial < 200; trial++) {
    // From 2 to 18 rectangles, never 1, so RegionOwner always fills the array.
    std::vector<XieBox> rects(2 + trial % 17);
    for (XieBox &b : rects) b = Rect(at(random), at(random), size(random), size(random));
    std::vector<XieBox> reference;
    for (int order = 0; order < 3; order++) {
      std::shuffle(rects.begin(), rects.end(), random);
      RegionOwner r(rects);
      bool overlap;
      ASSERT_TRUE(XieRegionValidate(r.region, &overlap));
      std::vector<XieBox> boxes = BoxesOf(r.region);
      ExpectBanded(boxes);
      ASSERT_EQ(PixelsOf(boxes), PixelsOf(rects)) << "trial " << trial;
      if (order == 0)
        reference = boxes;
      else
        ASSERT_EQ(PixelsOf(boxes), PixelsOf(reference));
      // The same pixels must give the same number of boxes, so a merge missed in one order shows
      // here even though the pixels agree.
      ASSERT_EQ(boxes.size(), reference.size()) << "the banded form is one";
    }
  }
}

TEST(XieRegions, GrowthFollowsItsRuleAndFailuresAreReported) {
  std::vector<XieBox> many(600);
  // One pixel on every second row, so no two boxes touch.
  for (int i = 0; i < 600; i++) many[i] = Rect(0, i * 2, 1, 1);
  RegionOwner r(many);
  ASSERT_EQ(r.region->data->size, 600u);
  // The array was created with exactly 600 places, all taken, so room for even one more box forces
  // a growth: 600 + 250 = 850.
  ASSERT_TRUE(XieRegionGrow(r.region, 1));
  EXPECT_EQ(r.region->data->size, 850u) << "past 500 boxes, room for 250 more";
  EXPECT_FALSE(XieRegionGrow(r.region, 0x7FFFFFFF)) << "too large: refused, not fatal";
  EXPECT_EQ(r.region->data->size, 850u);
  XieRegion *none = XieRegionCreate(nullptr, 0x40000000);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->data, nullptr) << "no array: the caller reports FloAlloc";
  XieRegionDestroy(none);
}

TEST(XieRegions, SortingBoxesInReverseOrderStaysShallow) {
  constexpr uint32_t count = 200000;
  std::vector<XieBox> boxes(count);
  // Rows run from 200000 down to 1. A quicksort that takes the first element as pivot would
  // recurse once per box on such input.
  for (uint32_t i = 0; i < count; i++) boxes[i] = Rect(0, int(count - i), 1, 1);
  XieSortBoxes(boxes.data(), count);
  EXPECT_TRUE(std::is_sorted(boxes.begin(), boxes.end(), [](const XieBox &p, const XieBox &q) { return p.y1 < q.y1; }));
  RegionOwner r(boxes);
  bool overlap;
  ASSERT_TRUE(XieRegionValidate(r.region, &overlap));
  EXPECT_EQ(XieRegionBoxCount(r.region), 1u) << "touching rows merge into one box";
}

// The size must be asked for first, as the writer gets only a pointer. Each record built here is
// also checked to be whole.
std::vector<uint8_t> RecordOf(const XieRegion *region) {
  CheckedSize size = XieROIRecordSize(region);
  std::vector<uint8_t> record(size.value());
  XieWriteROIRecord(region, record.data());
  EXPECT_TRUE(XieROIRecordIsWhole(record.data(), record.size()));
  return record;
}

TEST(XieRegions, TheROIRecordHoldsLineRecordsOfGapsAndLengths) {
  // The right rectangle comes first, so the record below also depends on validation having sorted
  // them.
  RegionOwner r({Rect(20, 0, 10, 10), Rect(0, 0, 10, 10)});
  bool overlap;
  ASSERT_TRUE(XieRegionValidate(r.region, &overlap));
  EXPECT_FALSE(overlap);
  std::vector<uint8_t> record = RecordOf(r.region);
  ASSERT_EQ(record.size(), 24u + 12 + 16);
  std::vector<uint32_t> words(record.size() / 4);
  std::memcpy(words.data(), record.data(), record.size());
  // Word 4 counts the boxes and word 5 is the record's size, 24 + 12 + 16 = 52. Each run is a gap
  // and a length: the second is 10, 10 because it starts at x 20, 10 past the end of the first.
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 0, 30, 10, 2, 52, 0, 10, 2, 0, 10, 10, 10}));
  RegionOwner empty({});
  ASSERT_TRUE(XieRegionValidate(empty.region, &overlap));
  record = RecordOf(empty.region);
  std::memcpy(words.data(), record.data(), 24);
  EXPECT_EQ(record.size(), 24u + 12 + 8) << "an empty region is one box 0, 0, 0, 0";
  EXPECT_EQ(words[4], 1u);
  EXPECT_FALSE(XieROIRecordIsWhole(record.data(), record.size() - 1));
  // Word 5 now claims 1000 bytes, which disagrees with the 44 the record has.
  uint32_t badEnd = 1000;
  std::memcpy(record.data() + 20, &badEnd, 4);
  EXPECT_FALSE(XieROIRecordIsWhole(record.data(), record.size()));
}

}  // namespace
