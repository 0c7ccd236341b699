// The codec's parts on their own: memory pools, the zig-zag table, Huffman
// code construction, the transforms' edge cases, the quantiser's rounding
// and the encoder's edge expansion.
#include <gtest/gtest.h>

#include <cstdlib>

#include "allocator.h"
#include "ext/xie/codecs/jpeg_dct.h"
#include "ext/xie/codecs/jpeg_encode.h"
#include "ext/xie/codecs/jpeg_huffman.h"
#include "ext/xie/codecs/jpeg_memory.h"
#include "ext/xie/codecs/jpeg_sampling.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

TEST(JpegPools, ArraysAndObjectsComeBackAndBadFreesAreRefused) {
  int32_t before = XieCounters.allocations;
  JpegPools pools{};
  void *small = JpegAllocSmall(&pools, 100);
  JpegSampleArray samples = JpegAllocSampleArray(&pools, 300, 7);
  JpegBlockArray blocks = JpegAllocBlockArray(&pools, 5, 3);
  ASSERT_TRUE(small && samples && blocks);
  samples[6][299] = 1;
  blocks[2][4][63] = 1;
  EXPECT_EQ(JpegFreeSmall(&pools, small), 0);
  EXPECT_EQ(JpegFreeSmall(&pools, small), JpegFailed) << "freed twice";
  EXPECT_EQ(JpegFreeSampleArray(&pools, samples), 0);
  EXPECT_EQ(JpegFreeSampleArray(&pools, samples), JpegFailed);
  EXPECT_EQ(JpegFreeBlockArray(&pools, reinterpret_cast<JpegBlockArray>(samples)), JpegFailed);
  // Rows longer than a chunk may be are refused before anything is taken.
  int32_t held = XieCounters.allocations;
  EXPECT_EQ(JpegAllocSampleArray(&pools, 1000000001, 1), nullptr);
  EXPECT_EQ(JpegAllocBlockArray(&pools, 1000000000 / 128 + 1, 1), nullptr);
  EXPECT_EQ(XieCounters.allocations, held);
  // An array whose chunk cannot be had is still released by free-all.
  RuntimeHeap saved = ServerRuntimeHeap;
  ServerRuntimeHeap.allocate = [](size_t n) { return n > 100000000 ? nullptr : std::malloc(n); };
  EXPECT_EQ(JpegAllocSampleArray(&pools, 1000, 2000000), nullptr);
  ServerRuntimeHeap = saved;
  EXPECT_NE(pools.samples, nullptr);
  JpegAllocSmall(&pools, 10);
  EXPECT_EQ(JpegFreeAllPools(&pools), 0);
  EXPECT_EQ(pools.small, nullptr);
  EXPECT_EQ(pools.samples, nullptr);
  EXPECT_EQ(pools.blocks, nullptr);
  EXPECT_EQ(XieCounters.allocations, before);
  EXPECT_EQ(JpegFreeAllPools(&pools), 0) << "a second free-all finds nothing";
}

TEST(JpegTables, TheZigZagOrderWalksTheDiagonals) {
  int i = 0;
  for (int sum = 0; sum < 15; sum++)
    for (int k = 0; k <= sum; k++) {
      int row = sum % 2 ? k : sum - k, column = sum - row;
      if (row > 7 || column > 7) continue;
      EXPECT_EQ(JpegNaturalOrder[i++], row * 8 + column) << "zig-zag index " << i - 1;
    }
  EXPECT_EQ(i, 64);
}

TEST(JpegTables, HuffmanCodesAreCanonicalAndTheCodeSpaceIsChecked) {
  struct Case {
    std::vector<int> counts;  // lengths 1..
    bool fits;
  };
  const Case cases[] = {
      {{2}, true}, {{3}, false}, {{1, 2}, true}, {{1, 3}, false}, {{0, 0, 8}, true}, {{0, 0, 9}, false},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 255}, true},   // 256 symbols
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255}, false},  // 257 symbols
  };
  for (const Case &c : cases) {
    uint8_t counts[17] = {};
    for (size_t i = 0; i < c.counts.size(); i++) counts[i + 1] = uint8_t(c.counts[i]);
    EXPECT_EQ(JpegHuffCountsFit(counts), c.fits) << c.counts.size();
  }
  // Lengths 2, 2, 3, 3, 3: codes 00, 01, 100, 101, 110.
  JpegHuffTable t{};
  t.counts[2] = 2;
  t.counts[3] = 3;
  for (int i = 0; i < 5; i++) t.symbols[i] = uint8_t(10 * i);
  JpegDeriveEncodeTable(&t);
  JpegDeriveDecodeTable(&t);
  const uint16_t codes[5] = {0, 1, 4, 5, 6};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(t.code[10 * i], codes[i]);
    EXPECT_EQ(t.length[10 * i], i < 2 ? 2 : 3);
  }
  EXPECT_EQ(t.length[1], 0) << "not in the table";
  EXPECT_EQ(t.maxCode[1], -1);
  EXPECT_EQ(t.maxCode[3], 6);
  EXPECT_EQ(t.maxCode[17], 0xFFFFF);
  // Lookahead: 9-bit prefixes 110xxxxxx decode as symbol 40 in 3 bits; 111... has no short code.
  EXPECT_EQ(t.lookahead[0b110000000], 40 | 3 << 8);
  EXPECT_EQ(t.lookahead[0b111111111], 0);
}

