// Point and the band elements through real photoflos in both byte orders:
// lookups band by band, spread and combined (index order, masks, bits),
// inside a domain, and with pixels past their band's levels that must not
// read past the LUT; BandCombine, BandSelect and BandExtract's table,
// shift and four-pixel sums, its limits and its refused weights.
#include <gtest/gtest.h>

#include "process_run_fixture.h"

namespace xie_process_test {
namespace {

// The product is formed in 64 bits and reduced below `levels`, so the table is repeatable and its
// entries fit its band. `salt` shifts the entries to make tables that differ: Entries(2, 2, 3) is
// {1, 0}, a table that inverts bits.
std::vector<uint32_t> Entries(uint32_t count, uint32_t levels, uint32_t salt = 0) {
  std::vector<uint32_t> e(count);
  for (uint32_t i = 0; i < count; i++) e[i] = uint32_t((uint64_t(i) * 2654435761u + salt) % levels);
  return e;
}
// Test pixels that step by 7 along a line and 131 between lines, wrapped below `levels`:
// Spread(40, 2, 256) is 542 % 256, which is 30.
uint32_t Spread(uint32_t x, uint32_t y, uint32_t levels) { return uint32_t((uint64_t(x) * 7 + uint64_t(y) * 131) % levels); }

class PointTest : public ProcessRunTest {};

TEST_P(PointTest, BandByBandLookupsOfEveryClass) {
  struct Case {
    uint32_t sourceLevels, lutLevels;
  };
  // The pairs mix bit, byte, 16-bit and wider bands on either side of the lookup, so the output
  // pixels may be narrower or wider than the source pixels.
  for (Case k : {Case{2, 256}, Case{2, 2}, Case{256, 256}, Case{256, 2}, Case{256, 65536}, Case{16, 1u << 20},
                 Case{65536, 256}, Case{65536, 65536}, Case{1u << 18, 1u << 18}}) {
    SCOPED_TRACE(testing::Message() << "source levels " << k.sourceLevels << " LUT levels " << k.lutLevels);
    auto a = [&](uint32_t x, uint32_t y) { return Spread(x, y, k.sourceLevels); };
    // The table has one entry for each source level, the smallest length accepted;
    // RefusedShapesAnswerTheirFloError sends one that is an entry short.
    std::vector<uint32_t> lut = Entries(k.sourceLevels, k.lutLevels, 3);
    uint16_t s = AddSource({Band(77, 3, k.sourceLevels, a)}), t = AddSource({LutBand(lut, k.lutLevels)});
    Plane out = Output({SourceOf(s), SourceOf(t), Point(1, 2, 1)})[0];
    // The output takes its levels from the LUT, not from the source, and its pixel size may change
    // with them.
    ASSERT_EQ(out.format.levels, k.lutLevels);
    EXPECT_TRUE(out.paddingClean);
    for (uint32_t y = 0; y < 3; y++)
      for (uint32_t x = 0; x < 77; x++) {
        uint32_t want = lut[a(x, y)];
        if (k.lutLevels == 2) want = want != 0;
        ASSERT_EQ(out.At(x, y), want) << x << "," << y;
      }
  }
}

TEST_P(PointTest, BitsToBitsByTheirTwoEntries) {
  auto a = [](uint32_t x, uint32_t y) { return uint32_t((x * 3 + y) % 5 < 2); };
  // The four tables are the four possible functions of one bit: invert, clear, copy and set. With
  // {1, 1}, filling whole bytes would also set the bits after pixel 69, which the padding check
  // would catch.
  for (auto [e0, e1] : {std::pair{1u, 0u}, std::pair{0u, 0u}, std::pair{0u, 1u}, std::pair{1u, 1u}}) {
    uint16_t s = AddSource({Band(70, 2, 2, a)}), t = AddSource({LutBand({e0, e1}, 2)});
    Plane out = Output({SourceOf(s), SourceOf(t), Point(1, 2, 1)})[0];
    EXPECT_TRUE(out.paddingClean) << e0 << e1;
    for (uint32_t y = 0; y < 2; y++)
      for (uint32_t x = 0; x < 70; x++) ASSERT_EQ(out.At(x, y), a(x, y) ? e1 : e0) << e0 << e1 << " at " << x;
  }
}

// Three source bands make one index: LSFirst band 0 the lowest digit,
// MSFirst band 0 the highest.
TEST_P(PointTest, ThreeBandsCombineIntoOneIndexInEitherBandOrder) {
  struct Case {
    uint32_t l0, l1, l2, lutLevels;
  };
  // Level counts such as 3, 5 and 7 are not powers of two, so the index digits have to be
  // multiplied out and cannot simply be shifted into place. The unequal counts also show which
  // band's levels scale which digit.
  for (Case k : {Case{4, 4, 4, 256}, Case{3, 3, 3, 256}, Case{2, 2, 2, 256}, Case{256, 4, 2, 65536},
                 Case{16, 16, 256, 256}, Case{5, 256, 7, 2}})
    for (uint32_t order : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << k.l0 << "x" << k.l1 << "x" << k.l2 << " order " << order);
      auto band = [](uint32_t b, uint32_t levels) {
        return [b, levels](uint32_t x, uint32_t y) { return uint32_t((x * (b + 1) + y * 5 + b) % levels); };
      };
      // The table needs an entry for each combination of the three pixels; the largest case here
      // is 16 × 16 × 256 = 65536, well inside 32 bits.
      uint32_t total = k.l0 * k.l1 * k.l2;
      std::vector<uint32_t> lut = Entries(total, k.lutLevels, 11);
      uint16_t s = AddSource({Band(33, 3, k.l0, band(0, k.l0)), Band(33, 3, k.l1, band(1, k.l1)),
                              Band(33, 3, k.l2, band(2, k.l2))});
      uint16_t t = AddSource({LutBand(lut, k.lutLevels, order)});
      Image out = Output({SourceOf(s), SourceOf(t), Point(1, 2, 7)});
      ASSERT_EQ(out.size(), 1u);
      for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 33; x++) {
          uint32_t p0 = band(0, k.l0)(x, y), p1 = band(1, k.l1)(x, y), p2 = band(2, k.l2)(x, y);
          // A mixed-radix number. With levels 256, 4 and 2, the pixels (3, 2, 1) give 3 + 2 × 256
          // + 1 × 1024 = 1539 in order 1, and 3 × 8 + 2 × 2 + 1 = 29 in order 2.
          uint32_t index = order == 1 ? p0 + p1 * k.l0 + p2 * k.l0 * k.l1 : p0 * k.l1 * k.l2 + p1 * k.l2 + p2;
          uint32_t want = k.lutLevels == 2 ? lut[index] != 0 : lut[index];
          ASSERT_EQ(out[0].At(x, y), want) << x << "," << y;
        }
    }
  // The worked index: (1, 2, 3) on three 4-level bands.
  for (auto [order, index] : {std::pair{1u, 57u}, std::pair{2u, 27u}}) {
    std::vector<uint32_t> lut(64, 0);
    // One entry is nonzero, so a wrong index gives 0. Order 1 gives 1 + 2 × 4 + 3 × 16 = 57, order
    // 2 gives 1 × 16 + 2 × 4 + 3 = 27, and taking one order for the other misses the entry.
    lut[index] = 200;
    uint16_t s = AddSource({Band(1, 1, 4, [](uint32_t, uint32_t) { return 1; }),
                            Band(1, 1, 4, [](uint32_t, uint32_t) { return 2; }),
                            Band(1, 1, 4, [](uint32_t, uint32_t) { return 3; })});
    uint16_t t = AddSource({LutBand(lut, 256, order)});
    EXPECT_EQ(Output({SourceOf(s), SourceOf(t), Point(1, 2, 7)})[0].At(0, 0), 200u) << "order " << order;
  }
}

