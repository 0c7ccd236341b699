// Logical and Compare through real photoflos in both byte orders: the
// sixteen operators and the six comparisons against models of their
// formulas over bits, bytes, pairs and quads, constants, second sources of
// another size, process domains, the combined three-band comparison, and
// results that never leave the band's levels or touch the padding of a
// line.
#include <gtest/gtest.h>

#include <limits>

#include "process_run_fixture.h"

namespace xie_process_test {
namespace {

// NaN compares false with any number, so the `!(c > 0)` test in LevelOfConstant turns it into
// level 0. CompareTest therefore expects GE to give 1 and LT to give 0 at every pixel for this
// constant.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Columns 0 and 1 are pinned to the lowest and highest level, so each line holds both ends of the
// range. The other columns are a 64-bit product taken modulo `levels`: Spread(2, 0, 256) is 98.
// The result depends on the arguments alone, so the same call fills a source and later computes
// the expected output.
uint32_t Spread(uint32_t x, uint32_t y, uint32_t levels) {
  if (x == 0) return 0;
  if (x == 1) return levels - 1;
  return uint32_t((uint64_t(x) * 2654435761u + uint64_t(y) * 40503u) % levels);
}
uint32_t LevelOfConstant(float sent, uint32_t levels) {
  double c = Decoded(sent);
  // Written as !(c > 0) rather than c <= 0 so that NaN leaves here too; converting it to uint32_t
  // below would be undefined.
  if (!(c > 0)) return 0;
  // Rounds half up, and limits before converting, so the converted value is under levels - 1. On 2
  // levels 0.4 becomes 0.9 and gives 0, while 0.5 becomes 1.0 and gives 1; on 256 levels 255.6
  // becomes 256.1 and gives 255.
  return c + 0.5 >= double(levels - 1) ? levels - 1 : uint32_t(c + 0.5);
}

// The X graphics functions with k the constant or src2 and s src1.
uint32_t LogicalModel(uint8_t op, uint32_t k, uint32_t s) {
  // The complementing cases set bits across the whole 32-bit word, so callers mask the result with
  // levels - 1, which works because their level counts are powers of two. Operator 10 on 4 levels
  // turns 0 into 0xFFFFFFFF, and & 3 leaves 3.
  switch (op) {
    case 0: return 0;
    case 1: return k & s;
    case 2: return k & ~s;
    case 3: return k;
    case 4: return ~k & s;
    case 5: return s;
    case 6: return k ^ s;
    case 7: return k | s;
    case 8: return ~(k | s);
    case 9: return ~k ^ s;
    case 10: return ~s;
    case 11: return k | ~s;
    case 12: return ~k;
    case 13: return ~k | s;
    case 14: return ~(k & s);
    default: return ~0u;
  }
}

class LogicalTest : public ProcessRunTest {};

TEST_P(LogicalTest, EveryOperatorWithAConstantStaysInsideTheLevels) {
  // The constants reach both limits: -3 becomes level 0 and 1e9 the top level at each level count,
  // while 5 is cut to 3 on 4 levels but stays 5 on 16.
  for (uint32_t levels : {2u, 4u, 16u, 256u, 65536u, 1u << 24})
    for (float c : {0.0f, 5.0f, 255.6f, -3.0f, 1e9f})
      for (uint8_t op = 0; op < 16; op++) {
        SCOPED_TRACE(testing::Message() << "levels " << levels << " constant " << c << " operator " << int(op));
        // A width of 45 leaves a bit line ending inside a byte (5 × 8 + 5), so there are bits
        // after the last pixel that a complementing operator could set by mistake.
        uint16_t s = AddSource({Band(45, 3, levels, [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); })});
        Plane out = Output({SourceOf(s), Logical(1, 0, op, 1, {c, 0, 0})})[0];
        uint32_t k = LevelOfConstant(c, levels);
        EXPECT_TRUE(out.paddingClean) << "the bits past the last pixel stay 0";
        for (uint32_t y = 0; y < 3; y++)
          for (uint32_t x = 0; x < 45; x++)
            ASSERT_EQ(out.At(x, y), LogicalModel(op, k, Spread(x, y, levels)) & (levels - 1)) << x << "," << y;
      }
}

TEST_P(LogicalTest, TheWorkedValues) {
  struct Case {
    uint8_t op;
    uint32_t levels;
    float constant;
    uint32_t in, out;
  };
  // Expected outputs written out by hand, independent of LogicalModel. Operator 3 yields the
  // constant itself, so its rows show the rounding and the limits: 255.6 gives 255 on 256 levels,
  // -3 gives 0, and on 2 levels 0.4 gives 0 but 0.5 gives 1.
  const std::vector<Case> cases = {{10, 4, 0, 0, 3},        {10, 4, 0, 3, 0},      {15, 4, 0, 1, 3},
                                   {3, 256, 255.6f, 9, 255}, {3, 256, -3, 9, 0},    {3, 65536, 5, 9, 5},
                                   {3, 2, 0.4f, 1, 0},       {3, 2, 0.5f, 0, 1},    {10, 2, 0, 0, 1}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "operator " << int(k.op) << " levels " << k.levels);
    uint16_t s = AddSource({Band(3, 1, k.levels, [&](uint32_t, uint32_t) { return k.in; })});
    Plane out = Output({SourceOf(s), Logical(1, 0, k.op, 1, {k.constant, 0, 0})})[0];
    for (uint32_t x = 0; x < 3; x++) EXPECT_EQ(out.At(x, 0), k.out);
  }
}