TEST(JpegTransforms, FlatBlocksClampsAndTheInverseOfTheForward) {
  JpegBlock dcOnly = {};
  dcOnly[0] = -200;  // (4 * -200 + 16) >> 5 = -25
  JpegInverseDct(dcOnly);
  for (int16_t v : dcOnly) EXPECT_EQ(v, -25);

  // One DC per block of an MCU row of 3 blocks: flat, clamped to 0 and 255.
  JpegDecompressInfo d{};
  JpegComponent comp{};
  comp.paddedWidth = 24;
  comp.mcuHeight = 1;
  d.compsInScan = 1;
  d.scanComponents[0] = &comp;
  JpegBlock blocks[3] = {};
  blocks[0][0] = 30000;
  blocks[1][0] = -30000;
  blocks[2][0] = 8;
  blocks[2][9] = 32767;  // an AC term at the limit
  JpegBlock *blockRows[1] = {blocks};
  JpegBlockArray array = blockRows;
  uint8_t samples[8][24];
  uint8_t *rows[8];
  for (int y = 0; y < 8; y++) rows[y] = samples[y];
  uint8_t **view = rows;
  JpegReverseDctRow(&d, &array, &view, 0);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      EXPECT_EQ(samples[y][x], 255);
      EXPECT_EQ(samples[y][8 + x], 0);
    }

  // The forward transform of a flat block is its DC on the standard's scale.
  int32_t flat[64];
  std::fill(flat, flat + 64, 100);
  JpegForwardDct(flat);
  EXPECT_EQ(flat[0], 800);
  for (int i = 1; i < 64; i++) EXPECT_EQ(flat[i], 0);
}

TEST(JpegTransforms, QuantisationRoundsHalvesAwayFromZero) {
  JpegQuantTable table;
  std::fill(table.values, table.values + 64, 16);
  JpegQuantDivisors divisors;
  JpegPrepareDivisors(&table, &divisors);
  // A flat block of samples v has the DC 8 (v - 128), here quantised by 16.
  struct Case {
    int sample, dc;
  };
  const Case cases[] = {{128, 0}, {129, 1}, {127, -1}, {133, 3}, {123, -3}, {255, 64}, {0, -64}, {130, 1}};
  for (const Case &c : cases) {
    uint8_t samples[8][8];
    std::memset(samples, c.sample, sizeof samples);
    uint8_t *rows[8];
    for (int y = 0; y < 8; y++) rows[y] = samples[y];
    JpegBlock out;
    JpegForwardDctBlock(rows, 0, 0, out, &divisors);
    EXPECT_EQ(out[0], c.dc) << "sample " << c.sample;
  }
  // Exactly q/2 rounds away from zero, -q/2 to -1; the single-precision
  // quotient is exact for every magnitude and divisor the quantiser meets.
  for (int q = 1; q < 32768; q += q < 300 ? 1 : 97)
    for (int magnitude = 0; magnitude + q / 2 < 32768; magnitude += 1 + magnitude / 64)
      ASSERT_EQ(int32_t(float(magnitude + q / 2) / float(q)), (magnitude + q / 2) / q) << magnitude << "/" << q;
}

TEST(JpegSampling, EdgesAndTheTriangleFilterAcross) {
  // H2V1: n inputs give 2n outputs whose first and last are the inputs'.
  JpegDecompressInfo d{};
  d.paddedWidth = 16;
  d.maxHSamp = 2;
  d.maxVSamp = 1;
  JpegComponent comp{};
  comp.hSamp = comp.vSamp = 1;
  uint8_t in[8] = {10, 20, 30, 40, 50, 60, 70, 200}, out[16];
  uint8_t *set[JpegRingGroups] = {}, *full[8] = {};
  for (uint8_t *&row : set) row = in;
  for (uint8_t *&row : full) row = out;
  JpegUpsampleH2V1(&d, &comp, set, -1, 0, -1, full, 0);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], (3 * 10 + 20 + 2) >> 2);
  EXPECT_EQ(out[2], (3 * 20 + 10 + 2) >> 2);
  EXPECT_EQ(out[14], (3 * 200 + 70 + 2) >> 2);
  EXPECT_EQ(out[15], 200);

  // A grey image 17 wide is coded 24 wide: columns 17-23 repeat column 16;
  // a short last group repeats its last row.
  JpegCompressInfo c{};
  c.imageWidth = 17;
  c.paddedWidth = 24;
  c.numComponents = 1;
  c.rowsPerGroup = 8;
  uint8_t rowsData[8][24] = {};
  uint8_t *rows[8];
  for (int y = 0; y < 8; y++) {
    rows[y] = rowsData[y];
    for (int x = 0; x < 17; x++) rowsData[y][x] = uint8_t(y * 20 + x);
  }
  c.inputSets[0][0] = rows;
  JpegExpandEdges(&c, 3);
  for (int x = 17; x < 24; x++) EXPECT_EQ(rowsData[0][x], 16);
  for (int y = 3; y < 8; y++) EXPECT_EQ(std::memcmp(rowsData[y], rowsData[2], 24), 0) << "row " << y;
}

}  // namespace