// One source band through three LUT bands: the selected bands are
// lookups, the others the source as it came.
TEST_P(PointTest, OneBandSpreadsThroughThreeTables) {
  auto a = [](uint32_t x, uint32_t y) { return (x * 9 + y * 4) % 256; };
  for (uint8_t mask : {7, 2, 5}) {
    SCOPED_TRACE(int(mask));
    // The salts 1, 2 and 3 make the tables differ from one another at every index, so swapped
    // tables would fail at the first selected pixel.
    std::vector<std::vector<uint32_t>> luts = {Entries(256, 256, 1), Entries(256, 256, 2), Entries(256, 256, 3)};
    uint16_t s = AddSource({Band(50, 4, 256, a)});
    uint16_t t = AddSource({LutBand(luts[0], 256), LutBand(luts[1], 256), LutBand(luts[2], 256)});
    Image out = Output({SourceOf(s), SourceOf(t), Point(1, 2, mask)});
    // Three bands come out even with mask 2, where two of them are plain copies of the single
    // source band.
    ASSERT_EQ(out.size(), 3u);
    for (uint32_t b = 0; b < 3; b++)
      for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 50; x++)
          ASSERT_EQ(out[b].At(x, y), (mask >> b & 1) ? luts[b][a(x, y)] : a(x, y)) << b << ":" << x << "," << y;
  }
}

