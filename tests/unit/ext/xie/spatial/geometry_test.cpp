// Geometry against models of its four techniques: nearest neighbour and
// bilinear interpolation sampled at the 0.0001 offsets (scaling, flips,
// translation, rotation and shear over byte, pair and bit bands), ANTIALIAS
// area means and GAUSSIAN window sums; the band constants, bands outside
// the mask, hostile coefficients, a large output that goes on from the
// work queue while another client is served, and lines as wide as the
// server makes, a pass each.
#include "ext/xie/spatial/spatial_fixture.h"

namespace xie_test {
namespace {

// Sends resampling requests to the server and compares what the sink kept with planes computed
// here pixel by pixel. A test fills SourceImage, builds one element with Geometry, passes it to
// Run and reads SinkImage; the model functions take the same source plane and a Mapping and return
// the plane that Mismatches compares value by value. SourceImage has to be set before Run, and
// SinkImage holds the latest run only. No tolerance is allowed, so the models must round and
// truncate exactly as the server does. The tests that lower Xie.runBudget have to drain the work
// queue with Continue before they look at the sink.
enum Technique : uint16_t { Antialias = 2, Bilinear = 8, Gaussian = 10, Nearest = 12 };

// Output to source: column = a * x + b * y + tx and row = c * x + d * y + ty. Coefficients above 1
// therefore shrink the image: a = 2 takes every second source column.
struct Mapping {
  double a, b, c, d, tx, ty;
};

class GeometryTest : public SpatialTest {
 protected:
  // Mask bit b selects band b, so the default 7 takes all three. The params go out byte for byte,
  // so a caller has to put multi-byte values in the client's order first, and their size has to be
  // a multiple of four because it is sent as a word count.
  std::vector<uint8_t> Geometry(uint16_t technique, const Mapping &m, uint32_t width, uint32_t height,
                                float constant = 0, uint8_t mask = 7, std::vector<uint8_t> params = {}) {
    ElementBytes e = Element(ElementGeometry);
    e.C16(1).C8(mask).C8(0).C32(width).C32(height);
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) e.F(float(v));
    for (int b = 0; b < 3; b++) e.F(constant);
    e.C16(technique).C16(uint16_t(params.size() / 4));
    for (uint8_t byte : params) e.C8(byte);
    return e.Done();
  }
};

// The 32-bit result is widened, so the models can add one or a whole window width to it without
// overflow.
int64_t Trunc(double v) { return SaturateToInt<int32_t>(v, INT32_MIN); }
// The wire carries floats, so a model fed with the double 0.05 or Cos30 would sample at slightly
// different places than the server. Rounding through float first gives both the same coefficients.
Mapping AsFloats(const Mapping &m) {
  return {float(m.a), float(m.b), float(m.c), float(m.d), float(m.tx), float(m.ty)};
}

// The limit is tested on the double, before the conversion, so 3e38 never reaches the cast. With
// 256 levels 255.6 becomes 256 and then 255, and 2.5 becomes 3.
uint32_t Constant(double c, uint32_t levels) {
  double r = std::trunc(c + 0.5);
  return c <= 0 ? 0 : r >= levels ? levels - 1 : uint32_t(r);
}

// Point sampling at (x + 0.0001, y + 0.0001) mapped into the source.
Plane SampledModel(const Plane &in, const Mapping &m, uint32_t width, uint32_t height, bool bilinear, float c) {
  Plane out = MakePlane(width, height, in.levels, in.dataClass);
  // Without b and c the source row is the same for a whole output line. Bilinear sampling treats
  // the top and bottom edges differently in that case.
  bool scaled = m.b == 0 && m.c == 0;
  uint32_t constant = Constant(c, in.levels);
  int64_t w = in.width, h = in.height;
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      // Keep the order of these terms: another order of a floating-point sum can round
      // differently, and one pixel falling on the other side of a whole number fails the
      // comparison.
      double px = m.a * 0.0001 + m.b * (double(y) + 0.0001) + m.tx + m.a * double(x);
      double py = scaled ? m.d * (double(y) + 0.0001) + m.ty
                         : m.c * 0.0001 + m.d * (double(y) + 0.0001) + m.ty + m.c * double(x);
      int64_t k = Trunc(px), r = Trunc(py);
      uint32_t v = constant;
      if (!bilinear) {
        if (k >= 0 && k < w && r >= 0 && r < h) v = in.At(uint32_t(k), uint32_t(r));
      } else {
        // Truncation may give row -1, which the scaled case still accepts and reads as row 0; the
        // general case rejects it.
        int64_t row = scaled ? std::max<int64_t>(r, 0) : r;
        bool bits = in.dataClass == BandClassBit;
        // In the scaled case a byte or pair band may sit on the last row, which is then mixed with
        // itself, while a bit band needs a real row below. Under the identity on 17 rows, row 16
        // is thus sampled for bytes and constant for bits. Columns always need a right neighbour,
        // so column 22 of 23 is constant.
        bool rowInside = scaled ? r + 1 >= 0 && (bits ? row < h - 1 : row <= h - 1) : r >= 0 && r < h - 1;
        if (k >= 0 && k < w - 1 && rowInside) {
          int64_t below = row < h - 1 ? row + 1 : row;
          // Truncating towards zero leaves a negative fraction just outside the source: py = -0.5
          // gives r = 0 and a difference of -0.5. Limiting it to 0 keeps the weights between 0 and
          // 1.
          double fx = std::max(0.0, px - double(k)), fy = std::max(0.0, py - double(r));
          auto s = [&](int64_t kk, int64_t rr) { return double(in.At(uint32_t(kk), uint32_t(rr))); };
          double mean = (1 - fx) * (1 - fy) * s(k, row) + fx * (1 - fy) * s(k + 1, row) + (1 - fx) * fy * s(k, below) +
                        fx * fy * s(k + 1, below);
          // Bits are decided by majority, a mean of exactly 0.5 giving 0; other classes drop the
          // fraction.
          v = in.dataClass == BandClassBit ? uint32_t(mean > 0.5) : uint32_t(mean);
        }
      }
      out.pixels[size_t(y) * width + x] = v;
    }
  return out;
}