// src2 narrower and shorter than src1, or longer: the operator where both
// have pixels, src1 elsewhere, and the output ends with src1.
TEST_P(LogicalTest, TwoSourcesOfOtherSizes) {
  // Operators 1, 8 and 13 would alter src1 if missing src2 pixels were read as 0: they would give
  // 0, ~s and all ones. That separates "src1 passes through" from "src2 is padded with zeros";
  // operator 6 alone could not, as s ^ 0 is s.
  for (uint32_t levels : {2u, 16u, 256u, 65536u, 1u << 24})
    for (uint8_t op : {1, 6, 8, 13})
      for (auto [w2, h2] : {std::pair{29u, 3u}, std::pair{70u, 9u}, std::pair{64u, 5u}}) {
        SCOPED_TRACE(testing::Message() << "levels " << levels << " operator " << int(op) << " src2 " << w2 << "x" << h2);
        auto a = [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); };
        auto b = [&](uint32_t x, uint32_t y) { return Spread(x * 3 + 1, y + 2, levels); };
        uint16_t s1 = AddSource({Band(64, 5, levels, a)}), s2 = AddSource({Band(w2, h2, levels, b)});
        Plane out = Output({SourceOf(s1), SourceOf(s2), Logical(1, 2, op, 1)})[0];
        EXPECT_TRUE(out.paddingClean);
        for (uint32_t y = 0; y < 5; y++)
          for (uint32_t x = 0; x < 64; x++) {
            uint32_t want = x < w2 && y < h2 ? LogicalModel(op, b(x, y), a(x, y)) & (levels - 1) : a(x, y);
            ASSERT_EQ(out.At(x, y), want) << x << "," << y;
          }
      }
}

TEST_P(LogicalTest, ADomainLeavesThePixelsOutsideItAsSrc1) {
  auto plane = [](uint32_t x, uint32_t y) { return uint32_t((x / 3 + y) % 2); };
  for (uint32_t levels : {2u, 256u, 65536u})
    for (bool dyadic : {false, true}) {
      SCOPED_TRACE(testing::Message() << "levels " << levels << (dyadic ? " with src2" : " with a constant"));
      auto a = [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); };
      auto b = [&](uint32_t x, uint32_t y) { return Spread(x + 7, y, levels); };
      uint16_t s1 = AddSource({Band(50, 4, levels, a)}), s2 = AddSource({Band(40, 4, levels, b)});
      uint16_t d = AddSource({Band(50, 4, 2, plane)});
      std::vector<Element> flo = {SourceOf(s1), SourceOf(s2), SourceOf(d)};
      // All three sources stay in the flo in both forms, so the domain remains element 3 at offset
      // (2, 1). Operator 6 with the top level as constant flips all the pixel's bits, so a pixel
      // treated as inside differs from src1.
      flo.push_back(Logical(1, dyadic ? 2 : 0, 6, 1, {float(levels - 1), 0, 0}, 3, 2, 1));
      Plane out = Output(flo)[0];
      for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 50; x++) {
          // The bounds on x and y come first because x - 2 and y - 1 are unsigned and would wrap.
          // No right or lower bound is needed: the domain is as large as src1 and moved right and
          // down, so it covers the rest of src1. The 40-pixel width of src2 limits the dyadic form
          // further.
          bool inside = x >= 2 && y >= 1 && plane(x - 2, y - 1) && (!dyadic || x < 40);
          uint32_t k = dyadic ? b(x, y) : levels - 1;
          ASSERT_EQ(out.At(x, y), inside ? (k ^ a(x, y)) & (levels - 1) : a(x, y)) << x << "," << y;
        }
    }
}