TEST_P(PointTest, ADomainKeepsTheSourceOutsideIt) {
  auto plane = [](uint32_t x, uint32_t y) { return uint32_t((x + y) % 3 != 0); };
  for (uint32_t levels : {2u, 256u, 65536u}) {
    SCOPED_TRACE(levels);
    auto a = [&](uint32_t x, uint32_t y) { return Spread(x, y, levels); };
    // The table keeps the source's level count, so looked-up pixels and those copied from outside
    // the domain fit the same output band.
    std::vector<uint32_t> lut = Entries(levels, levels, 5);
    uint16_t s = AddSource({Band(40, 3, levels, a)}), t = AddSource({LutBand(lut, levels)});
    uint16_t d = AddSource({Band(36, 3, 2, plane)});
    Plane out = Output({SourceOf(s), SourceOf(t), SourceOf(d), Point(1, 2, 1, 3, 4, 0)})[0];
    for (uint32_t y = 0; y < 3; y++)
      for (uint32_t x = 0; x < 40; x++) {
        // The domain is 36 wide and moved by 4, so it ends exactly with the source at column 39
        // and needs no right bound. On 256 levels, (5, 0) is inside and its pixel 35 becomes entry
        // 56, while (4, 0) is on a clear domain bit and keeps 28.
        bool inside = x >= 4 && plane(x - 4, y);
        ASSERT_EQ(out.At(x, y), inside ? lut[a(x, y)] : a(x, y)) << x << "," << y;
      }
  }
}