// A size difference returns SIZE_MAX, so a test expecting 0 fails without the loop reading past
// the shorter plane.
size_t Mismatches(const Plane &got, const Plane &want) {
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.width, want.width);
  if (got.pixels.size() != want.pixels.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < got.pixels.size(); i++) n += got.pixels[i] != want.pixels[i];
  return n;
}

const double Cos30 = std::cos(M_PI / 6), Sin30 = std::sin(M_PI / 6);

TEST_P(GeometryTest, PointSamplingEqualsTheModel) {
  struct Transform {
    const char *name;
    Mapping m;
    uint32_t width, height;
  } transforms[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, 23, 17},
      {"half", {2, 0, 0, 2, 0, 0}, 12, 9},
      {"double", {0.5, 0, 0, 0.5, 0, 0}, 46, 34},
      {"vertical flip", {1, 0, 0, -1, 0, 16}, 23, 17},
      {"horizontal flip", {-1, 0, 0, 1, 22, 0}, 23, 17},
      {"translation", {1, 0, 0, 1, -10, 3.5}, 23, 17},
      {"rotation", {Cos30, -Sin30, Sin30, Cos30, 4, -6}, 30, 25},
      {"shear", {1, 0.4, 0, 1, -3, 0}, 25, 17},
      {"rotation upward", {Cos30, Sin30, -Sin30, -Cos30, 2, 20}, 25, 20},
  };
  // The level counts choose the band class through MakePlane: 256 is a byte band, 4096 a pair band
  // and 2 a bit band, where the constant 7 is limited to 1.
  for (uint16_t technique : {Nearest, Bilinear})
    for (uint32_t levels : {256u, 4096u, 2u})
      for (const Transform &t : transforms) {
        SCOPED_TRACE(testing::Message() << t.name << " technique " << technique << " levels " << levels);
        SourceImage = {PatternPlane(23, 17, levels, levels)};
        ASSERT_TRUE(Run(Geometry(technique, t.m, t.width, t.height, 7)).empty());
        Plane want = SampledModel(SourceImage[0], AsFloats(t.m), t.width, t.height, technique == Bilinear, 7);
        ASSERT_EQ(Mismatches(SinkImage[0], want), 0u);
      }
}