TEST_P(LogicalTest, BandsOutsideTheMaskPassUnchanged) {
  // The b * 40 term keeps the bands distinct, so output taken from the wrong band shows.
  // Complementing a byte gives 255 - v, which cannot equal v: band 1 at (0, 0) is 40 and becomes
  // 215 under mask 2.
  auto a = [](uint32_t b) { return [b](uint32_t x, uint32_t y) { return (x * 5 + y + b * 40) % 256; }; };
  for (uint8_t mask : {0, 2, 5}) {
    uint16_t s = AddSource({Band(20, 3, 256, a(0)), Band(20, 3, 256, a(1)), Band(20, 3, 256, a(2))});
    Image out = Output({SourceOf(s), Logical(1, 0, 10, mask)});
    ASSERT_EQ(out.size(), 3u);
    for (uint32_t b = 0; b < 3; b++)
      for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 20; x++)
          ASSERT_EQ(out[b].At(x, y), (mask >> b & 1) ? ~a(b)(x, y) & 255 : a(b)(x, y)) << int(mask);
  }
}

// The values must stay consecutive from 1 to 6, since the tests loop from LT to GE; 7 is the first
// one refused as an operator.
enum : uint8_t { LT = 1, LE, EQ, NE, GT, GE };
bool Holds(uint8_t op, double a, double b) {
  switch (op) {
    case LT: return a < b;
    case LE: return a <= b;
    case EQ: return a == b;
    case NE: return a != b;
    case GT: return a > b;
    default: return a >= b;
  }
}

class CompareTest : public ProcessRunTest {};

TEST_P(CompareTest, EveryComparisonWithAConstantAtEveryLevelCount) {
  for (uint32_t levels : {2u, 4u, 16u, 256u, 512u, 65536u, 1u << 24})
    for (float c : {0.3f, 1.0f, 10.4f, 255.7f, 300.0f, -5.0f, NaN})
      for (uint8_t op = LT; op <= GE; op++) {
        SCOPED_TRACE(testing::Message() << "levels " << levels << " constant " << c << " operator " << int(op));
        uint16_t s = AddSource({Band(70, 3, levels, [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); })});
        Plane out = Output({SourceOf(s), Compare(1, 0, op, false, 1, {c, 0, 0})})[0];
        // The result is a bit band whatever the source's class, because a comparison has just two
        // outcomes.
        ASSERT_EQ(out.format.dataClass, BandClassBit);
        EXPECT_TRUE(out.paddingClean);
        uint32_t k = LevelOfConstant(c, levels);
        for (uint32_t y = 0; y < 3; y++)
          for (uint32_t x = 0; x < 70; x++)
            ASSERT_EQ(out.At(x, y), uint32_t(Holds(op, Spread(x, y, levels), k))) << x << "," << y;
      }
}

TEST_P(CompareTest, UnconstrainedPixelsAreComparedAsFloats) {
  // The constant 0.5 is not rounded to a level here: 0.4999 is below it and 0.5 equals it, which
  // also tells LT from LE and GT from GE. -2 and 1e30 lie outside what an integer band of these
  // tests could hold.
  const std::vector<float> values = {0.5f, 0.4999f, -2.0f, 1e30f, 0.0f};
  uint16_t s = AddSource({FloatBand(uint32_t(values.size()), 1, [&](uint32_t x, uint32_t) { return values[x]; })});
  for (uint8_t op = LT; op <= GE; op++) {
    Plane out = Output({SourceOf(s), Compare(1, 0, op, false, 1, {0.5f, 0, 0})})[0];
    for (uint32_t x = 0; x < values.size(); x++) EXPECT_EQ(out.At(x, 0), uint32_t(Holds(op, values[x], 0.5f)));
  }
}

