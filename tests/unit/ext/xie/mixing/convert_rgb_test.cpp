// ConvertFromRGB and ConvertToRGB through real photoflos: YCbCr and YCC
// in fixed point against a double model of the folded matrix, CIELAB and
// CIEXYZ in floats with their white points and gamut clip, mixed band
// classes, and hostile values (NaN and infinite pixels, huge matrices)
// that must end the run with results within the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "ext/xie/mixing/mixing_fixture.h"

namespace xie_mixing {
namespace {

using RGB = std::array<double, 3>;
constexpr double Luma[3] = {0.299, 0.587, 0.114};

class ConvertRGBTest : public MixingTest {
 protected:
  // The colour element on phototag `source`: technique and parameter
  // words as written by `params`.
  void AddColor(Wire &list, uint16_t type, uint16_t source, uint16_t technique, const Wire &params) {
    Wire f = Fields();
    f.Card16(source).Card16(0).Card16(technique).Card16(unsigned(params.bytes.size() / 4));
    f.Append(params.bytes.data(), params.bytes.size());
    Add(list, type, f);
  }
  Wire YCbCrParams(uint32_t levels, const double *bias, bool toRGB) {
    Wire p = Fields().Card32(levels).Card32(levels).Card32(levels);
    for (double l : Luma) p.Card32(FloatBits(float(l)));
    for (int b = 0; b < 3; b++) p.Card32(FloatBits(float(bias[b])));
    if (toRGB) p.Card16(0).Card16(0);
    return p;
  }
  Wire YCCParams(uint32_t levels, float scale, bool toRGB) {
    Wire p = Fields().Card32(levels).Card32(levels).Card32(levels);
    for (double l : Luma) p.Card32(FloatBits(float(l)));
    p.Card32(FloatBits(scale));
    if (toRGB) p.Card16(0).Card16(0);
    return p;
  }
  Wire CIEParams(const double *matrix, uint16_t white, uint16_t gamut, bool toRGB, const double *whitePoint = nullptr) {
    Wire p = Fields();
    for (int i = 0; i < 9; i++) p.Card32(FloatBits(float(matrix[i])));
    p.Card16(white).Card16(whitePoint ? 3 : 0);
    if (toRGB) p.Card16(gamut).Card16(0);
    if (whitePoint)
      for (int i = 0; i < 3; i++) p.Card32(FloatBits(float(whitePoint[i])));
    if (!toRGB) p.Card32(0);  // the white adjust at 36 leaves a half word
    return p;
  }

  // Runs one image through the element; 0 or the flo error class.
  int Convert(const TestImage &image, uint16_t type, uint16_t technique, const Wire &params) {
    Images.clear();
    Wire list;
    AddSource(list, AddImage(image));
    AddColor(list, type, 1, technique, params);
    AddSink(list, 2);
    return Execute(list, 3);
  }
};

// The fixed-point model: the matrix in double, offsets added, rounded
// half up and limited to 0 .. max.
uint32_t Rounded(double v, double most) { return v < 0 ? 0 : v + 0.5 > most ? uint32_t(most) : uint32_t(v + 0.5); }

RGB YCbCrOf(const RGB &c, const double *bias) {
  double lr = Luma[0], lg = Luma[1], lb = Luma[2];
  return {lr * c[0] + lg * c[1] + lb * c[2] + bias[0],
          -0.5 * lr / (1 - lb) * c[0] - 0.5 * lg / (1 - lb) * c[1] + 0.5 * c[2] + bias[1],
          0.5 * c[0] - 0.5 * lg / (1 - lr) * c[1] - 0.5 * lb / (1 - lr) * c[2] + bias[2]};
}

const RGB Colours[] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 200, 77}, {250, 3, 128}};

TEST_P(ConvertRGBTest, YCbCrOfBytesFollowsTheModelBothWays) {
  const double bias[3] = {0, 128, 128};
  TestImage image = TestImage::Of(3, BandClassByte, 7, 1, 256);
  for (uint32_t x = 0; x < 7; x++)
    for (uint8_t b = 0; b < 3; b++) image.Set(b, x, 0, uint32_t(Colours[x][b]));
  ASSERT_EQ(Convert(image, ElementConvertFromRGB, 6, YCbCrParams(256, bias, false)), 0);
  TestImage ycc = TestImage::Of(3, BandClassByte, 7, 1, 256);
  for (uint32_t x = 0; x < 7; x++) {
    RGB model = YCbCrOf(Colours[x], bias);
    for (uint8_t b = 0; b < 3; b++) {
      EXPECT_NEAR(double(SinkPixel(b, x, 0)), double(Rounded(model[b], 255)), 1) << x << " band " << int(b);
      ycc.Set(b, x, 0, SinkPixel(b, x, 0));
    }
  }
  EXPECT_EQ(SinkPixel(0, 0, 0), 255u);
  EXPECT_EQ(SinkPixel(1, 0, 0), 128u);
  EXPECT_EQ(SinkPixel(1, 1, 0), 128u);
  ASSERT_EQ(Convert(ycc, ElementConvertToRGB, 6, YCbCrParams(256, bias, true)), 0);
  for (uint32_t x = 0; x < 7; x++)
    for (uint8_t b = 0; b < 3; b++) EXPECT_NEAR(double(SinkPixel(b, x, 0)), Colours[x][b], 2) << x << int(b);
}