TEST_P(GeometryTest, IdentityAndTranslationPlaceTheirPixels) {
  SourceImage = {PatternPlane(20, 6, 256)};
  ASSERT_TRUE(Run(Geometry(Nearest, {1, 0, 0, 1, 0, 0}, 20, 6)).empty());
  EXPECT_EQ(SinkImage[0].pixels, SourceImage[0].pixels);
  // Column 8 maps to -1.9999, which truncates to -1 and is outside. Column 9 maps to -0.9999 and
  // column 10 to 0.0001, and both truncate to 0, so source column 0 appears twice.
  ASSERT_TRUE(Run(Geometry(Nearest, {1, 0, 0, 1, -10, 0}, 20, 6, 99)).empty());
  for (uint32_t x = 0; x < 9; x++) EXPECT_EQ(SinkImage[0].At(x, 2), 99u);
  EXPECT_EQ(SinkImage[0].At(9, 2), SourceImage[0].At(0, 2));
  EXPECT_EQ(SinkImage[0].At(10, 2), SourceImage[0].At(0, 2));
  EXPECT_EQ(SinkImage[0].At(11, 2), SourceImage[0].At(1, 2));
}

// The constant is rounded half up and then limited to the levels.
TEST_P(GeometryTest, ConstantsAreRoundedThenLimited) {
  struct Case {
    float constant;
    uint32_t want;
  } cases[] = {{255.6f, 255}, {255.7f, 255}, {300, 255}, {-3, 0}, {2.5f, 3}, {3e38f, 255}, {-3e38f, 0}};
  for (uint16_t technique : {Nearest, Bilinear, Antialias})
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << technique << " " << c.constant);
      SourceImage = {PatternPlane(4, 4, 256)};
      // A shift of 100 columns on a source 4 wide puts the whole output outside, so each pixel
      // shows the constant.
      ASSERT_TRUE(Run(Geometry(technique, {1, 0, 0, 1, 100, 0}, 3, 2, c.constant)).empty());
      for (uint32_t v : SinkImage[0].pixels) ASSERT_EQ(v, c.want);
    }
}

TEST_P(GeometryTest, OnlySelectedBandsAreResampled) {
  SourceImage = {PatternPlane(10, 8, 256, 1), PatternPlane(10, 8, 256, 2), PatternPlane(10, 8, 256, 3)};
  // Mask 0x5 selects bands 0 and 2. Band 1 keeps its own size as well as its pixels, so the bands
  // of one image leave with different dimensions.
  ASSERT_TRUE(Run(Geometry(Nearest, {2, 0, 0, 2, 0, 0}, 5, 4, 0, 0x5)).empty());
  ASSERT_EQ(SinkImage.size(), 3u);
  EXPECT_EQ(SinkImage[1].width, 10u);
  EXPECT_EQ(SinkImage[1].pixels, SourceImage[1].pixels);
  EXPECT_EQ(SinkImage[0].width, 5u);
  EXPECT_EQ(Mismatches(SinkImage[2], SampledModel(SourceImage[2], {2, 0, 0, 2, 0, 0}, 5, 4, false, 0)), 0u);
}

// The area of pixel (x, y): columns and rows it covers, each range limited
// and its upper end lowered when it exceeds the lower.
struct Range {
  // Both ends are included; lo above hi means that nothing is covered.
  int64_t lo, hi;
};
// The lowering comes after the limiting: 18 to 20 on 20 columns is first cut to 18..19 and then
// becomes 18..18. Equal ends stay, so an enlargement, whose area may lie within one column, still
// covers that column.
Range Limited(int64_t lo, int64_t hi, int64_t low, int64_t high) {
  lo = std::max(lo, low);
  hi = std::min(hi, high);
  if (hi > lo) hi--;
  return {lo, hi};
}