// Pixels past their band's levels (a client may send any value in the
// band's bits) index no entry past the table: every output is one of the
// table's entries, in every shape.
TEST_P(PointTest, PixelsPastTheLevelsStayInsideTheTable) {
  // Picks values near the top of the pixel's storage rather than of its levels: with 5 levels the
  // pixels are 255, 254 and 253, with 300 levels they start at 65535, and with 70000 at 0xFFFFFF.
  auto high = [](uint32_t levels) {
    return [levels](uint32_t x, uint32_t) { return levels <= 256 ? 255 - x % 3 : levels <= 65536 ? 65535 - x : 0xFFFFFF - x; };
  };
  auto entryOf = [](const std::vector<uint32_t> &lut, uint32_t v) {
    return std::find(lut.begin(), lut.end(), v) != lut.end();
  };
  for (uint32_t levels : {5u, 200u, 300u, 40000u, 70000u}) {
    SCOPED_TRACE(levels);
    // With 5 levels the table is {9, 186, 107, 28, 205}, so another byte in the output shows a
    // value that did not come from it. The test does not say which entry a pixel past the levels
    // must pick.
    std::vector<uint32_t> lut = Entries(levels, 256, 9);
    uint16_t s = AddSource({Band(9, 2, levels, high(levels))}), t = AddSource({LutBand(lut, 256)});
    Plane out = Output({SourceOf(s), SourceOf(t), Point(1, 2, 1)})[0];
    for (uint32_t x = 0; x < 9; x++) EXPECT_TRUE(entryOf(lut, out.At(x, 0))) << out.At(x, 0);
    uint16_t spread = AddSource({LutBand(lut, 256), LutBand(lut, 256), LutBand(lut, 256)});
    Image three = Output({SourceOf(s), SourceOf(spread), Point(1, 2, 7)});
    for (const Plane &p : three)
      for (uint32_t x = 0; x < 9; x++) EXPECT_TRUE(entryOf(lut, p.At(x, 0)));
  }
  // Here each digit of the combined index can be too large by itself. The first table has 3 × 5 ×
  // 7 = 105 entries, and one unlimited pixel of 253 or more already points past its end.
  for (auto [l0, l1, l2] : {std::tuple{3u, 5u, 7u}, std::tuple{200u, 3u, 3u}, std::tuple{300u, 300u, 2u}}) {
    std::vector<uint32_t> lut = Entries(l0 * l1 * l2, 65536, 4);
    uint16_t s = AddSource({Band(6, 2, l0, high(l0)), Band(6, 2, l1, high(l1)), Band(6, 2, l2, high(l2))});
    uint16_t t = AddSource({LutBand(lut, 65536)});
    Plane out = Output({SourceOf(s), SourceOf(t), Point(1, 2, 7)})[0];
    for (uint32_t x = 0; x < 6; x++) EXPECT_TRUE(entryOf(lut, out.At(x, 0))) << l0 << "x" << l1 << "x" << l2;
  }
}

TEST_P(PointTest, RefusedShapesAnswerTheirFloError) {
  auto one = [](uint32_t, uint32_t) { return 1u; };
  uint16_t bytes = AddSource({Band(8, 2, 256, one)}), plane = AddSource({Band(8, 2, 2, one)});
  uint16_t triple = AddSource({Band(8, 2, 16, one), Band(8, 2, 16, one), Band(8, 2, 16, one)});
  // 65536 × 65536 × 2 is 2^33: a 32-bit product would be 0 and let any table pass.
  uint16_t wide = AddSource({Band(8, 2, 65536, one), Band(8, 2, 65536, one), Band(8, 2, 2, one)});
  uint16_t shortLut = AddSource({LutBand(Entries(255, 256), 256)}), lut = AddSource({LutBand(Entries(256, 256), 256)});
  // Holds 4095 entries, one fewer than the 16 × 16 × 16 = 4096 indices the bands of `triple` can
  // form.
  uint16_t lut4096 = AddSource({LutBand(Entries(4095, 256), 256)});
  uint16_t lut3 = AddSource({LutBand(Entries(256, 256), 256), LutBand(Entries(256, 256), 256), LutBand(Entries(256, 256), 256)});
  struct Case {
    const char *what;
    std::vector<Element> elements;
    int floClass;
  };
  // For the spread with a domain, the three tables are full length, so the domain is what is
  // refused: the same shape without one runs in OneBandSpreadsThroughThreeTables.
  const std::vector<Case> cases = {
      {"a LUT shorter than the levels", {SourceOf(bytes), SourceOf(shortLut), Point(1, 2, 1)}, FloErrorMatch},
      {"a combined LUT one short", {SourceOf(triple), SourceOf(lut4096), Point(1, 2, 7)}, FloErrorMatch},
      {"a product past 32 bits", {SourceOf(wide), SourceOf(lut), Point(1, 2, 7)}, FloErrorMatch},
      {"combined with mask 3", {SourceOf(triple), SourceOf(lut4096), Point(1, 2, 3)}, FloErrorMatch},
      {"a spread with a domain",
       {SourceOf(bytes), SourceOf(lut3), SourceOf(plane), Point(1, 2, 7, 3)}, FloErrorMatch},
      {"a LUT as the source", {SourceOf(lut), SourceOf(lut), Point(1, 2, 1)}, FloErrorMatch},
  };
  for (const Case &k : cases) {
    std::vector<Element> all = k.elements;
    // The size before the push is the number of the last element, counting from 1, so the sink
    // reads the Point.
    all.push_back(SinkOf(uint16_t(all.size())));
    EXPECT_EQ(RunFlo(all), k.floClass) << k.what;
  }
}