TEST_P(ConvertRGBTest, YCCOfBytesScalesAndOffsetsTheColourDifferences) {
  TestImage image = TestImage::Of(3, BandClassByte, 7, 1, 256);
  for (uint32_t x = 0; x < 7; x++)
    for (uint8_t b = 0; b < 3; b++) image.Set(b, x, 0, uint32_t(Colours[x][b]));
  float s = 1.402f;
  ASSERT_EQ(Convert(image, ElementConvertFromRGB, 8, YCCParams(256, s, false)), 0);
  for (uint32_t x = 0; x < 7; x++) {
    const RGB &c = Colours[x];
    double lr = Luma[0], lg = Luma[1], lb = Luma[2];
    RGB model = {(lr * c[0] + lg * c[1] + lb * c[2]) / s,
                 (-lr * c[0] - lg * c[1] + (1 - lb) * c[2]) / (1.6327 * s) + 255 * 0.612,
                 ((1 - lr) * c[0] - lg * c[1] - lb * c[2]) / (1.3409 * s) + 255 * 0.5373};
    for (uint8_t b = 0; b < 3; b++)
      EXPECT_NEAR(double(SinkPixel(b, x, 0)), double(Rounded(model[b], 255)), 1) << x << " band " << int(b);
  }
  // A scale below a thousandth is refused at validation.
  EXPECT_EQ(Convert(image, ElementConvertFromRGB, 8, YCCParams(256, 0.0005f, false)), FloErrorTechnique);
}

// sRGB's matrix to XYZ.
constexpr double SRGB[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};

TEST_P(ConvertRGBTest, CIELabOfFloatsAndBack) {
  TestImage image = TestImage::Of(3, BandClassUnconstrained, 3, 1, 0);
  const float rgb[3][3] = {{1, 1, 1}, {0.5f, 0.25f, 0.125f}, {0.9f, 0.1f, 0.3f}};
  for (uint32_t x = 0; x < 3; x++)
    for (uint8_t b = 0; b < 3; b++) image.SetFloat(b, x, 0, rgb[x][b]);
  ASSERT_EQ(Convert(image, ElementConvertFromRGB, 2, CIEParams(SRGB, 0, 0, false)), 0);
  EXPECT_NEAR(SinkFloat(0, 0, 0), 100, 1e-3);
  EXPECT_NEAR(SinkFloat(1, 0, 0), 0, 1e-3);
  EXPECT_NEAR(SinkFloat(2, 0, 0), 0, 1e-3);
  TestImage lab = TestImage::Of(3, BandClassUnconstrained, 3, 1, 0);
  for (uint32_t x = 0; x < 3; x++)
    for (uint8_t b = 0; b < 3; b++) lab.SetFloat(b, x, 0, SinkFloat(b, x, 0));
  // Back with the inverse of sRGB's matrix: the colours come back.
  const double inverse[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570};
  ASSERT_EQ(Convert(lab, ElementConvertToRGB, 2, CIEParams(inverse, 0, 1, true)), 0);
  for (uint32_t x = 0; x < 3; x++)
    for (uint8_t b = 0; b < 3; b++) EXPECT_NEAR(SinkFloat(b, x, 0), rgb[x][b], 2e-3) << x << int(b);
}