Plane AntialiasModel(const Plane &in, const Mapping &m, uint32_t width, uint32_t height, float c) {
  Plane out = MakePlane(width, height, in.levels, in.dataClass);
  uint32_t constant = Constant(c, in.levels);
  // The corners of a unit output pixel, mapped without the translation, give the extent of its
  // area. For a = 1.2 and b = 0.5 it reaches from 0 to 1.7 columns right of the mapped origin.
  double xLo = std::min(m.a, 0.0) + std::min(m.b, 0.0), xHi = std::max(m.a, 0.0) + std::max(m.b, 0.0);
  double yLo = std::min(m.c, 0.0) + std::min(m.d, 0.0), yHi = std::max(m.c, 0.0) + std::max(m.d, 0.0);
  // How far the source row moves along one output line. It widens first..last to the source rows
  // the line can touch, and each pixel's rows are later limited to that strip.
  double cw = m.c * width;
  int64_t h = in.height, w = in.width;
  for (uint32_t y = 0; y < height; y++) {
    double base = m.ty + m.d * double(y);
    int64_t first = Trunc(base + std::min(cw, 0.0) + std::min(m.d, 0.0));
    int64_t last = Trunc(base + std::max(cw, 0.0) + std::max(m.d, 0.0));
    int64_t t = std::max<int64_t>(first, 0), u = std::min<int64_t>(last, h - 1);
    for (uint32_t x = 0; x < width; x++) {
      uint32_t v = constant;
      if (!(u < 0 || t > h - 1)) {
        double px = m.tx + m.a * double(x) + m.b * double(y), py = m.ty + m.c * double(x) + m.d * double(y);
        Range cols = Limited(Trunc(px + xLo), Trunc(px + xHi), 0, w - 1);
        Range rows = Limited(Trunc(py + yLo), Trunc(py + yHi), t, u);
        uint64_t sum = 0, count = 0, set = 0;
        for (int64_t r = rows.lo; r <= rows.hi && cols.lo <= cols.hi; r++)
          for (int64_t k = cols.lo; k <= cols.hi; k++, count++) sum += in.At(uint32_t(k), uint32_t(r));
        set = sum;
        // For bits the sum is the number of set pixels, and the result is 1 only from seven
        // eighths up: 7 of 8 gives 56 / 7 = 8, which is enough, while 6 of 8 gives 48 / 7 = 6. An
        // empty area keeps the constant.
        if (count) v = in.dataClass == BandClassBit ? uint32_t(8 * set / 7 >= count) : uint32_t(sum / count);
      }
      out.pixels[size_t(y) * width + x] = v;
    }
  }
  return out;
}

TEST_P(GeometryTest, AntialiasEqualsTheAreaModel) {
  struct Transform {
    Mapping m;
    uint32_t width, height;
  } transforms[] = {{{1, 0, 0, 1, 0, -10}, 20, 20},        {{2, 0, 0, 2, 0, 0}, 10, 8},
                    {{3.5, 0, 0, 2.5, 1, 0}, 6, 7},        {{0.5, 0, 0, 0.5, 0, 0}, 40, 30},
                    {{1.2, 0.5, -0.5, 1.2, 5, 4}, 16, 14}, {{1, 0, 0, -1.5, 0, 16}, 20, 11}};
  for (uint32_t levels : {256u, 2u})
    for (const Transform &t : transforms) {
      SCOPED_TRACE(testing::Message() << t.m.a << " " << t.m.b << " " << t.m.d << " levels " << levels);
      SourceImage = {PatternPlane(20, 17, levels, 9)};
      ASSERT_TRUE(Run(Geometry(Antialias, t.m, t.width, t.height, 5)).empty());
      ASSERT_EQ(Mismatches(SinkImage[0], AntialiasModel(SourceImage[0], AsFloats(t.m), t.width, t.height, 5)), 0u);
    }
  // Lines 9 and 10 of a shift by ten average source line 0, line 11 line 1.
  SourceImage = {PatternPlane(20, 17, 256, 9)};
  ASSERT_TRUE(Run(Geometry(Antialias, {1, 0, 0, 1, 0, -10}, 20, 20, 5)).empty());
  EXPECT_EQ(SinkImage[0].At(3, 8), 5u);
  EXPECT_EQ(SinkImage[0].At(3, 9), SourceImage[0].At(3, 0));
  EXPECT_EQ(SinkImage[0].At(3, 10), SourceImage[0].At(3, 0));
  EXPECT_EQ(SinkImage[0].At(3, 11), SourceImage[0].At(3, 1));
}

// Twelve bytes, or three words: radius, flag, two bytes of padding and two floats. The floats are
// swapped here because Geometry does not touch the bytes it is given.
std::vector<uint8_t> GaussianParams(uint8_t radius, bool simple, float sigma, float normalize, bool swapped) {
  std::vector<uint8_t> p = {radius, uint8_t(simple), 0, 0};
  for (float f : {sigma, normalize}) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    if (swapped) v = Swap32(v);
    p.insert(p.end(), reinterpret_cast<uint8_t *>(&v), reinterpret_cast<uint8_t *>(&v) + 4);
  }
  return p;
}