class BandsTest : public ProcessRunTest {};

TEST_P(BandsTest, CombineAndSelectMoveWholeBands) {
  auto band = [](uint32_t b) { return [b](uint32_t x, uint32_t y) { return (x + y * 3 + b * 60) % 256; }; };
  uint16_t a = AddSource({Band(20, 5, 256, band(0))}), b = AddSource({Band(20, 3, 256, band(1))});
  uint16_t c = AddSource({Band(20, 7, 256, band(2))});
  Image out = Output({SourceOf(a), SourceOf(b), SourceOf(c), BandCombine(1, 2, 3)});
  ASSERT_EQ(out.size(), 3u);
  // The heights differ so that a band cut or extended to another band's height is noticed, both
  // when it ends early and when it runs on.
  const uint32_t heights[3] = {5, 3, 7};
  for (uint32_t i = 0; i < 3; i++) {
    ASSERT_EQ(out[i].format.height, heights[i]) << "each band ends with its own source";
    for (uint32_t y = 0; y < heights[i]; y++)
      for (uint32_t x = 0; x < 20; x++) ASSERT_EQ(out[i].At(x, y), band(i)(x, y));
  }
  // The bands have different pixel sizes, so selecting one must carry over its format along with
  // its pixels.
  uint16_t triple = AddSource({Band(20, 4, 256, band(0)), Band(20, 4, 16, [](uint32_t x, uint32_t) { return x % 16; }),
                               Band(20, 4, 65536, [](uint32_t x, uint32_t y) { return x * 1000 + y; })});
  for (uint8_t n = 0; n < 3; n++) {
    Image one = Output({SourceOf(triple), BandSelect(1, n)});
    ASSERT_EQ(one.size(), 1u);
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 20; x++) ASSERT_EQ(one[0].At(x, y), Sources[triple][n].At(x, y)) << int(n);
  }
  // Bands are selected from 0, so 3 is the first number past a three-band source.
  EXPECT_EQ(RunFlo({SourceOf(triple), BandSelect(1, 3), SinkOf(2)}), FloErrorValue);
}

// A model of the fixed-point sum: per band trunc(c × v × 64) (or v shifted
// when every weight is a power of two), the bias scaled alike, limited.
uint32_t ExtractModel(const std::array<uint32_t, 3> &v, std::array<float, 3> c, float bias, uint32_t levels, bool shifts) {
  // This branch casts the weights to integers, so a case may set `shifts` only when its weights
  // are whole; 0.25 would become 0. The case with weights 1, 4 and 0.25 therefore goes through the
  // fixed-point sum.
  if (shifts) {
    int64_t sum = int64_t(std::trunc(bias));
    for (int b = 0; b < 3; b++) sum += int64_t(v[b]) * int64_t(c[b]);
    return uint32_t(std::clamp<int64_t>(sum, 0, levels - 1));
  }
  int64_t sum = int64_t(std::trunc(double(bias) * 64));
  // Each product is truncated before the sum, so the fractions are lost one by one. White with
  // weights 0.299, 0.587 and 0.114 gives 4879 + 9579 + 1860 = 16318, and 16318 >> 6 is 254, not
  // 255.
  for (int b = 0; b < 3; b++) sum += int64_t(std::trunc(double(c[b]) * v[b] * 64));
  // Negative sums must leave before the shift: -1 >> 6 stays -1 and would convert to 0xFFFFFFFF.
  if (sum < 0) return 0;
  return uint32_t(std::min<int64_t>(sum >> 6, levels - 1));
}

