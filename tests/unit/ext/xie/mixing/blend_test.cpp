// Blend through real photoflos: constants, two sources and alpha planes
// against a model of the mixing formula in double precision, with results
// limited to the band's levels for constants outside them, alpha pixels
// above the alpha constant and tiny alpha constants; alpha planes of one
// band for three-band images and of three bands served band by band.
#include <gtest/gtest.h>

#include "ext/xie/mixing/mixing_fixture.h"

namespace xie_mixing {
namespace {

class BlendTest : public MixingTest {
 protected:
  // Blend (phototag after the sources): src1, src2, alpha, band mask,
  // constants, alpha constant.
  void AddBlend(Wire &list, uint16_t src1, uint16_t src2, uint16_t alpha, uint8_t mask, float constant,
                float alphaConst, uint16_t domain = 0) {
    Wire f = Fields();
    f.Card16(src1).Card16(src2).Card16(alpha).Card16(0).Card32(0).Card32(0).Card16(domain).Card8(mask).Card8(0);
    for (int b = 0; b < 3; b++) f.Card32(FloatBits(constant));
    f.Card32(FloatBits(alphaConst));
    Add(list, ElementBlend, f);
  }
};

// The model: a constrained result truncated and limited to 0 .. 255.
uint32_t Level(double v) { return !(v > 0) ? 0 : v > 255 ? 255 : uint32_t(v); }

TEST_P(BlendTest, ConstantAndAlphaConstantFollowTheFormula) {
  struct Case {
    float constant, alpha;
    uint32_t pixel, expected;
  } cases[] = {
      {200, 0.25f, 100, 125}, {200, 0, 100, 100}, {200, 1, 100, 200},
      {300, 1, 7, 255},       {-50, 1, 90, 0},    {1e30f, 0.5f, 3, 255},
  };
  for (const Case &c : cases) {
    TestImage image = TestImage::Of(1, BandClassByte, 5, 2, 256);
    for (uint32_t x = 0; x < 5; x++) image.Set(0, x, 1, c.pixel);
    Wire list;
    AddSource(list, AddImage(image));
    AddBlend(list, 1, 0, 0, 1, c.constant, c.alpha);
    AddSink(list, 2);
    ASSERT_EQ(Execute(list, 3), 0) << c.constant << " " << c.alpha;
    double a = float(c.alpha), w = float(1 - a), k = float(double(c.constant) * a);
    EXPECT_EQ(SinkPixel(0, 4, 1), c.expected);
    EXPECT_EQ(SinkPixel(0, 0, 0), Level(w * 0 + k));
    Images.clear();
  }
}

TEST_P(BlendTest, TwoSourcesTruncateAndKeepSource1PastTheNarrowerWidth) {
  TestImage one = TestImage::Of(1, BandClassByte, 6, 3, 256), two = TestImage::Of(1, BandClassByte, 4, 3, 256);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 6; x++) {
      one.Set(0, x, y, 100);
      if (x < 4) two.Set(0, x, y, 201);
    }
  Wire list;
  AddSource(list, AddImage(one));
  AddSource(list, AddImage(two));
  AddBlend(list, 1, 2, 0, 1, 0, 0.5f);
  AddSink(list, 3);
  ASSERT_EQ(Execute(list, 4), 0);
  for (uint32_t y = 0; y < 3; y++) {
    EXPECT_EQ(SinkPixel(0, 3, y), 150u);  // trunc(50 + 100.5)
    EXPECT_EQ(SinkPixel(0, 4, y), 100u);
  }
}

TEST_P(BlendTest, AlphaPlanesScaleByTheAlphaConstantAndAreLimited) {
  struct Case {
    float alphaConst;
    uint32_t alpha, s1, s2, expected;
  } cases[] = {
      {128, 0, 100, 201, 100},      {128, 64, 100, 201, 150},  {128, 128, 100, 201, 201}, {255, 255, 200, 100, 99},
      {255, 255, 100, 200, 200},    {128, 255, 100, 201, 255},  // alpha above the constant: past the levels
      {128, 255, 201, 100, 0},                                  // and below 0
      {1.0e-38f, 1, 100, 200, 255},                             // a reciprocal past the largest float
  };
  for (const Case &c : cases) {
    TestImage one = TestImage::Of(1, BandClassByte, 3, 1, 256), two = one, alpha = one;
    for (uint32_t x = 0; x < 3; x++) one.Set(0, x, 0, c.s1), two.Set(0, x, 0, c.s2), alpha.Set(0, x, 0, c.alpha);
    Wire list;
    AddSource(list, AddImage(one));
    AddSource(list, AddImage(two));
    AddSource(list, AddImage(alpha));
    AddBlend(list, 1, 2, 3, 1, 0, c.alphaConst);
    AddSink(list, 4);
    ASSERT_EQ(Execute(list, 5), 0) << c.alphaConst << " " << c.alpha;
    EXPECT_EQ(SinkPixel(0, 2, 0), c.expected) << c.alphaConst << " " << c.alpha << " " << c.s1;
    Images.clear();
  }
}

// A one-band plane serves all three bands; a three-band plane band by
// band; a three-band plane on a one-band image is refused.
TEST_P(BlendTest, AlphaPlaneBandsServeEveryBlendedBand) {
  for (uint8_t planeBands : {1, 3}) {
    TestImage one = TestImage::Of(3, BandClassByte, 4, 3, 256), two = one;
    TestImage alpha = TestImage::Of(planeBands, BandClassByte, 4, 3, 256);
    for (uint8_t b = 0; b < 3; b++)
      for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 4; x++) {
          one.Set(b, x, y, 10 * b);
          two.Set(b, x, y, 200);
          if (b < planeBands) alpha.Set(b, x, y, 25 * (b + 1));
        }
    Wire list;
    AddSource(list, AddImage(one));
    AddSource(list, AddImage(two));
    AddSource(list, AddImage(alpha));
    AddBlend(list, 1, 2, 3, 7, 0, 100);
    AddSink(list, 4);
    ASSERT_EQ(Execute(list, 5), 0) << int(planeBands);
    for (uint8_t b = 0; b < 3; b++) {
      double r = float(1.0 / 100), a = 25.0 * (planeBands == 1 ? 1 : b + 1);
      EXPECT_EQ(SinkPixel(b, 1, 2), Level((1 - r * a) * (10 * b) + r * a * 200)) << int(planeBands) << int(b);
    }
    Images.clear();
  }
  TestImage one = TestImage::Of(1, BandClassByte, 4, 3, 256), alpha = TestImage::Of(3, BandClassByte, 4, 3, 256);
  Wire list;
  AddSource(list, AddImage(one));
  AddSource(list, AddImage(alpha));
  AddBlend(list, 1, 0, 2, 1, 5, 100);
  AddSink(list, 3);
  EXPECT_EQ(Execute(list, 4), FloErrorMatch);
}