Plane GaussianModel(const Plane &in, const Mapping &m, uint32_t width, uint32_t height, float c, int radius,
                    bool simple, double sigma, double normalize) {
  Plane out = MakePlane(width, height, in.levels, in.dataClass);
  uint32_t constant = Constant(c, in.levels);
  double r = radius, cw = m.c * width;
  int64_t h = in.height, w = in.width;
  for (uint32_t y = 0; y < height; y++) {
    double base = m.ty + m.d * double(y);
    // The strip of source rows available to the whole line, a little wider than the window itself.
    // Each pixel's window is cut to it below.
    int64_t first = Trunc(base - (r + 1.00001) + std::min(cw, 0.0)),
            last = Trunc(base + r + 1.99999 + std::max(cw, 0.0));
    int64_t t = std::max<int64_t>(first, 0), u = std::min<int64_t>(last, h - 1);
    for (uint32_t x = 0; x < width; x++) {
      uint32_t v = constant;
      double cx = double(y) * m.b + m.tx + double(x) * m.a, cy = double(y) * m.d + m.ty + double(x) * m.c;
      // The window is 2 * radius wide and starts radius - 1 before the centre: radius 2 at column
      // 5 covers columns 4 to 7.
      int64_t r0 = Trunc(cy - (r - 1)), k0 = Trunc(cx - (r - 1));
      // The ends have to be taken from the starts before those are limited, so that a window over
      // the edge is shortened and not shifted: radius 2 at column 0 gives -1..2 and then 0..2.
      int64_t r1 = std::min<int64_t>(r0 + 2 * radius - 1, u), k1 = std::min<int64_t>(k0 + 2 * radius - 1, w - 1);
      r0 = std::max(r0, t), k0 = std::max<int64_t>(k0, 0);
      if (!(u < 0 || t > h - 1) && r1 >= r0 && k1 >= k0) {
        double sum = 0;
        for (int64_t i = r0; i <= r1; i++)
          for (int64_t k = k0; k <= k1; k++) {
            double d2 = (double(k) - cx) * (double(k) - cx) + (double(i) - cy) * (double(i) - cy);
            double wgt = simple ? std::exp2(-d2 / (sigma * sigma)) : std::exp(-d2 / (2 * sigma * sigma));
            sum += wgt * in.At(uint32_t(k), uint32_t(i));
          }
        // The weights are not divided by their own sum, so windows cut by an edge come out darker.
        // The clamp precedes the conversion, and the case with normalize 50 relies on it.
        v = uint32_t(std::clamp(sum * normalize, 0.0, double(in.levels - 1)));
      }
      out.pixels[size_t(y) * width + x] = v;
    }
  }
  return out;
}

TEST_P(GeometryTest, GaussianEqualsTheWindowModel) {
  struct Case {
    Mapping m;
    uint8_t radius;
    bool simple;
    float sigma, normalize;
  } cases[] = {{{1, 0, 0, 1, 0, 0}, 2, false, 1.0f, 0.15f},
               {{2, 0, 0, 2, 1, 1}, 1, true, 0.7f, 0.5f},
               {{Cos30, -Sin30, Sin30, Cos30, 3, -2}, 3, false, 1.5f, 0.08f},
               {{1, 0, 0, 1, 0, 0}, 2, false, 1.0f, 50.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.radius) << " " << c.simple);
    SourceImage = {PatternPlane(16, 12, 256, 4)};
    auto params = GaussianParams(c.radius, c.simple, c.sigma, c.normalize, Swapped());
    ASSERT_TRUE(Run(Geometry(Gaussian, c.m, 14, 11, 9, 7, params)).empty());
    Plane want = GaussianModel(SourceImage[0], AsFloats(c.m), 14, 11, 9, c.radius, c.simple, c.sigma, c.normalize);
    ASSERT_EQ(Mismatches(SinkImage[0], want), 0u);
  }
  SourceImage = {PatternPlane(4, 4, 256)};
  // A radius of 0 would make the window empty; it is refused with a technique error.
  EXPECT_EQ(Run(Geometry(Gaussian, {1, 0, 0, 1, 0, 0}, 4, 4, 0, 7, GaussianParams(0, false, 1, 1, Swapped()))),
            std::vector<int>{FloErrorTechnique});
}