TEST_P(BandsTest, ExtractSumsTheWeightedBands) {
  struct Case {
    uint32_t levels[3];
    std::array<float, 3> c;
    float bias;
    uint32_t outLevels;
    bool shifts;
  };
  // The list covers negative weights and biases, sums that pass the top level, and outputs wider
  // than the inputs. With weights -1, 0.5 and 0 and bias 100, the pixels 50 and 40 give (-3200 +
  // 1280 + 6400) >> 6 = 70, while 200 and 100 give a negative sum and so 0.
  const std::vector<Case> cases = {
      {{256, 256, 256}, {1, 2, 1}, 0, 256, true},        {{256, 256, 256}, {0.299f, 0.587f, 0.114f}, 0, 256, false},
      {{64, 64, 64}, {1, 1, 2}, 3, 256, true},           {{256, 256, 256}, {-1, 0.5f, 0}, 100, 256, false},
      {{65536, 256, 256}, {1, 4, 0.25f}, 0, 65536, false}, {{256, 256, 256}, {1, 1, 1}, 0, 1024, true},
      {{16, 16, 16}, {0.5f, 0.25f, 1}, -2, 16, false},   {{256, 65536, 16}, {1, 1, 1}, 7, 1u << 20, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.c[0] << "," << k.c[1] << "," << k.c[2] << " bias " << k.bias);
    auto band = [&](uint32_t b) { return [&k, b](uint32_t x, uint32_t y) { return Spread(x + b * 11, y + b, k.levels[b]); }; };
    uint16_t s = AddSource({Band(41, 3, k.levels[0], band(0)), Band(41, 3, k.levels[1], band(1)),
                            Band(41, 3, k.levels[2], band(2))});
    Plane out = Output({SourceOf(s), BandExtract(1, k.outLevels, k.bias, k.c)})[0];
    ASSERT_EQ(out.format.levels, k.outLevels);
    for (uint32_t y = 0; y < 3; y++)
      for (uint32_t x = 0; x < 41; x++)
        ASSERT_EQ(out.At(x, y), ExtractModel({band(0)(x, y), band(1)(x, y), band(2)(x, y)}, k.c, k.bias, k.outLevels, k.shifts))
            << x << "," << y;
  }
  // The worked values.
  auto value = [](uint32_t v) { return [v](uint32_t, uint32_t) { return v; }; };
  uint16_t white = AddSource({Band(5, 1, 256, value(255)), Band(5, 1, 256, value(255)), Band(5, 1, 256, value(255))});
  EXPECT_EQ(Output({SourceOf(white), BandExtract(1, 256, 0, {0.299f, 0.587f, 0.114f})})[0].At(0, 0), 254u);
  // 255 + 510 + 255 is 1020, which is limited to the top level; it does not wrap.
  EXPECT_EQ(Output({SourceOf(white), BandExtract(1, 256, 0, {1, 2, 1})})[0].At(4, 0), 255u);
  uint16_t rgb = AddSource({Band(5, 1, 256, value(10)), Band(5, 1, 256, value(20)), Band(5, 1, 256, value(30))});
  EXPECT_EQ(Output({SourceOf(rgb), BandExtract(1, 256, 0, {1, 2, 1})})[0].At(3, 0), 80u);
  // The sum is trunc(0.01 × 10 × 64) = 6, which >> 6 would turn into 0. A two-level output tests
  // the unshifted sum instead, so ExtractModel does not describe this case.
  Plane bit = Output({SourceOf(rgb), BandExtract(1, 2, 0, {0.01f, 0, 0})})[0];
  EXPECT_EQ(bit.format.dataClass, BandClassBit);
  EXPECT_EQ(bit.At(0, 0), 1u) << "any sum above 0 is a set bit";
}