TEST_P(ConvertRGBTest, GamutClipAndWhitePoints) {
  TestImage lab = TestImage::Of(3, BandClassUnconstrained, 2, 1, 0);
  const float values[2][3] = {{100, 80, -90}, {5, -60, 70}};
  for (uint32_t x = 0; x < 2; x++)
    for (uint8_t b = 0; b < 3; b++) lab.SetFloat(b, x, 0, values[x][b]);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_EQ(Convert(lab, ElementConvertToRGB, 2, CIEParams(identity, 0, 2, true)), 0);
  for (uint32_t x = 0; x < 2; x++)
    for (uint8_t b = 0; b < 3; b++) {
      EXPECT_GE(SinkFloat(b, x, 0), 0.0f);
      EXPECT_LE(SinkFloat(b, x, 0), 1.0f);
    }
  ASSERT_EQ(Convert(lab, ElementConvertToRGB, 2, CIEParams(identity, 0, 1, true)), 0);
  double fy = (100 + 16) / 116.0, fx = fy + 80 * 0.002;
  EXPECT_NEAR(SinkFloat(0, 0, 0), fx * fx * fx, 1e-4);  // unclipped, above 1
  // CIEXYZ from RGB with a CIELAB-SHIFT white point divides the rows.
  const double white[3] = {2, 4, 0.5};
  TestImage rgb = TestImage::Of(3, BandClassUnconstrained, 1, 1, 0);
  for (uint8_t b = 0; b < 3; b++) rgb.SetFloat(b, 0, 0, 1);
  ASSERT_EQ(Convert(rgb, ElementConvertFromRGB, 4, CIEParams(identity, 2, 0, false, white)), 0);
  EXPECT_FLOAT_EQ(SinkFloat(0, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(SinkFloat(1, 0, 0), 0.25f);
  EXPECT_FLOAT_EQ(SinkFloat(2, 0, 0), 2.0f);
}

// NaN and infinite pixels through the cube root, a matrix of huge values
// on constrained data and mixed classes: the run ends and what is stored
// lies within the levels.
TEST_P(ConvertRGBTest, HostileValuesEndWithResultsWithinTheLevels) {
  TestImage image = TestImage::Of(3, BandClassUnconstrained, 4, 2, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float hostile[4] = {nan, inf, -inf, 3e38f};
  for (uint32_t x = 0; x < 4; x++)
    for (uint8_t b = 0; b < 3; b++) image.SetFloat(b, x, 1, hostile[(x + b) % 4]);
  ASSERT_EQ(Convert(image, ElementConvertFromRGB, 2, CIEParams(SRGB, 0, 0, false)), 0);
  EXPECT_EQ(SinkLines[0].size(), 2u);
  const double huge[9] = {3e38, -3e38, 3e38, 1e30, 1e30, 1e30, -1e-30, 3e38, 0};
  TestImage bytes = TestImage::Of(3, BandClassByte, 4, 1, 256);
  for (uint32_t x = 0; x < 4; x++)
    for (uint8_t b = 0; b < 3; b++) bytes.Set(b, x, 0, 60 * x + b);
  const double bias[3] = {3e38, -3e38, 0};
  ASSERT_EQ(Convert(bytes, ElementConvertFromRGB, 6, YCbCrParams(16, bias, false)), 0);
  for (uint32_t x = 0; x < 4; x++)
    for (uint8_t b = 0; b < 3; b++) EXPECT_LE(SinkPixel(b, x, 0), 15u);
  ASSERT_EQ(Convert(bytes, ElementConvertFromRGB, 2, CIEParams(huge, 0, 0, false)), 0);
}

// A pair band among byte bands, and a bit band: each input counts from 0
// to its maximum, in 16-bit fixed point (12 fraction bits) as the model
// computes it.
TEST_P(ConvertRGBTest, MixedClassesAreNormalisedByTheirLevels) {
  TestImage image = TestImage::Of(3, BandClassByte, 2, 1, 256);
  image.formats[1] = TestImage::Of(1, BandClassPair, 2, 1, 65536).formats[0];
  image.formats[1].band = 1;
  image.data[1].assign(image.formats[1].pitch / 8, 0);
  image.formats[2] = TestImage::Of(1, BandClassBit, 2, 1, 2).formats[0];
  image.formats[2].band = 2;
  image.data[2].assign(image.formats[2].pitch / 8, 0);
  image.Set(0, 1, 0, 255), image.Set(1, 1, 0, 65535), image.Set(2, 1, 0, 1);
  const double bias[3] = {0, 0, 0};
  ASSERT_EQ(Convert(image, ElementConvertFromRGB, 6, YCbCrParams(256, bias, false)), 0);
  const double in[3] = {255, 65535, 1}, levels[3] = {256, 65536, 2};
  const double lr = float(Luma[0]), lg = float(Luma[1]), lb = float(Luma[2]);
  const double rows[3][3] = {{lr, lg, lb},
                             {-0.5 * lr / (1 - lb), -0.5 * lg / (1 - lb), 0.5},
                             {0.5, -0.5 * lg / (1 - lr), -0.5 * lb / (1 - lr)}};
  for (int r = 0; r < 3; r++) {
    int64_t acc = 1 << 11;
    for (int k = 0; k < 3; k++) acc += int64_t(std::trunc(rows[r][k] * 255 / (levels[k] - 1) * 4096)) * int64_t(in[k]);
    EXPECT_EQ(SinkPixel(uint8_t(r), 1, 0), uint32_t(std::clamp<int64_t>(acc >> 12, 0, 255))) << r;
    EXPECT_EQ(SinkPixel(uint8_t(r), 0, 0), 0u);
  }
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_EQ(Convert(image, ElementConvertFromRGB, 4, CIEParams(identity, 0, 0, false)), 0);
  for (uint8_t b = 0; b < 3; b++) EXPECT_FLOAT_EQ(SinkFloat(b, 1, 0), 1.0f) << int(b);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ConvertRGBTest, ::testing::Bool());

}  // namespace
}  // namespace xie_mixing