// Coefficients and sizes at the ends of their ranges end in constants or
// errors, never in a wrapped index, a hang or a crash.
TEST_P(GeometryTest, HostileCoefficientsStayInsideTheSource) {
  // The large factors are close to the float maximum, and the translations lie within 700 of the
  // ends of the 32-bit integer range, where adding a line or column number to a converted index
  // could wrap.
  const Mapping hostile[] = {{3e38, 0, 0, 3e38, 0, 0},
                             {-3e38, 0, 0, -3e38, 3e38, 3e38},
                             {1, 3e38, -3e38, 1, 0, 0},
                             {1e-30, 0, 0, 1e-30, -1e30, 1e30},
                             {1, 0, 0, 1, 2147483000, 0},
                             {1, 0, 0, -1, 0, 2147483000},
                             {1, 0, 0, 1, -2147483000, -2147483000}};
  for (uint16_t technique : {Nearest, Bilinear, Antialias, Gaussian})
    for (const Mapping &m : hostile) {
      SCOPED_TRACE(testing::Message() << technique << " " << m.a << " " << m.b << " " << m.tx);
      SourceImage = {PatternPlane(9, 7, 256)};
      auto params = technique == Gaussian ? GaussianParams(2, false, 1, 1, Swapped()) : std::vector<uint8_t>{};
      ASSERT_TRUE(Run(Geometry(technique, m, 11, 6, 1, 7, params)).empty());
      // The sink counts lines as they arrive, so a height of 6 proves that the run finished. Pixel
      // values are not compared here.
      ASSERT_EQ(SinkImage[0].height, 6u);
    }
  SourceImage = {PatternPlane(9, 7, 256)};
  EXPECT_EQ(Run(Geometry(Nearest, {1, 0, 0, 1, 0, 0}, 0xFFFFFFFF, 2)), std::vector<int>{FloErrorValue});
}

// A large output spends more than one pass's budget: another client's
// requests are served between passes, and the run ends with every line.
TEST_P(GeometryTest, ALargeOutputGoesOnBesideAnotherClient) {
  Xie.runBudget = 8;
  SourceImage = {PatternPlane(64, 64, 256)};
  ASSERT_TRUE(Run(Geometry(Bilinear, {0.05, 0, 0, 0.05, 0, 0}, 1280, 1280, 3)).empty());
  // RunList numbers its flos from 100, so this identifier is right only for the first run of a
  // test.
  Photoflo *flo = ImmediateFlo(space, client(0).Id(100));
  ASSERT_NE(flo, nullptr);
  ASSERT_TRUE(XieRunIsContinuing(flo));
  int rounds = Continue([&] {
    EXPECT_EQ(XieRequest(client(1), QueryImageExtension, Body(client(1)).Card16(5).Card16(0)), 0);
    EXPECT_EQ(Output(client(1)).Card8(0), 1) << "the other client gets its reply";
  });
  EXPECT_GT(rounds, 10);
  EXPECT_EQ(ImmediateFlo(space, client(0).Id(100)), nullptr);
  ASSERT_EQ(SinkImage[0].height, 1280u);
  Plane want = SampledModel(SourceImage[0], AsFloats({0.05, 0, 0, 0.05, 0, 0}), 1280, 1280, true, 3);
  EXPECT_EQ(Mismatches(SinkImage[0], want), 0u);
}

// A line as wide as the server makes is charged by its pixels: a pass
// that makes one has spent its budget, so other clients come in after
// every line, and the image arrives whole.
TEST_P(GeometryTest, LinesAsWideAsTheServerMakesEndTheirPasses) {
  Xie.runBudget = 16;
  SourceImage = {PatternPlane(8, 8, 2)};
  // The first pass happens within the request itself, which leaves at least three of the four
  // lines to the work queue.
  ASSERT_TRUE(Run(Geometry(Nearest, {1, 0, 0, 1, 0, 0}, XieMaxLinePixels, 4)).empty());
  int rounds = Continue();
  EXPECT_GE(rounds, 3);
  ASSERT_EQ(SinkImage[0].height, 4u);
  ASSERT_EQ(SinkImage[0].width, XieMaxLinePixels);
  Plane want = SampledModel(SourceImage[0], {1, 0, 0, 1, 0, 0}, XieMaxLinePixels, 4, false, 0);
  EXPECT_EQ(Mismatches(SinkImage[0], want), 0u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, GeometryTest, testing::Bool());

}  // namespace
}  // namespace xie_test
