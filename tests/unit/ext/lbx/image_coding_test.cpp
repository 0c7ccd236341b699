// The image codings: bitmaps through two-dimensional fax coding and 8-bit
// rows through PackBits come back unchanged at widths that reach the
// make-up and extended make-up codes, and the decoders stay inside their
// input and output whatever they are fed.
#include "ext/lbx/lbx_image_coding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a repeatable test image with the most significant bit leftmost: pixel 9 of a row is bit
// 0x40 of its byte 1. Kind 0 is a checkerboard of 7 by 3 pixel blocks, kind 1 sets about one pixel
// in five from the seed, and kind 2 is black right of the first third, with rows 1, 5, 9 and so on
// left blank.
std::vector<uint8_t> Bitmap(int width, int height, int kind) {
  long stride = lbxFaxStride(width);
  std::vector<uint8_t> rows(size_t(stride * height), 0);
  uint32_t seed = uint32_t(width * 31 + kind);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      seed = seed * 1103515245 + 12345;
      bool on = kind == 0 ? (x / 7 + y / 3) % 2 : kind == 1 ? (seed >> 20) % 5 == 0 : x > width / 3 && y % 4 != 1;
      if (on) rows[size_t(y * stride + x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  return rows;
}

TEST(LbxFaxCoding, BitmapsComeBackUnchanged) {
  for (int width : {1, 7, 8, 31, 33, 64, 100, 1800, 2700})
    for (int kind : {0, 1, 2}) {
      // Three rows are enough for the long codes: the first row of kind 2 at width 2700 is 901
      // white pixels and then 1799 black ones, past the 1792 where extended make-up codes start.
      int height = width > 1000 ? 3 : 17;
      std::vector<uint8_t> image = Bitmap(width, height, kind);
      std::vector<uint8_t> coded(image.size() * 4 + 64);
      long n = lbxEncodeFax2D(image.data(), width, height, coded.data(), long(coded.size()));
      ASSERT_GT(n, 0) << width << " " << kind;
      std::vector<uint8_t> back(image.size());
      EXPECT_EQ(lbxDecodeFax2D(coded.data(), n, back.data(), long(back.size()), width, height), height);
      // Only the pixel bits count; pad bits past the width decode as 0.
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
          long at = y * lbxFaxStride(width) + x / 8;
          ASSERT_EQ(back[size_t(at)] >> (7 - x % 8) & 1, image[size_t(at)] >> (7 - x % 8) & 1)
              << width << " " << kind << " " << x << "," << y;
        }
    }
}

TEST(LbxFaxCoding, ABlankBitmapIsShortAndTooSmallACapacityFails) {
  std::vector<uint8_t> blank(8 * 64, 0);
  std::vector<uint8_t> coded(512);
  long n = lbxEncodeFax2D(blank.data(), 64, 64, coded.data(), long(coded.size()));
  ASSERT_GT(n, 0);
  EXPECT_LT(n, 40);
  EXPECT_EQ(lbxEncodeFax2D(blank.data(), 64, 64, coded.data(), n), -1);  // must leave one byte unused
  // A nonzero fill shows that the decoder writes the white rows itself; over zeros, a decoder that
  // wrote nothing would pass.
  std::vector<uint8_t> back(blank.size(), 0xAA);
  EXPECT_EQ(lbxDecodeFax2D(coded.data(), n, back.data(), long(back.size()), 64, 64), 64);
  EXPECT_EQ(back, blank);
}

TEST(LbxFaxCoding, HostileInputDecodesWithinItsBounds) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x01, 0x00, 0x01}, {0x20, 0x00, 0x00, 0x00}, {0x02, 0x02, 0x02},
      {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
  for (const auto &in : inputs) {
    std::vector<uint8_t> out(40);
    int rows = lbxDecodeFax2D(in.data(), long(in.size()), out.data(), long(out.size()), 60, 100);
    EXPECT_GE(rows, 0);
    EXPECT_LE(rows, 5);  // 40 bytes hold 5 rows of 8
  }
}

TEST(LbxPackBits, RowsComeBackAndLongRunsSplitAt128) {
  std::vector<uint8_t> row(132, 7);
  // Bytes 130 and 131 lie past the coded width of 130. The equal bytes become a run of 128, count
  // byte 1 - 128 = -127, and a run of 2, count byte -1, so 4 bytes in all; coding the pad would
  // add to that.
  row[130] = 1;
  row[131] = 2;
  std::vector<uint8_t> coded(400);
  long n = lbxEncodePackBits(row.data(), 130, 1, coded.data(), long(coded.size()));
  ASSERT_EQ(n, 4);
  EXPECT_EQ(coded[0], uint8_t(-127));
  EXPECT_EQ(coded[2], uint8_t(-1));
  for (int width : {1, 2, 3, 5, 127, 128, 129, 300}) {
    std::vector<uint8_t> image(size_t(lbxByteStride(width) * 3), 0);
    // Values repeat at the start of a row (x from 0 to 7 gives 0 in row 0) and change at every
    // step from x = 25 on, so the wide rows mix runs with literals.
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < width; x++) image[size_t(y * lbxByteStride(width) + x)] = uint8_t((x * x) / 50 + y);
    std::vector<uint8_t> packed(image.size() * 2 + 8);
    long m = lbxEncodePackBits(image.data(), width, 3, packed.data(), long(packed.size()));
    ASSERT_GT(m, 0);
    std::vector<uint8_t> back(image.size());
    EXPECT_EQ(lbxDecodePackBits(packed.data(), m, back.data(), long(back.size()), width, 3), 3);
    EXPECT_EQ(back, image) << width;
  }
}

TEST(LbxPackBits, AnOutputThatWouldNotFitFailsAndHostileInputStopsShort) {
  std::vector<uint8_t> noise(64);
  // Neighbours differ, so there is no run to shorten: 64 literals and their count byte need 65
  // bytes, one more than the capacity.
  for (size_t i = 0; i < noise.size(); i++) noise[i] = uint8_t(i * 97);
  std::vector<uint8_t> coded(64);
  EXPECT_EQ(lbxEncodePackBits(noise.data(), 64, 1, coded.data(), 64), -1);
  // In turn: a literal of 128 bytes with one present, a run without its value, runs of 113 for a
  // row of 8, and no-op counts alone. The 8 output bytes hold one row, hence at most 1.
  const std::vector<std::vector<uint8_t>> inputs = {{0x7F, 1}, {0x81}, {0x90, 5, 0x90, 5, 0x90, 5}, {0x80, 0x80}};
  for (const auto &in : inputs) {
    std::vector<uint8_t> out(8);
    EXPECT_LE(lbxDecodePackBits(in.data(), long(in.size()), out.data(), long(out.size()), 8, 10), 1);
  }
}

}  // namespace
