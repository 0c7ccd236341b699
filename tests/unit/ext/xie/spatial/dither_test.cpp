// Dither against models of both techniques: ORDERED exactly (every
// threshold order, byte and pair sources, bit and byte outputs, the column
// start of wide matrices) and ERROR-DIFFUSION with its single-float error
// lines; bright images stay bright, equal levels pass unchanged, and the
// validation's refusals.
#include "ext/xie/spatial/spatial_fixture.h"

namespace xie_test {
namespace {

// Each test builds an element with Dither, runs it over SourceImage and compares SinkImage with a
// model that computes the same output from the same input. OrderedModel works in fixed-point
// integers and DiffusionModel in floating point with errors stored as single floats. The
// comparisons are exact, so the models' truncations and roundings are part of what is tested, and
// changing the width or order of a calculation in them can break equality.
class DitherTest : public SpatialTest {
 protected:
  std::vector<uint8_t> Dither(uint16_t technique, std::vector<uint32_t> levels, int order = -1, uint8_t mask = 7) {
    // A single level count serves all three bands: {4} becomes {4, 4, 4}. A negative order sends
    // no parameter word at all, which is what ERROR-DIFFUSION requires.
    levels.resize(3, levels.empty() ? 2 : levels[0]);
    ElementBytes e = Element(ElementDither);
    e.C16(1).C8(mask).C8(0).C32(levels[0]).C32(levels[1]).C32(levels[2]).C16(technique).C16(order >= 0 ? 1 : 0);
    if (order >= 0) e.C8(unsigned(order)).C8(0).C16(0);
    return e.Done();
  }
};

// One table serves all orders: OrderedModel uses its entries as they stand for 256 steps, and for
// fewer steps takes the leading rows and columns and keeps only the top bits.
constexpr uint8_t T16[16][16] = {
    {1, 235, 59, 219, 15, 231, 55, 215, 2, 232, 56, 216, 12, 228, 52, 212},
    {129, 65, 187, 123, 143, 79, 183, 119, 130, 66, 184, 120, 140, 76, 180, 116},
    {33, 193, 17, 251, 47, 207, 31, 247, 34, 194, 18, 248, 44, 204, 28, 244},
    {161, 97, 145, 81, 175, 111, 159, 95, 162, 98, 146, 82, 172, 108, 156, 92},
    {9, 225, 49, 209, 5, 239, 63, 223, 10, 226, 50, 210, 6, 236, 60, 220},
    {137, 73, 177, 113, 133, 69, 191, 127, 138, 74, 178, 114, 134, 70, 188, 124},
    {41, 201, 25, 241, 37, 197, 21, 255, 42, 202, 26, 242, 38, 198, 22, 252},
    {169, 105, 153, 89, 165, 101, 149, 85, 170, 106, 154, 90, 166, 102, 150, 86},
    {3, 233, 57, 217, 13, 229, 53, 213, 0, 234, 58, 218, 14, 230, 54, 214},
    {131, 67, 185, 121, 141, 77, 181, 117, 128, 64, 186, 122, 142, 78, 182, 118},
    {35, 195, 19, 249, 45, 205, 29, 245, 32, 192, 16, 250, 46, 206, 30, 246},
    {163, 99, 147, 83, 173, 109, 157, 93, 160, 96, 144, 80, 174, 110, 158, 94},
    {11, 227, 51, 211, 7, 237, 61, 221, 8, 224, 48, 208, 4, 238, 62, 222},
    {139, 75, 179, 115, 135, 71, 189, 125, 136, 72, 176, 112, 132, 68, 190, 126},
    {43, 203, 27, 243, 39, 199, 23, 253, 40, 200, 24, 240, 36, 196, 20, 254},
    {171, 107, 155, 91, 167, 103, 151, 87, 168, 104, 152, 88, 164, 100, 148, 84},
};

Plane OrderedModel(const Plane &in, uint32_t outLevels, int order) {
  uint32_t rows = 16, cols = 16, d = 256;
  // Orders 1 to 7 have 2^order steps and a matrix of at least 4 by 4; order 5 is 4 rows by 8
  // columns, order 7 is 8 by 16. Any other order, such as 0, 8 or 9, falls back to the full 16 by
  // 16 table.
  if (order >= 1 && order <= 7) {
    const uint32_t r[] = {4, 4, 4, 4, 4, 8, 8}, c[] = {4, 4, 4, 4, 8, 8, 16};
    rows = r[order - 1], cols = c[order - 1], d = 1u << order;
  }
  // Deeper sources get fewer fraction bits so that the product below fits 32 bits. The output has
  // no more levels than the input, so 8 + 22 or 16 + 14 bits stay within 30.
  uint32_t f = in.levels <= 256 ? 22 : in.levels <= 65536 ? 14 : 6;
  uint64_t one = uint64_t(1) << f;
  uint32_t scale = uint32_t(uint64_t(outLevels - 1) * one / (in.levels - 1));
  Plane out = MakePlane(in.width, in.height, outLevels);
  for (uint32_t y = 0; y < in.height; y++) {
    uint32_t col = rows < cols && (y & rows) ? rows : 0;
    for (uint32_t x = 0; x < in.width; x++) {
      uint32_t m = T16[y & (rows - 1)][col];
      // Keeps the top `order` bits and flips the lowest one: in order 2, entry 235 gives 3 and
      // then 2.
      if (d < 256) m = (m >> (8 - order)) ^ 1;
      // The threshold is (m + 1/2) / d of an output level; order 1 gives 1/4 and 3/4.
      uint32_t t = uint32_t((one / 2 + one * m) / d);
      uint32_t v = std::min(in.At(x, y), in.levels - 1);
      out.pixels[size_t(y) * in.width + x] = (scale * v + t) >> f;
      col = (col + 1) % cols;
    }
  }
  return out;
}

Plane DiffusionModel(const Plane &in, uint32_t outLevels) {
  // `r` is the input distance between two output levels, 255 for 256 to 2 levels; adding half of
  // it before the truncation rounds to the nearest level.
  float r = float(double(in.levels - 1) / double(outLevels - 1)), inv = 1.0f / r, half = r / 2;
  // Pixel x keeps its error at index x + 1. The spare entry at each end stays 0, so the neighbours
  // above need no bounds checks.
  std::vector<float> prev(in.width + 2, 0.0f), cur(in.width + 2, 0.0f);
  Plane out = MakePlane(in.width, in.height, outLevels);
  for (uint32_t y = 0; y < in.height; y++) {
    double left = 0;
    for (uint32_t x = 0; x < in.width; x++) {
      // The Floyd-Steinberg weights 7/16, 1/16, 5/16 and 3/16, for the left, upper left, upper and
      // upper right neighbours.
      double e = double(in.At(x, y)) + 0.4375 * left + 0.0625 * prev[x] + 0.3125 * prev[x + 1] + 0.1875 * prev[x + 2];
      double level = std::clamp(std::trunc((e + double(half)) * double(inv)), 0.0, double(outLevels - 1));
      cur[x + 1] = float(e - level * double(r));
      // Read back from the float line on purpose: the double value before rounding could tip a
      // later pixel to another level.
      left = cur[x + 1];
      out.pixels[size_t(y) * in.width + x] = uint32_t(level);
    }
    // The old values now in `cur` do no harm, since each entry is written before it is read.
    std::swap(prev, cur);
  }
  return out;
}

TEST_P(DitherTest, OrderedEqualsTheModelForEveryOrder) {
  struct Case {
    // All widths exceed 16, so the matrix repeats within a line, and heights above 8 reach the
    // shifted start of order 7.
    uint32_t inLevels, outLevels, width, height;
  } cases[] = {{256, 2, 37, 19}, {256, 4, 20, 17}, {256, 16, 33, 9}, {4096, 2, 21, 18}, {65536, 256, 19, 5}};
  for (const Case &c : cases)
    for (int order : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
      SCOPED_TRACE(testing::Message() << c.inLevels << "->" << c.outLevels << " order " << order);
      SourceImage = {PatternPlane(c.width, c.height, c.inLevels, uint32_t(order + 3))};
      ASSERT_TRUE(Run(Dither(4, {c.outLevels}, order)).empty());
      ASSERT_EQ(SinkImage[0].pixels, OrderedModel(SourceImage[0], c.outLevels, order).pixels);
    }
}

TEST_P(DitherTest, OrderedMidGreyIsACheckerboardAndTheEndsAreFlat) {
  for (uint32_t v : {0u, 128u, 255u}) {
    Plane in = MakePlane(8, 4, 256);
    std::fill(in.pixels.begin(), in.pixels.end(), v);
    SourceImage = {in};
    ASSERT_TRUE(Run(Dither(4, {2}, 1)).empty());
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 8; x++)
        ASSERT_EQ(SinkImage[0].At(x, y), v == 0 ? 0u : v == 255 ? 1u : uint32_t((x + y + 1) % 2)) << x << "," << y;
  }
}

TEST_P(DitherTest, ErrorDiffusionEqualsTheSingleFloatModel) {
  struct Case {
    uint32_t inLevels, outLevels, width, height;
  } cases[] = {{256, 2, 31, 17}, {256, 5, 16, 16}, {1024, 16, 23, 7}, {65536, 255, 9, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.inLevels << "->" << c.outLevels);
    SourceImage = {PatternPlane(c.width, c.height, c.inLevels, c.width)};
    ASSERT_TRUE(Run(Dither(2, {c.outLevels})).empty());
    ASSERT_EQ(SinkImage[0].pixels, DiffusionModel(SourceImage[0], c.outLevels).pixels);
  }
  Plane grey = MakePlane(2, 1, 256);
  grey.pixels = {128, 128};
  SourceImage = {grey};
  ASSERT_TRUE(Run(Dither(2, {2})).empty());
  // The first 128 rounds to level 1 and leaves 128 - 255 = -127. The second becomes 128 - 55.5625
  // = 72.4375, below half of 255, and gets level 0.
  EXPECT_EQ(SinkImage[0].pixels, (std::vector<uint32_t>{1, 0}));
}

// A white image pushes positive errors along; the output must stay at the
// top level (never wrapping to 0) under both techniques.
TEST_P(DitherTest, WhiteStaysWhite) {
  for (uint16_t technique : {2, 4})
    for (uint32_t outLevels : {2u, 3u, 200u}) {
      SCOPED_TRACE(testing::Message() << technique << " " << outLevels);
      Plane in = MakePlane(12, 6, 256);
      std::fill(in.pixels.begin(), in.pixels.end(), 255);
      SourceImage = {in};
      ASSERT_TRUE(Run(Dither(technique, {outLevels}, technique == 4 ? 4 : -1)).empty());
      for (uint32_t v : SinkImage[0].pixels) ASSERT_EQ(v, outLevels - 1);
    }
}

// Pixels above their band's levels are taken as its top level, so the
// fixed-point product cannot wrap.
TEST_P(DitherTest, OrderedLimitsValuesAboveTheLevels) {
  // Each 255 counts as 199, which maps to 149. Taken as it is, it would come out near 190, above
  // the top output level.
  Plane in = MakePlane(16, 4, 200);
  std::fill(in.pixels.begin(), in.pixels.end(), 255);
  SourceImage = {in};
  ASSERT_TRUE(Run(Dither(4, {150}, 8)).empty());
  for (uint32_t v : SinkImage[0].pixels) ASSERT_EQ(v, 149u);
}

TEST_P(DitherTest, EqualLevelsAndUnselectedBandsPassUnchanged) {
  for (uint16_t technique : {2, 4}) {
    SourceImage = {PatternPlane(9, 5, 256, 1), PatternPlane(9, 5, 16, 2), PatternPlane(9, 5, 256, 3)};
    // Band 0 already has 256 levels, and band 2 is outside mask 0x3 although its requested 16
    // differs from its 256; only band 1 is dithered.
    ASSERT_TRUE(Run(Dither(technique, {256, 2, 16}, technique == 4 ? 3 : -1, 0x3)).empty());
    EXPECT_EQ(SinkImage[0].pixels, SourceImage[0].pixels);
    EXPECT_EQ(SinkImage[2].pixels, SourceImage[2].pixels);
    Plane want = technique == 2 ? DiffusionModel(SourceImage[1], 2) : OrderedModel(SourceImage[1], 2, 3);
    EXPECT_EQ(SinkImage[1].pixels, want.pixels);
  }
}

TEST_P(DitherTest, ValidationRefusesMoreLevelsAndBadParameters) {
  SourceImage = {PatternPlane(4, 4, 16)};
  EXPECT_EQ(Run(Dither(2, {32})), std::vector<int>{FloErrorValue});
  // A source with two levels is refused with a match error, even though the requested count equals
  // its own.
  SourceImage = {MakePlane(4, 4, 2)};
  EXPECT_EQ(Run(Dither(4, {2}, 1)), std::vector<int>{FloErrorMatch});
  SourceImage = {PatternPlane(4, 4, 256)};
  EXPECT_EQ(Run(Dither(2, {2}, 1)), std::vector<int>{FloErrorTechnique});  // ERROR-DIFFUSION takes no words
  EXPECT_EQ(Run(Dither(9, {2})), std::vector<int>{FloErrorTechnique});
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DitherTest, testing::Bool());

}  // namespace
}  // namespace xie_test
