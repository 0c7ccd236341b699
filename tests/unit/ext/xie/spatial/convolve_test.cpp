// Convolve against a direct model of the weighted neighbourhood sum with a
// constant edge: kernels of several sizes over byte, pair and unconstrained
// bands, the edge contributions of the rows and columns outside the image,
// bands outside the mask, hostile constants and weights, the definition's
// refusals, and a large kernel that goes on from the work queue.
#include "ext/xie/spatial/spatial_fixture.h"

namespace xie_test {
namespace {

class ConvolveTest : public SpatialTest {
 protected:
  std::vector<uint8_t> Convolve(const std::vector<float> &kernel, uint8_t k, float q[3], uint8_t mask = 7,
                                uint16_t technique = 2, int words = 3, uint16_t domain = 0, int32_t dx = 0,
                                int32_t dy = 0) {
    ElementBytes e = Element(ElementConvolve);
    e.C16(1).C16(0).C32(uint32_t(dx)).C32(uint32_t(dy)).C16(domain).C8(mask).C8(k).C16(technique);
    e.C16(uint16_t(words));
    for (float w : kernel) e.F(w);
    for (int i = 0; i < words; i++) e.F(q[i % 3]);
    return e.Done();
  }
};

// The sum over the window, rows and columns outside the image at the
// constant q (the rows through the constant truncated to a level, the
// columns at q itself), limited and truncated; unconstrained bands neither.
Plane Model(const Plane &in, const std::vector<float> &w, int k, float q) {
  Plane out = in;
  int n = k / 2;
  bool constrained = in.dataClass != BandClassUnconstrained;
  double rowConstant = constrained ? std::trunc(std::clamp<double>(q, 0, in.levels - 1)) : q;
  for (int y = 0; y < int(in.height); y++)
    for (int x = 0; x < int(in.width); x++) {
      double sum = 0;
      for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
          int sy = y + i - n, sx = x + j - n;
          double v;
          if (sx < 0 || sx >= int(in.width))
            v = q;
          else if (sy < 0 || sy >= int(in.height))
            v = rowConstant;
          else
            v = constrained ? in.At(uint32_t(sx), uint32_t(sy)) : in.FloatAt(uint32_t(sx), uint32_t(sy));
          sum += double(w[size_t(i * k + j)]) * v;
        }
      uint32_t &o = out.pixels[size_t(y) * in.width + size_t(x)];
      if (!constrained) {
        float f = float(sum);
        std::memcpy(&o, &f, 4);
      } else {
        o = uint32_t(std::trunc(std::clamp<double>(sum, 0, in.levels - 1)));
      }
    }
  return out;
}

void ExpectNear(const Plane &got, const Plane &want, double slack = 0) {
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.pixels.size(), want.pixels.size());
  for (size_t i = 0; i < got.pixels.size(); i++) {
    if (want.dataClass == BandClassUnconstrained) {
      float a, b;
      std::memcpy(&a, &got.pixels[i], 4);
      std::memcpy(&b, &want.pixels[i], 4);
      ASSERT_NEAR(a, b, 1e-3 * (1 + std::fabs(b))) << "pixel " << i;
    } else {
      ASSERT_LE(std::fabs(double(got.pixels[i]) - double(want.pixels[i])), slack) << "pixel " << i;
    }
  }
}

TEST_P(ConvolveTest, OnesKernelSumsCornersEdgesAndInteriorWithTheConstant) {
  struct Case {
    float q;
    uint32_t corner, edge, interior;  // on an image of ones
  } cases[] = {{0, 4, 6, 9}, {10, 54, 36, 9}, {2.7f, 16, 12, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.q);
    Plane in = MakePlane(5, 4, 256);
    std::fill(in.pixels.begin(), in.pixels.end(), 1);
    SourceImage = {in};
    float q[3] = {c.q, c.q, c.q};
    ASSERT_TRUE(Run(Convolve(std::vector<float>(9, 1.0f), 3, q)).empty());
    ASSERT_EQ(SinkImage.size(), 1u);
    const Plane &out = SinkImage[0];
    ASSERT_EQ(out.height, 4u);
    EXPECT_EQ(out.At(0, 0), c.corner);
    EXPECT_EQ(out.At(2, 0), c.edge);
    EXPECT_EQ(out.At(2, 2), c.interior);
  }
}