// Byte pixels past their levels summed four to a word carry into no
// neighbour: each pixel is the sum of its own (masked) values.
TEST_P(BandsTest, FourPixelSumsCarryIntoNoNeighbour) {
  // Even columns hold (0, 255, 0) and odd ones (255, 0, 255). Masked to 6 bits they sum to 63 and
  // 63 + 2 × 63 = 189, both within a byte; unmasked, an odd column would reach 765 and spill into
  // the next pixel.
  auto band = [](uint32_t b) { return [b](uint32_t x, uint32_t) { return (x + b) % 2 ? 255u : 0u; }; };
  uint16_t s = AddSource({Band(16, 2, 64, band(0)), Band(16, 2, 64, band(1)), Band(16, 2, 64, band(2))});
  Plane out = Output({SourceOf(s), BandExtract(1, 256, 0, {1, 1, 2})})[0];
  for (uint32_t x = 0; x < 16; x++) {
    uint32_t sum = (band(0)(x, 0) & 63) + (band(1)(x, 0) & 63) + 2 * (band(2)(x, 0) & 63);
    EXPECT_EQ(out.At(x, 0), sum) << x;
  }
}

TEST_P(BandsTest, ExtractRefusesWeightsWhoseSumsCouldOverflow) {
  auto one = [](uint32_t, uint32_t) { return 1u; };
  uint16_t s = AddSource({Band(4, 1, 256, one), Band(4, 1, 256, one), Band(4, 1, 256, one)});
  struct Case {
    std::array<float, 3> c;
    float bias;
    uint32_t value;
  };
  // The refusal follows from the levels, not the pixels, which are all 1: 200000 × 255 is
  // 51000000, and scaled by 64 that is 3264000000, past a signed 32-bit sum. The first two values
  // fit 32 bits and are reported whole; the 3e38 cases are cut to the ends of the range.
  for (Case k : {Case{{200000, 0, 0}, 0, 51000000}, Case{{-200000, 0, 0}, 0, uint32_t(-51000000)},
                 Case{{3e38f, 0, 0}, 0, 0x7FFFFFFF}, Case{{0, 0, 0}, -3e38f, uint32_t(INT32_MIN)}}) {
    SeenError e{};
    EXPECT_EQ(RunFlo({SourceOf(s), BandExtract(1, 256, k.bias, k.c), SinkOf(2)}, &e), FloErrorValue) << k.c[0];
    EXPECT_EQ(e.specific32, k.value) << "the sum, limited to 32 bits";
  }
}

// Weights of 0 where no direct kernel applies (bit bands, or bands of
// different classes) read no band, yet the output is the bias, limited, in
// every pixel of every line.
TEST_P(BandsTest, ZeroWeightsGiveTheBiasInEveryPixel) {
  auto a = [](uint32_t x, uint32_t) { return x % 2; };
  uint16_t bits = AddSource({Band(10, 3, 2, a), Band(10, 3, 2, a), Band(10, 3, 2, a)});
  uint16_t mixed = AddSource({Band(10, 3, 256, a), Band(10, 3, 16, a), Band(10, 3, 2, a)});
  // The biases show the three outcomes: 5 is kept, 300 is limited to 255, and -4 becomes 0.
  // Checking all the lines matters because no source pixel contributes to them, yet each must
  // still be written.
  for (uint16_t s : {bits, mixed})
    for (auto [bias, levels, want] : {std::tuple{5.0f, 256u, 5u}, std::tuple{300.0f, 256u, 255u}, std::tuple{-4.0f, 16u, 0u}}) {
      Plane out = Output({SourceOf(s), BandExtract(1, levels, bias, {0, 0, 0})})[0];
      ASSERT_EQ(out.format.height, 3u);
      for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 10; x++) ASSERT_EQ(out.At(x, y), want) << bias;
    }
}

// Both suites have to be instantiated for their tests to run, each once per byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, PointTest, testing::Bool());
INSTANTIATE_TEST_SUITE_P(ByteOrders, BandsTest, testing::Bool());

}  // namespace
}  // namespace xie_process_test