// Bits and bytes against a second source of another size: results where
// both have pixels, 0 to the right of src2 and below it.
TEST_P(CompareTest, TwoSourcesGiveZeroWhereSrc2HasNoPixels) {
  for (uint32_t levels : {2u, 256u, 65536u, 1u << 24})
    for (uint8_t op = LT; op <= GE; op++)
      for (auto [w2, h2] : {std::pair{45u, 3u}, std::pair{90u, 8u}}) {
        SCOPED_TRACE(testing::Message() << "levels " << levels << " operator " << int(op) << " src2 " << w2 << "x" << h2);
        auto a = [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); };
        auto b = [&](uint32_t x, uint32_t y) { return Spread(x + 3, y, levels); };
        uint16_t s1 = AddSource({Band(70, 5, levels, a)}), s2 = AddSource({Band(w2, h2, levels, b)});
        Plane out = Output({SourceOf(s1), SourceOf(s2), Compare(1, 2, op, false, 1)})[0];
        ASSERT_EQ(out.format.height, 5u);
        EXPECT_TRUE(out.paddingClean);
        // A missing src2 pixel is not the same as one of value 0: GE against 0 would hold for any
        // src1 pixel, yet the expected result there is 0. The bounds test comes before Holds for
        // that reason.
        for (uint32_t y = 0; y < 5; y++)
          for (uint32_t x = 0; x < 70; x++)
            ASSERT_EQ(out.At(x, y), uint32_t(x < w2 && y < h2 && Holds(op, a(x, y), b(x, y)))) << x << "," << y;
      }
}

// Three bands combined: 1 where every band equals its constant (or src2's
// band), the complement for NE; a domain gives 0 outside it.
TEST_P(CompareTest, ThreeBandsCombineIntoOneEqualityBand) {
  auto band = [](uint32_t b) { return [b](uint32_t x, uint32_t y) { return (x + b * y) % 4 * 10 + b * 10; }; };
  auto plane = [](uint32_t x, uint32_t) { return uint32_t(x % 5 != 0); };
  for (uint8_t op : {EQ, NE})
    for (bool dyadic : {false, true})
      for (bool domain : {false, true}) {
        SCOPED_TRACE(testing::Message() << "operator " << int(op) << (dyadic ? " src2" : "") << (domain ? " domain" : ""));
        uint16_t s1 = AddSource({Band(40, 4, 256, band(0)), Band(40, 4, 256, band(1)), Band(40, 4, 256, band(2))});
        // These bands repeat the constants 10, 20 and 30, so one expected result serves both the
        // constant form and the src2 form.
        uint16_t s2 = AddSource({Band(40, 4, 256, [](uint32_t, uint32_t) { return 10; }),
                                 Band(40, 4, 256, [](uint32_t, uint32_t) { return 20; }),
                                 Band(40, 4, 256, [](uint32_t, uint32_t) { return 30; })});
        uint16_t d = AddSource({Band(40, 4, 2, plane)});
        Plane out = Output({SourceOf(s1), SourceOf(s2), SourceOf(d),
                            Compare(1, dyadic ? 2 : 0, op, true, 7, {10, 20, 30}, domain ? 3 : 0)})[0];
        for (uint32_t y = 0; y < 4; y++)
          for (uint32_t x = 0; x < 40; x++) {
            bool all = band(0)(x, y) == 10 && band(1)(x, y) == 20 && band(2)(x, y) == 30;
            // The domain is applied after the complement, so outside it NE gives 0 as well, not
            // the opposite of EQ.
            bool want = (!domain || plane(x, y)) && (op == EQ ? all : !all);
            ASSERT_EQ(out.At(x, y), uint32_t(want)) << x << "," << y;
          }
      }
}

TEST_P(CompareTest, ADomainGivesZeroOutsideItAndThreeBandsGiveThreeOutputs) {
  auto a = [](uint32_t x, uint32_t y) { return (x * 7 + y) % 256; };
  auto plane = [](uint32_t x, uint32_t y) { return uint32_t((x + y) % 4 < 2); };
  uint16_t s = AddSource({Band(66, 3, 256, a), Band(66, 3, 256, a), Band(66, 3, 256, a)});
  uint16_t d = AddSource({Band(60, 3, 2, plane)});
  Image out = Output({SourceOf(s), SourceOf(d), Compare(1, 0, GT, false, 7, {100, 50, 200}, 2, 3, 0)});
  ASSERT_EQ(out.size(), 3u);
  const uint32_t k[3] = {100, 50, 200};
  for (uint32_t b = 0; b < 3; b++)
    for (uint32_t y = 0; y < 3; y++)
      for (uint32_t x = 0; x < 66; x++) {
        // The domain covers columns 3 to 62, so the source's last three columns lie past it and
        // give 0. x >= 3 is tested first, as x - 3 would wrap. At (8, 0) the pixel is 56 and
        // inside, so the three outputs are 0, 1, 0 against 100, 50 and 200.
        bool inside = x >= 3 && x - 3 < 60 && plane(x - 3, y);
        ASSERT_EQ(out[b].At(x, y), uint32_t(inside && a(x, y) > k[b])) << b << ":" << x << "," << y;
      }
}