// The model over kernel sizes, classes and constants, including a 5x5
// kernel with weight only in one outer column and images narrower than
// the kernel.
TEST_P(ConvolveTest, EqualsTheModelOverSizesClassesAndConstants) {
  struct Case {
    uint32_t width, height, levels;
    int k;
    float q;
    int kernelKind;  // 0 pattern, 1 left column, 2 right column
  } cases[] = {{17, 9, 256, 3, 0, 0},   {17, 9, 256, 5, 10, 1}, {17, 9, 256, 5, 10, 2},  {3, 2, 256, 7, 3, 0},
               {9, 40, 4096, 3, 99, 0}, {1, 1, 256, 3, 5, 0},   {300, 3, 200, 3, 500, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " k" << c.k << " q" << c.q);
    std::vector<float> kernel(size_t(c.k * c.k), 0.0f);
    for (int i = 0; i < c.k * c.k; i++) {
      int column = i % c.k;
      kernel[size_t(i)] = c.kernelKind == 0   ? float((i * 7) % 5 - 1) * 0.25f
                          : c.kernelKind == 1 ? (column == 0 ? 0.5f : 0.0f)
                                              : (column == c.k - 1 ? 0.5f : 0.0f);
    }
    SourceImage = {PatternPlane(c.width, c.height, c.levels, c.width)};
    float q[3] = {c.q, c.q, c.q};
    ASSERT_TRUE(Run(Convolve(kernel, uint8_t(c.k), q)).empty());
    ExpectNear(SinkImage[0], Model(SourceImage[0], kernel, c.k, c.q), 1);
  }
}

TEST_P(ConvolveTest, UnconstrainedSumsStayNegativeAndUnlimited) {
  Plane in = MakePlane(6, 5, 0, BandClassUnconstrained);
  for (size_t i = 0; i < in.pixels.size(); i++) {
    float f = float(i) * 100.0f;
    std::memcpy(&in.pixels[i], &f, 4);
  }
  SourceImage = {in};
  std::vector<float> kernel = {0, -1, 0, -1, 2, -1, 0, -1, 0};
  float q[3] = {-3, -3, -3};
  ASSERT_TRUE(Run(Convolve(kernel, 3, q)).empty());
  ExpectNear(SinkImage[0], Model(in, kernel, 3, -3));
  EXPECT_LT(SinkImage[0].FloatAt(0, 0), 0.0f);
}

TEST_P(ConvolveTest, BandsOutsideTheMaskPassUnchanged) {
  SourceImage = {PatternPlane(8, 6, 256, 1), PatternPlane(8, 6, 256, 2), PatternPlane(8, 6, 256, 3)};
  std::vector<float> kernel(9, 1.0f / 9);
  float q[3] = {0, 0, 0};
  ASSERT_TRUE(Run(Convolve(kernel, 3, q, 0x5)).empty());
  ASSERT_EQ(SinkImage.size(), 3u);
  EXPECT_EQ(SinkImage[1].pixels, SourceImage[1].pixels);
  ExpectNear(SinkImage[0], Model(SourceImage[0], kernel, 3, 0), 1);
  ExpectNear(SinkImage[2], Model(SourceImage[2], kernel, 3, 0), 1);
}

