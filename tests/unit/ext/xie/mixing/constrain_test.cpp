// Constrain and Unconstrain through real photoflos: HARD-CLIP and
// CLIP-SCALE against a model of their mapping for every pair of classes
// the tables name, hostile floats (NaN, infinities, bounds past what the
// input holds, bounds that become one single float) that must give values
// within the levels, the validation errors of the element, and the float
// conversion back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ext/xie/mixing/mixing_fixture.h"

namespace xie_mixing {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

struct ClipScale {
  float inLow, inHigh;
  uint32_t outLow, outHigh;
};

class ConstrainTest : public MixingTest {
 protected:
  // Constrain of phototag `source` to `levels` (every band) by HARD-CLIP
  // (no clip) or CLIP-SCALE; `words` overrides the parameter word count.
  void AddConstrain(Wire &list, uint16_t source, uint32_t levels, const ClipScale *clip, int words = -1) {
    Wire f = Fields();
    f.Card16(source).Card16(0).Card32(levels).Card32(levels).Card32(levels);
    uint16_t count = clip ? 12 : 0;
    f.Card16(clip ? 2 : 4).Card16(words >= 0 ? unsigned(words) : count);
    if (clip && words != 0) {
      for (int b = 0; b < 3; b++) f.Card32(FloatBits(clip->inLow));
      for (int b = 0; b < 3; b++) f.Card32(FloatBits(clip->inHigh));
      for (int b = 0; b < 3; b++) f.Card32(clip->outLow);
      for (int b = 0; b < 3; b++) f.Card32(clip->outHigh);
    }
    Add(list, ElementConstrain, f);
  }