// A one-band source left out of the band mask compares nothing: the output
// band is all 0, line for line.
TEST_P(CompareTest, ABandOutsideTheMaskGivesZeros) {
  uint16_t s = AddSource({Band(40, 3, 256, [](uint32_t x, uint32_t) { return x; })});
  Plane out = Output({SourceOf(s), Compare(1, 0, GT, false, 0, {3, 0, 0})})[0];
  ASSERT_EQ(out.format.height, 3u);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 40; x++) ASSERT_EQ(out.At(x, y), 0u);
}

// An ROI as the domain of Logical (src1 outside it) and of Compare (0
// outside it).
TEST_P(CompareTest, AnROIDomainForLogicalAndCompare) {
  const std::vector<XieBox> rects = {{3, 0, 40, 2}, {0, 2, 5, 4}, {50, 1, 70, 3}};
  auto a = [](uint32_t x, uint32_t y) { return (x * 5 + y) % 16; };
  for (auto [dx, dy] : {std::pair{0, 0}, std::pair{7, 1}}) {
    uint16_t s = AddSource({Band(64, 4, 16, a)}), d = AddSource({RoiBand(rects)});
    Plane logical = Output({SourceOf(s), SourceOf(d), Logical(1, 0, 10, 1, {}, 2, dx, dy)})[0];
    Plane compare = Output({SourceOf(s), SourceOf(d), Compare(1, 0, GE, false, 1, {8, 0, 0}, 2, dx, dy)})[0];
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 64; x++) {
        // Signed arithmetic lets pixels left of or above the moved domain become negative
        // coordinates rather than huge ones: with dx 7, column 0 asks for -7.
        bool inside = InRects(rects, int64_t(x) - dx, int64_t(y) - dy);
        ASSERT_EQ(logical.At(x, y), inside ? ~a(x, y) & 15 : a(x, y)) << x << "," << y;
        ASSERT_EQ(compare.At(x, y), uint32_t(inside && a(x, y) >= 8)) << x << "," << y;
      }
  }
}

TEST_P(CompareTest, RefusedElementsAnswerTheirFloError) {
  auto one = [](uint32_t, uint32_t) { return 1u; };
  uint16_t triple = AddSource({Band(8, 2, 256, one), Band(8, 2, 256, one), Band(8, 2, 256, one)});
  uint16_t single = AddSource({Band(8, 2, 256, one)}), odd = AddSource({Band(8, 2, 10, one)});
  uint16_t pairs = AddSource({Band(8, 2, 65536, one)});
  struct Case {
    const char *what;
    std::vector<Element> elements;
    int floClass;
  };
  // Combining accepts EQ and NE, not an ordering such as LT. Logical needs a power of two:
  // complementing 0 in the four bits of a 10-level pixel would give 15, past the top level 9.
  const std::vector<Case> cases = {
      {"three bands, no combine, mask 3", {SourceOf(triple), Compare(1, 0, LT, false, 3)}, FloErrorMatch},
      {"combined with LT", {SourceOf(triple), Compare(1, 0, LT, true, 7)}, FloErrorMatch},
      {"operator 7", {SourceOf(single), Compare(1, 0, 7, false, 1)}, FloErrorOperator},
      {"src2 of other levels", {SourceOf(single), SourceOf(pairs), Compare(1, 2, LT, false, 1)}, FloErrorMatch},
      {"Logical on 10 levels", {SourceOf(odd), Logical(1, 0, 3, 1)}, FloErrorMatch},
      {"Logical operator 16", {SourceOf(single), Logical(1, 0, 16, 1)}, FloErrorOperator},
      {"Logical src2 of other levels", {SourceOf(single), SourceOf(pairs), Logical(1, 2, 3, 1)}, FloErrorMatch},
  };
  for (const Case &k : cases) {
    std::vector<Element> all = k.elements;
    // Elements count from 1, so the size before the push is the number of the last element, the
    // one the sink reads.
    all.push_back(SinkOf(uint16_t(all.size())));
    EXPECT_EQ(RunFlo(all), k.floClass) << k.what;
  }
}

// Each TEST_P suite needs its own instantiation to run; the two values of Bool() give the two byte
// orders.
INSTANTIATE_TEST_SUITE_P(ByteOrders, LogicalTest, testing::Bool());
INSTANTIATE_TEST_SUITE_P(ByteOrders, CompareTest, testing::Bool());

}  // namespace
}  // namespace xie_process_test