// Pixels outside a control plane (placed by its offset) are copied; the
// others are convolved.
TEST_P(ConvolveTest, ADomainLimitsTheConvolvedPixels) {
  SourceImage = {PatternPlane(12, 9, 256, 5)};
  Plane plane = MakePlane(6, 5, 2);
  for (uint32_t i = 0; i < plane.pixels.size(); i++) plane.pixels[i] = (i / 2) % 2;
  DomainImage = {plane};
  std::vector<float> kernel(9, 1.0f / 9);
  float q[3] = {4, 4, 4};
  ASSERT_EQ(RunList({Source(), DomainSource(), Convolve(kernel, 3, q, 7, 2, 3, 2, 3, 2), Sink(3)}), std::vector<int>{});
  Plane all = Model(SourceImage[0], kernel, 3, 4);
  for (uint32_t y = 0; y < 9; y++)
    for (uint32_t x = 0; x < 12; x++) {
      int64_t px = int64_t(x) - 3, py = int64_t(y) - 2;
      bool inside = px >= 0 && px < 6 && py >= 0 && py < 5 && plane.At(uint32_t(px), uint32_t(py));
      ASSERT_EQ(SinkImage[0].At(x, y), inside ? all.At(x, y) : SourceImage[0].At(x, y)) << x << "," << y;
    }
}

// Constants and weights at the ends of the float range: limited, never a
// wrapped or undefined conversion.
TEST_P(ConvolveTest, HostileConstantsAndWeightsAreLimited) {
  struct Case {
    float weight, q;
  } cases[] = {{3e38f, 0}, {-3e38f, 0}, {1, 3e38f}, {1, -3e38f}, {1e-30f, 1e30f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.weight);
    SourceImage = {PatternPlane(7, 5, 256)};
    std::vector<float> kernel(9, c.weight);
    float q[3] = {c.q, c.q, c.q};
    ASSERT_TRUE(Run(Convolve(kernel, 3, q)).empty());
    for (uint32_t v : SinkImage[0].pixels) ASSERT_LE(v, 255u);
  }
}

TEST_P(ConvolveTest, AnEvenSizeOrAKernelPastTheElementIsRefused) {
  SourceImage = {PatternPlane(4, 4, 256)};
  float q[3] = {0, 0, 0};
  EXPECT_EQ(Run(Convolve(std::vector<float>(16, 1), 4, q)), std::vector<int>{FloErrorValue});
  EXPECT_EQ(Run(Convolve({}, 0, q, 7, 2, 0)), std::vector<int>{FloErrorValue});
  std::vector<uint8_t> shortened = Convolve(std::vector<float>(9, 1), 3, q, 7, 2, 0);
  shortened.resize(shortened.size() - 8);
  uint16_t words = uint16_t(shortened.size() / 4);
  if (Swapped()) words = Swap16(words);
  std::memcpy(shortened.data() + 2, &words, 2);
  EXPECT_EQ(Run(shortened), std::vector<int>{FloErrorLength});
  // Technique 0 without words: CONSTANT with the constants 0.
  ASSERT_TRUE(Run(Convolve(std::vector<float>(9, 1), 3, q, 7, 0, 0)).empty());
  EXPECT_EQ(SinkImage[0].At(0, 0), std::min<uint32_t>(255, SourceImage[0].At(0, 0) + SourceImage[0].At(1, 0) +
                                                               SourceImage[0].At(0, 1) + SourceImage[0].At(1, 1)));
}

// A large kernel over a large image spends more than the scheduler's
// budget: the request returns with the run going on from the work queue,
// and the run finishes with the model's result.
TEST_P(ConvolveTest, ALargeKernelGoesOnFromTheWorkQueue) {
  Xie.runBudget = 16;
  SourceImage = {PatternPlane(200, 60, 256)};
  std::vector<float> kernel(size_t(31 * 31), 1.0f / (31 * 31));
  float q[3] = {0, 0, 0};
  ASSERT_TRUE(Run(Convolve(kernel, 31, q)).empty());
  Photoflo *flo = ImmediateFlo(space, client(0).Id(100));
  ASSERT_NE(flo, nullptr) << "the run finished inside one pass";
  EXPECT_TRUE(XieRunIsContinuing(flo));
  EXPECT_GT(Continue(), 1);
  EXPECT_EQ(ImmediateFlo(space, client(0).Id(100)), nullptr);
  ExpectNear(SinkImage[0], Model(SourceImage[0], kernel, 31, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ConvolveTest, testing::Bool());

}  // namespace
}  // namespace xie_test
