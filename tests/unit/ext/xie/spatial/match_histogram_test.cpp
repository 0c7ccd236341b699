// MatchHistogram against a model of the mapping walk for FLAT, GAUSSIAN and
// HYPERBOLIC shapes over several level counts; the small cases worked by
// hand, hostile shape constants that must end with levels inside the
// source's range, and the validation's refusals.
#include "ext/xie/spatial/spatial_fixture.h"

namespace xie_test {
namespace {

// Checks histogram matching by rebuilding the level table on the test's side. Match encodes the
// element and Run sends it through the server, while Mapping counts a plane's pixels, sums Density
// into a cumulative curve and walks along it to find one output level per input level. A test then
// looks up each source pixel in that table and expects the sink to hold the result. Mapping must
// see the same pixels the server counted, so a plane is altered before Run, and with a control
// plane only the selected pixels are passed in.
enum Shape : uint16_t { Flat = 2, GaussianShape = 4, Hyperbolic = 6 };

class MatchHistogramTest : public SpatialTest {
 protected:
  // The last header field counts parameter words: none for Flat, two floats for GaussianShape, and
  // for Hyperbolic a padded flag word and a float. The domain is the position of the element that
  // delivers the control plane, 0 meaning none.
  std::vector<uint8_t> Match(uint16_t shape, float p0 = 0, float p1 = 0, bool factor = false, uint16_t domain = 0) {
    ElementBytes e = Element(ElementMatchHistogram);
    e.C16(1).C16(0).C32(0).C32(0).C16(domain).C16(0).C16(shape).C16(shape == Flat ? 0 : 2);
    if (shape == GaussianShape) e.F(p0).F(p1);
    if (shape == Hyperbolic) e.C8(factor).C8(0).C16(0).F(p0);
    return e.Done();
  }
};

// Values are relative, since Mapping divides by their total; the Gaussian can therefore leave out
// its 1 / p1 factor. Results that are not finite count as 0.
double Density(uint16_t shape, uint32_t i, uint32_t levels, double p0, double p1, bool factor) {
  double v = 0;
  if (shape == Flat) v = 1.0 / levels;
  if (shape == GaussianShape) v = std::exp(-(i - p0) * (i - p0) / (2 * p1 * p1)) / std::sqrt(2 * M_PI);
  if (shape == Hyperbolic) {
    // With p0 = -2 the divisor is 0 at level 2 and changes sign there, so the running sum built
    // from these values rises and falls. The factor flag counts j from the top level down.
    double j = factor ? double(levels - 1 - i) : double(i), divisor = (p0 + j) * std::log(1 + 1 / p0);
    v = divisor != 0 ? 1 / divisor : 0;
  }
  return std::isfinite(v) ? v : 0;
}

std::vector<uint32_t> Mapping(const Plane &in, uint16_t shape, double p0, double p1, bool factor) {
  uint32_t levels = in.levels;
  std::vector<uint64_t> hist(levels, 0);
  for (uint32_t v : in.pixels) hist[v]++;
  double sum = 0;
  for (uint32_t i = 0; i < levels; i++) sum += Density(shape, i, levels, p0, p1, factor);
  // A total of 0, as when each density underflows, leaves the curve unscaled and avoids dividing
  // by zero.
  double s = sum != 0 ? 1 / sum : 1, acc = 0;
  std::vector<float> cdf(levels);
  // Summed in double and narrowed only when stored. The walk tests for a distance of exactly 0, so
  // this narrowing and the one of target decide which level is taken.
  for (uint32_t i = 0; i < levels; i++) cdf[i] = float((acc += Density(shape, i, levels, p0, p1, factor)) * s);
  double r = in.pixels.empty() ? 1 : 1.0 / double(in.pixels.size());
  std::vector<uint32_t> map(levels);
  uint64_t count = 0;
  // Kept from one level to the next, so each search starts at the previous result and does not go
  // back to the beginning.
  int64_t m = 0;
  for (uint32_t l = 0; l < levels; l++) {
    count += hist[l];
    float target = float(double(count) * r), best = 99;
    int64_t to = -1;
    // Each turn either advances m or sets to, so the walk ends for any curve, NaN included, which
    // falls through to the last branch. Equal distances advance too, so a tie goes to the higher
    // level.
    while (to < 0) {
      if (m >= int64_t(levels)) {
        to = levels - 1;
        break;
      }
      float d = std::fabs(target - cdf[size_t(m)]);
      if (d == 0) {
        to = m;
      } else if (d < best) {
        best = d, m++;
      } else if (d == best) {
        m++;
      } else {
        // The distance has grown, so the level before was the nearest. The limit covers m = 0,
        // where there is none before.
        to = std::max<int64_t>(m - 1, 0);
      }
    }
    map[l] = uint32_t(to);
    m = to;
  }
  return map;
}

TEST_P(MatchHistogramTest, FlatOnFourLevelsWorkedByHand) {
  Plane each = MakePlane(4, 1, 4);
  each.pixels = {0, 1, 2, 3};
  SourceImage = {each};
  ASSERT_TRUE(Run(Match(Flat)).empty());
  EXPECT_EQ(SinkImage[0].pixels, (std::vector<uint32_t>{0, 1, 2, 3}));
  Plane twos = MakePlane(4, 2, 4);
  std::fill(twos.pixels.begin(), twos.pixels.end(), 2);
  SourceImage = {twos};
  ASSERT_TRUE(Run(Match(Flat)).empty());
  // The curve is 0.25, 0.5, 0.75, 1. Levels 0 and 1 have a target of 0 and stay at level 0, the
  // nearest; level 2 raises the target to 1, which is met exactly at level 3.
  EXPECT_EQ(Mapping(twos, Flat, 0, 0, false), (std::vector<uint32_t>{0, 0, 3, 3}));
  for (uint32_t v : SinkImage[0].pixels) EXPECT_EQ(v, 3u);
}

TEST_P(MatchHistogramTest, EqualsTheModelForEveryShape) {
  struct Case {
    uint16_t shape;
    float p0, p1;
    bool factor;
    uint32_t levels;
  } cases[] = {{Flat, 0, 0, false, 256},
               {Flat, 0, 0, false, 13},
               {GaussianShape, 100, 30, false, 256},
               {GaussianShape, 2, 0.5f, false, 8},
               {Hyperbolic, 0.5f, 0, false, 256},
               {Hyperbolic, 0.5f, 0, true, 256},
               {Hyperbolic, -2, 0, false, 16},
               {Hyperbolic, -7.5f, 0, true, 4096},
               {Flat, 0, 0, false, 65536}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape << " " << c.p0 << " levels " << c.levels);
    // The 851 pixels leave most levels of the largest case empty, so long stretches of the table
    // share one target.
    SourceImage = {PatternPlane(37, 23, c.levels, c.levels)};
    for (uint32_t &v : SourceImage[0].pixels) v = v % (c.levels / 2 + 1);  // leave the top levels empty
    ASSERT_TRUE(Run(Match(c.shape, c.p0, c.p1, c.factor)).empty());
    std::vector<uint32_t> map = Mapping(SourceImage[0], c.shape, c.p0, c.p1, c.factor);
    ASSERT_EQ(SinkImage[0].height, 23u);
    for (size_t i = 0; i < SinkImage[0].pixels.size(); i++) {
      ASSERT_EQ(SinkImage[0].pixels[i], map[SourceImage[0].pixels[i]]) << "pixel " << i;
      ASSERT_LT(SinkImage[0].pixels[i], c.levels);
    }
  }
}

// Only the pixels inside a control plane are counted and mapped; the
// others pass unchanged.
TEST_P(MatchHistogramTest, ADomainLimitsTheCountAndTheMapping) {
  Plane in = PatternPlane(16, 10, 64, 3);
  Plane plane = MakePlane(16, 10, 2);
  // Five columns of ten rows and the other eleven pixels of row 7 make 61 selected pixels.
  for (uint32_t i = 0; i < plane.pixels.size(); i++) plane.pixels[i] = (i % 16) < 5 || (i / 16) == 7;
  SourceImage = {in};
  DomainImage = {plane};
  ASSERT_TRUE(RunList({Source(), DomainSource(), Match(Flat, 0, 0, false, 2), Sink(3)}).empty());
  // Starts without columns and grows with each selected pixel, so Mapping divides by the selected
  // count and not by the image size.
  Plane counted = MakePlane(0, 1, 64);
  for (uint32_t i = 0; i < in.pixels.size(); i++)
    if (plane.pixels[i]) counted.pixels.push_back(in.pixels[i]), counted.width++;
  std::vector<uint32_t> map = Mapping(counted, Flat, 0, 0, false);
  ASSERT_EQ(SinkImage[0].pixels.size(), in.pixels.size());
  for (uint32_t i = 0; i < in.pixels.size(); i++)
    ASSERT_EQ(SinkImage[0].pixels[i], plane.pixels[i] ? map[in.pixels[i]] : in.pixels[i]) << i;
  DomainImage = {MakePlane(16, 10, 2)};  // an empty domain: the output is the source
  ASSERT_TRUE(RunList({Source(), DomainSource(), Match(Flat, 0, 0, false, 2), Sink(3)}).empty());
  EXPECT_EQ(SinkImage[0].pixels, in.pixels);
}

// Shapes whose arithmetic divides by zero or overflows end with every
// level inside the range, and the walk ends.
TEST_P(MatchHistogramTest, DegenerateShapesStayInRange) {
  // In the model's terms, -3 gives a zero divisor at level 3, and a centre of -3e38 makes each
  // Gaussian density 0. No table is compared, only the range.
  struct Case {
    uint16_t shape;
    float p0, p1;
  } cases[] = {{Hyperbolic, -1.0000001f, 0},  {Hyperbolic, -3, 0},        {Hyperbolic, 3e38f, 0},
               {Hyperbolic, 1e-38f, 0},       {GaussianShape, 0, 1e-30f}, {GaussianShape, 3e38f, 3e38f},
               {GaussianShape, -3e38f, 1e-3f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape << " " << c.p0 << " " << c.p1);
    SourceImage = {PatternPlane(16, 16, 256)};
    ASSERT_TRUE(Run(Match(c.shape, c.p0, c.p1)).empty());
    ASSERT_EQ(SinkImage[0].height, 16u);
    for (uint32_t v : SinkImage[0].pixels) ASSERT_LT(v, 256u);
  }
}

TEST_P(MatchHistogramTest, ValidationRefusals) {
  SourceImage = {PatternPlane(4, 4, 256)};
  // Between -1 and 0 the logarithm has a negative argument: 1 + 1 / -0.5 is -1.
  EXPECT_EQ(Run(Match(Hyperbolic, -0.5f)), std::vector<int>{FloErrorTechnique});
  EXPECT_EQ(Run(Match(Hyperbolic, 0)), std::vector<int>{FloErrorTechnique});
  EXPECT_EQ(Run(Match(GaussianShape, 0, 0)), std::vector<int>{FloErrorTechnique});
  EXPECT_EQ(Run(Match(3)), std::vector<int>{FloErrorTechnique});
  // Bit bands and images of three bands are refused as a mismatch, whatever the shape.
  SourceImage = {MakePlane(4, 4, 2)};
  EXPECT_EQ(Run(Match(Flat)), std::vector<int>{FloErrorMatch});
  SourceImage = {PatternPlane(4, 4, 256), PatternPlane(4, 4, 256), PatternPlane(4, 4, 256)};
  EXPECT_EQ(Run(Match(Flat)), std::vector<int>{FloErrorMatch});
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MatchHistogramTest, testing::Bool());

}  // namespace
}  // namespace xie_test
