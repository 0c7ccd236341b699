// Arithmetic and Math through real photoflos in both byte orders: every
// operator against a model of its formula over levels from 4 to 2^24 and
// unconstrained data, with constants and with a second source of another
// size, the worked values of each operator, hostile constants (NaN,
// infinities, values past a float), process domains and bands left out of
// the band mask.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "process_run_fixture.h"

namespace xie_process_test {
namespace {

// The numbers are those the elements carry. They run without gaps from 1, which the loops from Add
// to Gamma rely on, and make 0 and 10 the nearest refused values.
enum : uint8_t { Add = 1, Sub, SubRev, Mul, Div, DivRev, Min, Max, Gamma };
// Numbered from 1 again, so an operator number means something only together with its element,
// Arithmetic or Math.
enum : uint8_t { Exp = 1, Ln, Log2, Log10, Square, Sqrt };
const float NaN = std::numeric_limits<float>::quiet_NaN(), Inf = std::numeric_limits<float>::infinity();

// A spread of levels with both ends in every line.
uint32_t Spread(uint32_t x, uint32_t y, uint32_t levels) {
  // x 0 and 1 give the two ends, the rest a repeatable scatter. The products are 64 bits wide
  // before the remainder is taken, and the result stays below levels.
  if (x == 0) return 0;
  if (x == 1) return levels - 1;
  return uint32_t((uint64_t(x) * 2654435761u + uint64_t(y) * 40503u) % levels);
}

// x as a level: rounded to a single float, 0 below 0 (and for NaN), the top
// level at and above levels - 0.5, else truncated.
uint32_t R(double x, uint32_t levels) {
  // Written as a negation so that NaN, which fails every comparison, lands here too.
  if (!(x > 0)) return 0;
  // A double beyond the range of float must not be cast, so large values are replaced first; they
  // end as the top level either way.
  float y = x > 1e38 ? FLT_MAX : float(x);
  // The test is made after rounding to a float. At 2^24 levels, 16777215.5 rounds to 16777216 and
  // must still give the top level. At 256 levels, 255.5 itself is not above the limit but
  // truncates to 255 anyway.
  return double(y) > double(levels) - 0.5 ? levels - 1 : uint32_t(y);
}
// Rounds a constant to the nearest level and clamps it: on 256 levels 0.5 gives 1, 255.6 gives 255
// and -2 gives 0. The limit is tested before the cast, so an infinity never reaches it.
uint32_t LevelOfConstant(double c, uint32_t levels) {
  if (!(c > 0)) return 0;
  return c + 0.5 >= double(levels - 1) ? levels - 1 : uint32_t(c + 0.5);
}
// Gives a finite float in every case: NaN becomes 0 and values out of range become the nearest
// end. The model uses it for the constant and for the result of Gamma.
float Single(double c) { return std::isnan(c) ? 0.0f : c > FLT_MAX ? FLT_MAX : c < -FLT_MAX ? -FLT_MAX : float(c); }

// The constant is used in two forms: Add, Sub, SubRev, Min and Max take it as the level n, while
// Mul, Div, DivRev and Gamma take it as the float k. Fractions therefore matter only to the second
// group: on 256 levels adding 1.5 adds 2, but multiplying by 1.5 turns 100 into 150.
uint32_t ArithmeticModel(uint8_t op, uint32_t i, float sent, uint32_t L) {
  double c = Decoded(sent);
  uint32_t n = LevelOfConstant(c, L), top = L - 1;
  float k = Single(c);
  // Dividing by 0 counts as dividing by 1. A NaN constant ends here too, since Single has already
  // made it 0.
  if (op == Div && k == 0) k = 1;
  switch (op) {
    case Add: return uint64_t(i) + n < L ? i + n : top;
    // Compared before subtracting, because the levels are unsigned and a negative difference would
    // wrap to a huge value.
    case Sub: return i > n ? i - n : 0;
    case SubRev: return n > i ? n - i : 0;
    case Min: return std::min(i, n);
    case Max: return std::max(i, n);
    case Mul: return R(double(i) * k + 0.5, L);
    case Div: return R(double(i) / k + 0.5, L);
    // Level 0 yields the constant itself instead of a division by 0. With 100, level 200 gives 0.5
    // + 0.5 = 1 and level 255 gives about 0.89, truncated to 0.
    case DivRev: return R((i == 0 ? double(k) : k / double(i)) + 0.5, L);
    // Gamma works on the level as a fraction of the top one: 128 with 2 gives 255 × (128/255)² ≈
    // 64.25, so 64. Level 0 with a negative exponent gives infinity, which Single makes finite and
    // R turns into the top level.
    default: return R(double(Single(double(top) * std::pow(double(i) / top, double(k)))) + 0.5, L);
  }
}
uint32_t MathModel(uint8_t op, uint32_t i, uint32_t L) {
  double f;
  switch (op) {
    // Above level 86 a fixed huge value stands in for the exponential; R turns it into the top
    // level at each level count tested.
    case Exp: f = i <= 86.7228394 ? float(std::exp(double(i))) : 1.7014117e38; break;
    // The logarithms define level 0 as 0, since log(0) is minus infinity.
    case Ln: f = i ? float(std::log(double(i))) : 0; break;
    case Log2: f = i ? float(std::log(double(i)) * 1.4426950408889634) : 0; break;
    case Log10: f = i ? float(std::log(double(i)) * 0.4342944819032518) : 0; break;
    case Square:
      // Stays in double, because a float would round some squares up: 4095² + 0.5 = 16769025.5
      // becomes 16769026 as a float, one level too high. The product of two levels below 2^24 is
      // exact in a double.
      if (L > 256) return double(i) * i + 0.5 > L - 0.5 ? L - 1 : uint32_t(double(i) * i + 0.5);
      return R(double(i) * i + 0.5, L);
    default: f = float(std::sqrt(double(i)));
  }
  return R(f + 0.5, L);
}

class ArithmeticTest : public ProcessRunTest {
 protected:
  // One band of `levels` levels through Arithmetic with constant c.
  Plane WithConstant(uint8_t op, uint32_t levels, float c, uint32_t width = 37, uint32_t height = 6) {
    // Elements are numbered from 1 in list order: the source is 1, and the 0 in Arithmetic's
    // second argument means there is no second source.
    uint16_t s = AddSource({Band(width, height, levels, [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); })});
    Image out = Output({SourceOf(s), Arithmetic(1, 0, op, 1, {c, 0, 0})});
    // A photoflo that yields no bands gives an empty plane instead of an index past the end.
    return out.empty() ? Plane{} : out[0];
  }
};

TEST_P(ArithmeticTest, EveryOperatorWithAConstantGivesItsFormulaAtEveryLevelCount) {
  struct Case {
    uint32_t levels;
    std::vector<float> constants;
  };
  // The constants fall on both sides of a half, past the top level, at 0 and below it. On 4 levels
  // 1.4 and 2.6 become levels 1 and 3; on 16 levels 17 becomes 15.
  const std::vector<Case> cases = {{4, {1.4f, 2.6f, 0.0f}},
                                   {16, {5.0f, 0.3f, 17.0f}},
                                   {256, {10.0f, 1.5f, 255.6f, -2.0f}},
                                   {512, {300.0f, 0.7f}},
                                   {65536, {1000.5f, 3.0f}},
                                   {1u << 24, {123456.0f}}};
  for (const Case &k : cases)
    for (float c : k.constants)
      for (uint8_t op = Add; op <= Gamma; op++) {
        if (k.levels == 1u << 24 && op != Add && op != Gamma && op != DivRev) continue;  // 64 MB tables
        SCOPED_TRACE(testing::Message() << "levels " << k.levels << " constant " << c << " operator " << int(op));
        Plane out = WithConstant(op, k.levels, c);
        ASSERT_EQ(out.format.levels, k.levels);
        // 6 and 37 repeat the default size of WithConstant and must change with it.
        for (uint32_t y = 0; y < 6; y++)
          for (uint32_t x = 0; x < 37; x++)
            ASSERT_EQ(out.At(x, y), ArithmeticModel(op, Spread(x, y, k.levels), c, k.levels)) << x << "," << y;
      }
}

// The expected numbers are written out and do not come from ArithmeticModel, so a mistake shared
// by the model and the server would still show.
TEST_P(ArithmeticTest, TheWorkedValuesOfEachOperator) {
  struct Case {
    uint8_t op;
    float constant;
    std::vector<std::pair<uint32_t, uint32_t>> values;  // in → out on 256 levels
  };
  const std::vector<Case> cases = {
      {Add, 10, {{250, 255}, {3, 13}}},         {Sub, 10, {{5, 0}, {20, 10}}},
      {SubRev, 3, {{5, 0}, {1, 2}}},            {Max, 255.6f, {{0, 255}, {17, 255}}},
      {Max, 0.5f, {{0, 1}, {7, 7}}},            {Min, -2, {{0, 0}, {200, 0}}},
      {Mul, 1.5f, {{100, 150}, {170, 255}}},    {Div, 3, {{1, 0}, {2, 1}, {255, 85}}},
      {Div, 0, {{77, 77}, {255, 255}}},         {DivRev, 100, {{0, 100}, {3, 33}, {200, 1}, {255, 0}}},
      {Gamma, 2, {{0, 0}, {128, 64}, {255, 255}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "operator " << int(k.op) << " constant " << k.constant);
    std::vector<uint32_t> in;
    // The input levels become one row, so pixel x belongs to pair x.
    for (auto [from, to] : k.values) in.push_back(from);
    uint16_t s = AddSource({Band(uint32_t(in.size()), 1, 256, [&](uint32_t x, uint32_t) { return in[x]; })});
    Plane out = Output({SourceOf(s), Arithmetic(1, 0, k.op, 1, {k.constant, 0, 0})})[0];
    for (size_t x = 0; x < in.size(); x++) EXPECT_EQ(out.At(uint32_t(x), 0), k.values[x].second) << in[x];
  }
}

// A NaN, an infinity or a value past every float as the constant, and the
// operators whose tables multiply by it (0 × inf), give levels in range.
TEST_P(ArithmeticTest, HostileConstantsGiveLevelsInRange) {
  for (float c : {NaN, Inf, -Inf, FLT_MAX, -FLT_MAX, 1e-45f, FloatOfWord(0x7FFFFFFF), FloatOfWord(0xFFFFFFFF)})
    for (uint32_t levels : {16u, 256u, 65536u})
      for (uint8_t op = Add; op <= Gamma; op++) {
        SCOPED_TRACE(testing::Message() << "levels " << levels << " constant " << c << " operator " << int(op));
        Plane out = WithConstant(op, levels, c, 9, 2);
        // The model returns levels below the level count in each case, so equality with it also
        // proves the range.
        for (uint32_t y = 0; y < 2; y++)
          for (uint32_t x = 0; x < 9; x++)
            ASSERT_EQ(out.At(x, y), ArithmeticModel(op, Spread(x, y, levels), c, levels)) << x;
      }
  // The largest word the server reads, about 6.8e38, is the top level.
  uint16_t s = AddSource({Band(4, 1, 256, [](uint32_t x, uint32_t) { return x * 80; })});
  Plane out = Output({SourceOf(s), Arithmetic(1, 0, Add, 1, {FloatOfWord(0x7FFFFFFF), 0, 0})})[0];
  for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(out.At(x, 0), 255u);
}

TEST_P(ArithmeticTest, UnconstrainedDataFollowsTheFloatFormulas) {
  const std::vector<float> values = {0.0f, 0.5f, -1.0f, 7.25f, 1e30f, -3e-5f, 100.0f};
  // No rounding and no clamping here: negative and huge results stay as they are, and Gamma is a
  // plain power without scaling by a top level. The two special cases remain, Div by 0 as Div by 1
  // and DivRev of 0 as the constant.
  auto model = [](uint8_t op, float v, float k) -> float {
    switch (op) {
      case Add: return k + v;
      case Sub: return v - k;
      case SubRev: return k - v;
      case Mul: return k * v;
      case Div: return v / (k == 0 ? 1.0f : k);
      case DivRev: return v == 0 ? k : k / v;
      case Min: return std::min(k, v);
      case Max: return std::max(k, v);
      default: return std::pow(v, k);
    }
  };
  for (float k : {7.0f, 0.0f, -2.5f})
    for (uint8_t op = Add; op <= Gamma; op++) {
      SCOPED_TRACE(testing::Message() << "constant " << k << " operator " << int(op));
      // Two identical rows are sent and the second is read, so the operator must have moved on
      // correctly from one line to the next.
      uint16_t s = AddSource({FloatBand(uint32_t(values.size()), 2, [&](uint32_t x, uint32_t) { return values[x]; })});
      Plane out = Output({SourceOf(s), Arithmetic(1, 0, op, 1, {k, 0, 0})})[0];
      ASSERT_EQ(out.format.dataClass, BandClassUnconstrained);
      for (uint32_t x = 0; x < values.size(); x++) {
        float want = model(op, values[x], k), got = out.FloatAt(x, 1);
        // NaN never equals itself, so it needs its own check. It arises here from Gamma, for
        // example -1 to the power -2.5.
        if (std::isnan(want))
          EXPECT_TRUE(std::isnan(got)) << values[x];
        else
          EXPECT_EQ(got, want) << values[x];
      }
    }
}

// Two sources of different sizes: the operator where both have pixels,
// src1 unchanged to its right and below src2.
TEST_P(ArithmeticTest, TwoSourcesWorkWhereBothHavePixelsAndKeepSrc1Elsewhere) {
  for (uint32_t levels : {4u, 256u, 512u, 65536u, 1u << 24})
    for (uint8_t op : {Add, Sub, SubRev, Min, Max}) {
      SCOPED_TRACE(testing::Message() << "levels " << levels << " operator " << int(op));
      auto a = [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); };
      // Shifted from the pattern of a, because equal sources would make Sub and SubRev 0 and leave
      // Min and Max without a choice to test.
      auto b = [&](uint32_t x, uint32_t y) { return Spread(x + 5, y * 3 + 1, levels); };
      // One second source is smaller than the 33 by 7 first source in both directions, the other
      // larger. The result keeps the first one's size in both cases.
      for (auto [w2, h2] : {std::pair{23u, 4u}, std::pair{40u, 9u}}) {
        uint16_t s1 = AddSource({Band(33, 7, levels, a)}), s2 = AddSource({Band(w2, h2, levels, b)});
        Plane out = Output({SourceOf(s1), SourceOf(s2), Arithmetic(1, 2, op, 1)})[0];
        ASSERT_EQ(out.format.width, 33u);
        for (uint32_t y = 0; y < 7; y++)
          for (uint32_t x = 0; x < 33; x++) {
            // want starts as the pixel of src1 and is replaced only where src2 also has one, which
            // is the rule under test.
            uint32_t p = a(x, y), q = x < w2 && y < h2 ? b(x, y) : 0, want = p;
            if (x < w2 && y < h2) {
              if (op == Add) want = uint64_t(p) + q < levels ? p + q : levels - 1;
              if (op == Sub) want = p > q ? p - q : 0;
              if (op == SubRev) want = q > p ? q - p : 0;
              if (op == Min) want = std::min(p, q);
              if (op == Max) want = std::max(p, q);
            }
            ASSERT_EQ(out.At(x, y), want) << x << "," << y << " src2 " << w2 << "x" << h2;
          }
      }
    }
}

// A control plane placed at an offset: pixels inside it take the result,
// the others stay src1's; bands outside the band mask pass unchanged.
TEST_P(ArithmeticTest, ADomainAndTheBandMaskLeaveTheOtherPixelsUnchanged) {
  // The pattern differs by 50 from band to band, so a result written to the wrong band would be
  // noticed.
  auto a = [](uint32_t b) { return [b](uint32_t x, uint32_t y) { return (x * 13 + y * 7 + b * 50) % 256; }; };
  auto inPlane = [](uint32_t x, uint32_t y) { return uint32_t((x + 2 * y) % 3 == 0); };
  // An image pixel is looked up in the plane at its position minus the offset. With 5, 2 the plane
  // starts inside the image; with -3, -1 its first three columns and first row fall outside.
  for (auto [dx, dy] : {std::pair{0, 0}, std::pair{5, 2}, std::pair{-3, -1}})
    for (uint8_t mask : {1, 2, 5, 7}) {
      SCOPED_TRACE(testing::Message() << "offset " << dx << "," << dy << " mask " << int(mask));
      uint16_t s = AddSource({Band(40, 6, 256, a(0)), Band(40, 6, 256, a(1)), Band(40, 6, 256, a(2))});
      uint16_t d = AddSource({Band(30, 4, 2, inPlane)});
      Image out = Output({SourceOf(s), SourceOf(d), Arithmetic(1, 0, Add, mask, {9, 20, 30}, 2, dx, dy)});
      ASSERT_EQ(out.size(), 3u);
      const float k[3] = {9, 20, 30};
      for (uint32_t b = 0; b < 3; b++)
        for (uint32_t y = 0; y < 6; y++)
          for (uint32_t x = 0; x < 40; x++) {
            // Signed, because x - dx can be negative.
            int64_t px = int64_t(x) - dx, py = int64_t(y) - dy;
            // The range tests must come before inPlane, whose arguments are unsigned: x 0 with dx
            // 5 gives -5, which would wrap.
            bool inside = px >= 0 && py >= 0 && px < 30 && py < 4 && inPlane(uint32_t(px), uint32_t(py));
            // Constants belong to bands by position, not by order of selection: mask 2 selects
            // band 1 alone, which takes 20 and not 9.
            uint32_t p = a(b)(x, y), want = (mask >> b & 1) && inside ? std::min<uint32_t>(p + uint32_t(k[b]), 255) : p;
            ASSERT_EQ(out[b].At(x, y), want) << "band " << b << " at " << x << "," << y;
          }
    }
}

// An ROI placed at an offset, over three bands: inside its rectangles the
// result, elsewhere src1, whichever bands the mask selects.
TEST_P(ArithmeticTest, AnROIDomainAtAnOffset) {
  // Corners are x1, y1, x2, y2 with the second pair excluded. The last rectangle starts left of
  // the image, and with an offset of 4 the middle one ends at x 37, past the width of 36, so
  // clipping is tested at both sides.
  const std::vector<XieBox> rects = {{2, 0, 9, 3}, {20, 1, 33, 5}, {-4, 4, 3, 6}};
  auto a = [](uint32_t x, uint32_t y) { return (x * 3 + y * 11) % 256; };
  for (auto [dx, dy] : {std::pair{0, 0}, std::pair{4, 1}, std::pair{-6, -2}})
    for (uint8_t mask : {1, 6}) {
      SCOPED_TRACE(testing::Message() << "offset " << dx << "," << dy << " mask " << int(mask));
      uint16_t s = AddSource({Band(36, 7, 256, a), Band(36, 7, 256, a), Band(36, 7, 256, a)});
      uint16_t d = AddSource({RoiBand(rects)});
      Image out = Output({SourceOf(s), SourceOf(d), Arithmetic(1, 0, Sub, mask, {5, 6, 7}, 2, dx, dy)});
      ASSERT_EQ(out.size(), 3u);
      for (uint32_t b = 0; b < 3; b++)
        for (uint32_t y = 0; y < 7; y++)
          for (uint32_t x = 0; x < 36; x++) {
            // 5 + b repeats the constants 5, 6, 7 sent for the three bands.
            uint32_t p = a(x, y), k = 5 + b;
            bool inside = (mask >> b & 1) && InRects(rects, int64_t(x) - dx, int64_t(y) - dy);
            ASSERT_EQ(out[b].At(x, y), inside ? (p > k ? p - k : 0) : p) << b << ":" << x << "," << y;
          }
    }
}

class MathTest : public ProcessRunTest {};

TEST_P(MathTest, EveryFunctionOnConstrainedDataGivesItsFormula) {
  for (uint32_t levels : {4u, 16u, 256u, 512u, 65536u, 1u << 24})
    for (uint8_t op = Exp; op <= Sqrt; op++) {
      if (levels == 1u << 24 && op != Square && op != Sqrt) continue;  // 64 MB tables
      SCOPED_TRACE(testing::Message() << "levels " << levels << " operator " << int(op));
      uint16_t s = AddSource({Band(37, 5, levels, [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); })});
      Plane out = Output({SourceOf(s), Math(1, op, 1)})[0];
      for (uint32_t y = 0; y < 5; y++)
        for (uint32_t x = 0; x < 37; x++)
          ASSERT_EQ(out.At(x, y), MathModel(op, Spread(x, y, levels), levels)) << x << "," << y;
    }
}