  // One line of pixels through Constrain; the output line's values.
  std::vector<uint32_t> Run(TestImage image, const std::vector<uint32_t> &pixels, uint32_t levels,
                            const ClipScale *clip) {
    for (uint32_t x = 0; x < pixels.size(); x++) image.Set(0, x, 0, pixels[x]);
    Images.clear();
    Wire list;
    AddSource(list, AddImage(image));
    AddConstrain(list, 1, levels, clip);
    AddSink(list, 2);
    std::vector<uint32_t> out;
    EXPECT_EQ(Execute(list, 3), 0);
    if (SinkLines[0].empty()) return out;
    for (uint32_t x = 0; x < pixels.size(); x++) out.push_back(SinkPixel(0, x, 0));
    return out;
  }
  std::vector<uint32_t> RunFloats(const std::vector<float> &values, uint32_t levels, const ClipScale *clip) {
    std::vector<uint32_t> bits;
    for (float v : values) bits.push_back(FloatBits(v));
    return Run(TestImage::Of(1, BandClassUnconstrained, uint32_t(values.size()), 1, 0), bits, levels, clip);
  }
};

using Pixels = std::vector<uint32_t>;

TEST_P(ConstrainTest, HardClipLimitsEveryClassToTheLevels) {
  EXPECT_EQ(Run(TestImage::Of(1, BandClassByte, 4, 1, 256), {0, 7, 15, 200}, 16, nullptr), (Pixels{0, 7, 15, 15}));
  EXPECT_EQ(Run(TestImage::Of(1, BandClassByte, 3, 1, 16), {0, 9, 15}, 256, nullptr), (Pixels{0, 9, 15}));
  EXPECT_EQ(Run(TestImage::Of(1, BandClassPair, 3, 1, 65536), {3, 300, 65535}, 256, nullptr), (Pixels{3, 255, 255}));
  EXPECT_EQ(Run(TestImage::Of(1, BandClassByte, 3, 1, 256), {0, 1, 200}, 2, nullptr), (Pixels{0, 1, 1}));
  EXPECT_EQ(Run(TestImage::Of(1, BandClassBit, 3, 1, 2), {1, 0, 1}, 256, nullptr), (Pixels{1, 0, 1}));
  EXPECT_EQ(Run(TestImage::Of(1, BandClassQuad, 2, 1, 0), {0xFFFFFFFF, 5}, 1u << 24, nullptr),
            (Pixels{(1u << 24) - 1, 5}));
}

// NaN gives 0 and the maximum is compared in double, so that nothing past
// the levels or a quad's range reaches an integer conversion.
TEST_P(ConstrainTest, HardClipOfHostileFloats) {
  EXPECT_EQ(RunFloats({-3.5f, 2.7f, 300, NaN, Inf, -Inf, 1e38f}, 256, nullptr), (Pixels{0, 2, 255, 0, 255, 0, 255}));
  EXPECT_EQ(RunFloats({0.99f, 1.0f, NaN, Inf}, 2, nullptr), (Pixels{0, 1, 0, 1}));
  EXPECT_EQ(RunFloats({4294967296.0f, 16777215.5f, NaN}, 1u << 24, nullptr),
            (Pixels{(1u << 24) - 1, (1u << 24) - 1, 0}));
  EXPECT_EQ(RunFloats({65535.9f, 1e20f}, 65536, nullptr), (Pixels{65535, 65535}));
}

// The model: linear between the bounds, rounded on integers (fixed
// point), truncated from floats.
TEST_P(ConstrainTest, ClipScaleMapsTheInputRange) {
  ClipScale up{0, 255, 0, 15}, down{0, 255, 15, 0}, reversed{200, 100, 3, 9}, unit{0, 1, 0, 255}, bits{0, 255, 0, 1};
  TestImage bytes = TestImage::Of(1, BandClassByte, 5, 1, 256);
  EXPECT_EQ(Run(bytes, {0, 255, 128, 64, 17}, 16, &up), (Pixels{0, 15, 8, 4, 1}));
  EXPECT_EQ(Run(bytes, {0, 255, 128}, 16, &down), (Pixels{15, 0, 7}));
  EXPECT_EQ(Run(bytes, {250, 50, 200, 100, 150}, 16, &reversed), (Pixels{3, 9, 3, 9, 6}));
  EXPECT_EQ(RunFloats({0.999f, 0, 1, 0.5f, NaN, -Inf, Inf}, 256, &unit), (Pixels{254, 0, 255, 127, 0, 0, 255}));
  EXPECT_EQ(Run(bytes, {127, 128, 0, 255}, 2, &bits), (Pixels{0, 1, 0, 1}));
  TestImage pairs = TestImage::Of(1, BandClassPair, 3, 1, 65536);
  ClipScale wide{0, 65535, 0, 65535};
  EXPECT_EQ(Run(pairs, {0, 65535, 30000}, 65536, &wide), (Pixels{0, 65535, 30000}));
}

TEST_P(ConstrainTest, ClipScaleOfBits) {
  TestImage bits = TestImage::Of(1, BandClassBit, 3, 1, 2);
  ClipScale invert{0, 1, 1, 0}, set{0, 1, 1, 1}, toBytes{0, 1, 10, 200};
  EXPECT_EQ(Run(bits, {1, 0, 1}, 2, &invert), (Pixels{0, 1, 0}));
  EXPECT_EQ(Run(bits, {1, 0, 1}, 2, &set), (Pixels{1, 1, 1}));
  EXPECT_EQ(Run(bits, {1, 0, 1}, 256, &toBytes), (Pixels{200, 10, 200}));
}

// Bounds past what the input holds are limited first; bounds that become
// one single float give a flat line; every output stays within the levels.
TEST_P(ConstrainTest, ClipScaleOfHostileBoundsStaysWithinTheLevels) {
  TestImage bytes = TestImage::Of(1, BandClassByte, 4, 1, 256);
  ClipScale huge{-1e30f, 1e30f, 0, 255}, beyond{300, 400, 0, 15}, tight{3e38f, 3.4e38f, 0, 255};
  for (uint32_t v : Run(bytes, {0, 1, 128, 255}, 256, &huge)) EXPECT_LE(v, 255u);
  EXPECT_EQ(Run(bytes, {0, 100, 255, 7}, 16, &beyond), (Pixels{0, 0, 0, 0}));
  for (uint32_t v : RunFloats({3.1e38f, 3.3e38f, Inf, NaN, 0}, 256, &tight)) EXPECT_LE(v, 255u);
  TestImage quads = TestImage::Of(1, BandClassQuad, 3, 1, 0);
  ClipScale quadRange{0, 4294967295.0f, 0, (1u << 24) - 1};
  for (uint32_t v : Run(quads, {0, 0xFFFFFFFF, 0x80000000}, 1u << 24, &quadRange)) EXPECT_LT(v, 1u << 24);
}

TEST_P(ConstrainTest, ValidationRefusesWhatNoKernelServes) {
  TestImage three = TestImage::Of(3, BandClassByte, 2, 1, 256), one = TestImage::Of(1, BandClassByte, 2, 1, 256);
  {
    Wire list;
    AddSource(list, AddImage(three));
    AddConstrain(list, 1, 65537, nullptr);
    AddSink(list, 2);
    EXPECT_EQ(Execute(list, 3), FloErrorValue);
    EXPECT_EQ(LastFloError().specific32, 65537u);
  }
  ClipScale flat{5, 5, 0, 1}, past{0, 255, 0, 16};
  for (const ClipScale *clip : {&flat, &past}) {
    Wire list;
    AddSource(list, AddImage(one));
    AddConstrain(list, 1, 16, clip);
    AddSink(list, 2);
    EXPECT_EQ(Execute(list, 3), FloErrorTechnique);
    SeenError e = LastFloError();
    EXPECT_EQ(e.specificByte4, TechniqueConstrain);
    EXPECT_EQ(e.specificA, 2);
    EXPECT_EQ(e.specificB, 12);
  }
  Wire list;  // CLIP-SCALE named without its parameters
  AddSource(list, AddImage(one));
  AddConstrain(list, 1, 16, &flat, 0);
  AddSink(list, 2);
  EXPECT_EQ(Execute(list, 3), FloErrorTechnique);
  EXPECT_EQ(LastFloError().specificB, 0);
}

TEST_P(ConstrainTest, UnconstrainGivesFloats) {
  struct Case {
    uint8_t dataClass;
    uint32_t levels;
    Pixels in;
    std::vector<float> out;
  } cases[] = {
      {BandClassPair, 65536, {65535, 0, 7}, {65535.0f, 0, 7}},
      {BandClassBit, 2, {1, 0, 1}, {1, 0, 1}},
      {BandClassByte, 256, {255, 128, 1}, {255, 128, 1}},
      {BandClassQuad, 0, {0xFFFFFFFF, 1, 0}, {4294967296.0f, 1, 0}},
  };
  for (const Case &c : cases) {
    TestImage image = TestImage::Of(1, c.dataClass, 3, 1, c.levels);
    for (uint32_t x = 0; x < 3; x++) image.Set(0, x, 0, c.in[x]);
    Images.clear();
    Wire list;
    AddSource(list, AddImage(image));
    Add(list, ElementUnconstrain, Fields().Card16(1).Card16(0));
    AddSink(list, 2);
    ASSERT_EQ(Execute(list, 3), 0);
    EXPECT_EQ(SinkFormats[0].dataClass, BandClassUnconstrained);
    for (uint32_t x = 0; x < 3; x++) EXPECT_EQ(SinkFloat(0, x, 0), c.out[x]) << int(c.dataClass) << " " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ConstrainTest, ::testing::Bool());

}  // namespace
}  // namespace xie_mixing