TEST_P(BlendTest, FloatsAndPairsAndBandsOutsideTheMask) {
  TestImage one = TestImage::Of(3, BandClassUnconstrained, 3, 2, 0), two = one;
  TestImage pairs = TestImage::Of(1, BandClassPair, 3, 2, 65536), pairs2 = pairs;
  for (uint8_t b = 0; b < 3; b++)
    for (uint32_t x = 0; x < 3; x++) one.SetFloat(b, x, 1, -1.5f), two.SetFloat(b, x, 1, 8.25f);
  for (uint32_t x = 0; x < 3; x++) pairs.Set(0, x, 1, 60000), pairs2.Set(0, x, 1, 65535);
  Wire list;
  AddSource(list, AddImage(one));
  AddSource(list, AddImage(two));
  AddBlend(list, 1, 2, 0, 5, 0, 0.25f);
  AddSink(list, 3);
  ASSERT_EQ(Execute(list, 4), 0);
  EXPECT_FLOAT_EQ(SinkFloat(0, 2, 1), float(0.75 * -1.5 + 0.25 * 8.25));
  EXPECT_FLOAT_EQ(SinkFloat(1, 2, 1), -1.5f);  // not in the mask
  EXPECT_FLOAT_EQ(SinkFloat(2, 2, 1), float(0.75 * -1.5 + 0.25 * 8.25));
  Images.clear();
  Wire pairList;
  AddSource(pairList, AddImage(pairs));
  AddSource(pairList, AddImage(pairs2));
  AddBlend(pairList, 1, 2, 0, 1, 0, 0.5f);
  AddSink(pairList, 3);
  ASSERT_EQ(Execute(pairList, 4), 0);
  EXPECT_EQ(SinkPixel(0, 0, 1), uint32_t(0.5 * 60000 + 0.5 * 65535));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, BlendTest, ::testing::Bool());

}  // namespace
}  // namespace xie_mixing