// Written out independently of MathModel, as for Arithmetic. Results are rounded by adding 0.5 and
// truncating: exp(5) ≈ 148.4 gives 148, ln(255) ≈ 5.54 gives 6, and 300² = 90000 is clamped to
// 65535.
TEST_P(MathTest, TheWorkedValuesOfEachFunction) {
  struct Case {
    uint8_t op;
    uint32_t levels;
    std::vector<std::pair<uint32_t, uint32_t>> values;
  };
  const std::vector<Case> cases = {{Exp, 256, {{0, 1}, {5, 148}, {6, 255}}}, {Ln, 256, {{0, 0}, {2, 1}, {255, 6}}},
                                   {Log2, 256, {{255, 8}}},                  {Log10, 256, {{255, 2}}},
                                   {Sqrt, 256, {{255, 16}}},                 {Square, 256, {{16, 255}, {15, 225}}},
                                   {Square, 65536, {{300, 65535}, {255, 65025}}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(int(k.op));
    uint16_t s = AddSource({Band(uint32_t(k.values.size()), 1, k.levels,
                                 [&](uint32_t x, uint32_t) { return k.values[x].first; })});
    Plane out = Output({SourceOf(s), Math(1, k.op, 1)})[0];
    for (size_t x = 0; x < k.values.size(); x++)
      EXPECT_EQ(out.At(uint32_t(x), 0), k.values[x].second) << k.values[x].first;
  }
}

TEST_P(MathTest, UnconstrainedDataAndItsLimits) {
  const std::vector<float> values = {0.0f, -1.0f, 2.0f, 100.0f, NaN, 1e20f};
  // One entry per value above, in the same order. Both 100 and 1e20 give the fixed large value
  // instead of growing further, and NaN stays NaN.
  const float exps[] = {1.0f, std::exp(-1.0f), std::exp(2.0f), 1.7014117e38f, NaN, 1.7014117e38f};
  uint16_t s = AddSource({FloatBand(uint32_t(values.size()), 1, [&](uint32_t x, uint32_t) { return values[x]; })});
  for (uint8_t op = Exp; op <= Sqrt; op++) {
    SCOPED_TRACE(int(op));
    Plane out = Output({SourceOf(s), Math(1, op, 1)})[0];
    for (uint32_t x = 0; x < values.size(); x++) {
      float v = values[x], got = out.FloatAt(x, 0), want = 0;
      if (op == Exp) want = exps[x];
      // v > 0 is false for NaN as well, so the logarithms give 0 for zero, negatives and NaN. Sqrt
      // does the same for negatives and NaN, while Square lets NaN through.
      if (op == Ln) want = v > 0 ? float(std::log(v)) : 0;
      if (op == Log2) want = v > 0 ? float(std::log(v) * 1.4426950408889634) : 0;
      if (op == Log10) want = v > 0 ? float(std::log(v) * 0.4342944819032518) : 0;
      if (op == Square) want = v * v;
      if (op == Sqrt) want = v >= 0 ? std::sqrt(v) : 0;
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << v;
      else
        EXPECT_FLOAT_EQ(got, want) << v;
    }
  }
}

TEST_P(MathTest, ADomainLeavesThePixelsOutsideItUnchanged) {
  auto a = [](uint32_t x, uint32_t y) { return (x * 31 + y * 17) % 256; };
  // The plane is placed without an offset, so it lines up with the image: in row 0 pixels from x 4
  // on are inside, in row 4 those from x 8.
  auto plane = [](uint32_t x, uint32_t y) { return uint32_t(x > y + 3); };
  uint16_t s = AddSource({Band(45, 5, 256, a)}), d = AddSource({Band(45, 5, 2, plane)});
  Plane out = Output({SourceOf(s), SourceOf(d), Math(1, Sqrt, 1, 2)})[0];
  for (uint32_t y = 0; y < 5; y++)
    for (uint32_t x = 0; x < 45; x++) ASSERT_EQ(out.At(x, y), plane(x, y) ? MathModel(Sqrt, a(x, y), 256) : a(x, y));
}

// What validation refuses, in the order it checks.
TEST_P(ArithmeticTest, RefusedElementsAnswerTheirFloError) {
  // Sources of three level counts, so that each case below differs from an accepted element in one
  // respect.
  uint16_t bytes = AddSource({Band(8, 2, 256, [](uint32_t, uint32_t) { return 1; })});
  uint16_t bits = AddSource({Band(8, 2, 2, [](uint32_t, uint32_t) { return 1; })});
  uint16_t pairs = AddSource({Band(8, 2, 65536, [](uint32_t, uint32_t) { return 1; })});
  struct Case {
    const char *what;
    std::vector<Element> elements;
    int floClass;
  };
  // In each case the element to be refused is the last one, which the phototag check below depends
  // on.
  const std::vector<Case> cases = {
      {"operator 0", {SourceOf(bytes), Arithmetic(1, 0, 0, 1)}, FloErrorOperator},
      {"operator 10", {SourceOf(bytes), Arithmetic(1, 0, 10, 1)}, FloErrorOperator},
      {"Div of two sources", {SourceOf(bytes), SourceOf(bytes), Arithmetic(1, 2, Div, 1)}, FloErrorSource},
      {"a selected bit band", {SourceOf(bits), Arithmetic(1, 0, Add, 1)}, FloErrorMatch},
      {"sources of other levels", {SourceOf(bytes), SourceOf(pairs), Arithmetic(1, 2, Add, 1)}, FloErrorMatch},
      {"a domain of bytes", {SourceOf(bytes), SourceOf(bytes), Arithmetic(1, 0, Add, 1, {}, 2)}, FloErrorDomain},
      {"Math operator 7", {SourceOf(bytes), Math(1, 7, 1)}, FloErrorOperator},
      {"Math on bits", {SourceOf(bits), Math(1, Sqrt, 1)}, FloErrorMatch},
  };
  for (const Case &k : cases) {
    std::vector<Element> all = k.elements;
    // The size is read before the sink is added, so it is the number of the last element, the one
    // the sink takes its input from.
    all.push_back(SinkOf(uint16_t(all.size())));
    SeenError e{};
    EXPECT_EQ(RunFlo(all, &e), k.floClass) << k.what;
    // The error must name the refused element, not the sink: its number equals the length of the
    // list before the sink was appended.
    EXPECT_EQ(e.phototag, int(k.elements.size())) << k.what;
  }
}

// The parameter selects the byte order, so each test runs twice.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ArithmeticTest, testing::Bool());
// MathTest is a separate suite and needs its own instantiation to run.
INSTANTIATE_TEST_SUITE_P(ByteOrders, MathTest, testing::Bool());

}  // namespace
}  // namespace xie_process_test
