// Process domains walked line by line on a process element whose domain
// input receives its data the way a run delivers it: the whole image,
// control planes at offsets on every side (and one plane serving three
// bands), ROI records at offsets, and offsets at the ends of the 32-bit
// range, where every line must still be covered exactly once.
#include "ext/xie/flo/process_domain.h"

#include <climits>
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/roi_region.h"
#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// The band is wider than one 32-bit word, so a run of a control plane can cross from one word of a
// line to the next.
constexpr uint32_t Width = 40, Height = 16;

class XieDomainTest : public XieTest {
 protected:
  // The flo was built on a client record that belongs to the base fixture, so it is released
  // before the base tears down.
  void TearDown() override {
    run.Release();
    XieTest::TearDown();
  }

  RunningFlo run;
  // This and domainSource point into the flo of the latest Build and dangle once run.Release() is
  // called; tests that loop over cases therefore build again on each turn.
  ElementPrivate *ep = nullptr;
  FloElement *domainSource = nullptr;

  // Image import 1, domain import 2, process element 3 (its domain the last
  // input), export 4; the process element has `bands` output bands.
  void Build(uint8_t domainClass, uint32_t planeWidth, uint32_t planeHeight, uint8_t bands = 1) {
    // Phototags count from 1, so {1, 2} makes the image inputs[0] and the domain inputs[1] of the
    // process element.
    ASSERT_TRUE(run.Build(&client(0).record, {{ElementImportClientLUT, {}},
                                              {ElementImportClientROI, {}},
                                              {ElementPoint, {1, 2}},
                                              {ElementExportDrawable, {3}}}));
    FloElement *point = run.Element(3);
    domainSource = run.Element(2);
    ep = point->runPrivate;
    point->bandCount = bands;
    for (int b = 0; b < 3; b++) RunningFlo::Pixels(point->outFormats[b], Width, Height);
    BandFormat &domain = domainSource->outFormats[0];
    domain = {};
    domain.dataClass = domainClass;
    domain.width = planeWidth;
    domain.height = planeHeight;
    domain.levels = 2;
    domain.depth = domain.stride = 1;
    // This pitch is in bits, rounded up to whole 32-bit words: 20 pixels give 32, 64 give 64, and
    // the width 0 of an ROI gives 0.
    domain.pitch = (planeWidth + 31) / 32 * 32;
    point->inputs[1].bandCount = 1;
    point->inputs[1].formats[0] = domain;
  }
  // The 2 is the phototag of the domain import; phototag 0 stands for no domain. The offset places
  // the domain's origin within the band, so x -5 puts domain pixel 5 on band pixel 0.
  void Init(int32_t x, int32_t y) { ASSERT_EQ(XieInitProcessDomain(run.flo, run.Element(3), 2, x, y), 1); }

  // Delivers the domain data as one final strip from the domain's import.
  void Deliver(const std::vector<uint8_t> &bytes, uint32_t units) {
    // Units are what the strip counts in: lines for a plane, bytes for an ROI record. The byte
    // size is passed separately because only for a record are the two equal.
    XieStrip *strip = XieAllocStrip(run.flo, &domainSource->outFormats[0], 0, units, uint32_t(bytes.size()), true);
    std::memcpy(strip->data, bytes.data(), bytes.size());
    strip->final = 1;
    XieDeliverStrip(run.flo, domainSource->runPrivate, strip);
    // A strip that delivery put on no input's list still belongs to this function, so it is freed
    // here.
    if (!XieLinked(*strip)) XieFreeStrip(run.flo, strip);
  }
  // Plane lines from bit patterns (bit x of word 0 is plane pixel x).
  void DeliverPlane(const std::vector<uint32_t> &lines, uint32_t planeWidth) {
    // The same rounding as in Build, but in bytes: 64 pixels give 8.
    uint32_t pitch = (planeWidth + 31) / 32 * 4;
    std::vector<uint8_t> bytes(lines.size() * pitch, 0);
    // Only the first word of each line is filled, so plane pixels from 32 on stay 0 whatever the
    // pattern.
    for (size_t v = 0; v < lines.size(); v++) std::memcpy(bytes.data() + v * pitch, &lines[v], 4);
    Deliver(bytes, uint32_t(lines.size()));
  }
  void DeliverROI(const std::vector<XieBox> &rects) {
    XieRegion *region =
        rects.size() == 1 ? XieRegionCreate(&rects[0], 1) : XieRegionCreate(nullptr, uint32_t(rects.size()));
    // A single box was already given at creation, so the loop runs only for several. They are
    // appended raw, in the order given and possibly overlapping; validation then makes a proper
    // region of them before the record is written.
    for (size_t i = 0; rects.size() > 1 && i < rects.size(); i++)
      XieBoxesOf(region->data)[region->data->count++] = rects[i];
    bool overlap;
    ASSERT_TRUE(XieRegionValidate(region, &overlap));
    std::vector<uint8_t> record(XieROIRecordSize(region).value());
    XieWriteROIRecord(region, record.data());
    XieRegionDestroy(region);
    Deliver(record, uint32_t(record.size()));
  }

  // The runs of output line v of a band; every line's runs add up to the
  // width.
  std::vector<int32_t> Runs(uint32_t v, int band = 0) {
    // The line is chosen by setting the band's position directly, so lines can be walked in any
    // order without pixel data.
    ElementBandState &out = ep->outputs[band];
    out.current = v;
    EXPECT_EQ(ep->domain.startLine(run.flo, ep, &out, 0), 1);
    std::vector<int32_t> runs;
    int64_t covered = 0;
    // The walk ends at a run of 0. The limit stops a walk that never gives one, and the sum below
    // then reports it.
    for (int guard = 0; guard < 100; guard++) {
      int32_t n = ep->domain.nextRun(run.flo, ep, &out);
      if (n == 0) break;
      runs.push_back(n);
      // Positive runs lie inside the domain and negative ones outside. Widening before negating
      // keeps even INT32_MIN from overflowing.
      covered += n < 0 ? -int64_t(n) : n;
    }
    EXPECT_EQ(covered, Width) << "line " << v;
    return runs;
  }
};

using R = std::vector<int32_t>;

TEST_F(XieDomainTest, NoDomainIsOneInsideRunAWholeLine) {
  Build(BandClassBit, 8, 8);
  ASSERT_EQ(XieInitProcessDomain(run.flo, run.Element(3), 0, 0, 0), 1);
  EXPECT_EQ(Runs(0), R{40});
  EXPECT_EQ(Runs(15), R{40});
}

TEST_F(XieDomainTest, ControlPlanesAtOffsetsGiveRunsOfTheirBits) {
  struct Case {
    const char *what;
    uint32_t planeWidth;
    int32_t x, y;
    uint32_t bits;
    R line0, line3;
  };
  const Case cases[] = {
      {"at x 10, first bit set", 20, 10, 0, 0x7C1Fu, {-10, 5, -5, 5, -15}, {-10, 5, -5, 5, -15}},
      {"partly left of the band", 10, -5, 0, 0x3FFu, {5, -35}, {5, -35}},
      {"wider than the band", 64, 0, 0, 0xFFFFFFFFu, {32, -8}, {32, -8}},
      {"below line 0", 20, 0, 2, 0x1u, {-40}, {1, -39}},
      {"all clear", 20, 3, 0, 0, {-40}, {-40}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Build(BandClassBit, k.planeWidth, 4);
    Init(k.x, k.y);
    DeliverPlane({k.bits, k.bits, k.bits, k.bits}, k.planeWidth);
    EXPECT_EQ(Runs(0), k.line0);
    EXPECT_EQ(Runs(3), k.line3);
    run.Release();
  }
}

TEST_F(XieDomainTest, APlaneThatMissesTheBandIsOutsideAndNeverCountsForReadiness) {
  // The first four offsets put the plane exactly against the band's right, bottom, left and top
  // edge, without a shared pixel. With the others, a far edge such as INT32_MAX - 5 + 20 does not
  // fit in 32 bits.
  const std::pair<int32_t, int32_t> offsets[] = {
      {40, 0}, {0, 16}, {-20, 0}, {0, -4}, {INT32_MAX, 0}, {INT32_MIN, 0}, {INT32_MAX - 5, INT32_MIN + 1}};
  for (auto [x, y] : offsets) {
    SCOPED_TRACE(x);
    Build(BandClassBit, 20, 4);
    Init(x, y);
    EXPECT_TRUE(ep->outputs[0].domainNone);
    // No plane is delivered in this test, yet the lines can be walked: the element must not wait
    // for data it has no use for.
    EXPECT_FALSE(ep->inputs[1].enabled & 1) << "taken out of readiness";
    EXPECT_EQ(Runs(0), R{-40});
    EXPECT_EQ(Runs(15), R{-40});
    run.Release();
  }
}

TEST_F(XieDomainTest, OnePlaneServesEachOfThreeBandsWithItsOwnCopy) {
  Build(BandClassBit, 20, 4, 3);
  Init(2, 0);
  // Bits 1 and 2: the domain has one band, and what arrives for it is copied to bands 1 and 2.
  EXPECT_EQ(ep->inputs[1].bands[0].replicate, 0x6);
  DeliverPlane({0xF0u, 0xF0u, 0xF0u, 0xF0u}, 20);
  for (int band = 0; band < 3; band++) {
    SCOPED_TRACE(band);
    EXPECT_FALSE(XieListEmpty(ep->inputs[1].bands[band].strips)) << "each band holds the plane";
    // Bits 4-7 at x 2 cover pixels 6 to 9, which leaves 30 outside.
    EXPECT_EQ(Runs(1, band), (R{-6, 4, -30}));
  }
}

TEST_F(XieDomainTest, ROIRunsAreClippedToTheBandAtAnyOffset) {
  struct Case {
    const char *what;
    std::vector<XieBox> rects;
    int32_t x, y;
    std::vector<std::pair<uint32_t, R>> lines;
  };
  const Case cases[] = {
      {"two rectangles side by side", {{0, 0, 10, 10}, {20, 0, 30, 10}}, 0, 0, {{0, {10, -10, 10, -10}}, {10, {-40}}}},
      {"partly left of the band", {{0, 0, 10, 10}, {20, 0, 30, 10}}, -5, 0, {{4, {5, -10, 10, -15}}}},
      {"moved down", {{0, 0, 10, 10}}, 0, 3, {{2, {-40}}, {3, {10, -30}}, {12, {10, -30}}, {13, {-40}}}},
      {"overlapping rectangles",
       {{0, 0, 10, 10}, {5, 5, 15, 15}},
       0,
       0,
       {{0, {10, -30}}, {5, {15, -25}}, {14, {-5, 10, -25}}, {15, {-40}}}},
      {"wholly left", {{0, 0, 10, 10}}, -100, 0, {{0, {-40}}}},
      {"far right", {{0, 0, 10, 10}}, INT32_MAX, 0, {{0, {-40}}}},
      {"far left and up", {{0, 0, 10, 10}}, INT32_MIN, INT32_MIN, {{0, {-40}}}},
      {"past the right edge", {{30, 0, 60, 4}}, 0, 0, {{0, {-30, 10}}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Build(BandClassROI, 0, 0);
    run.Element(3)->inputs[1].formats[0].dataClass = BandClassROI;
    Init(k.x, k.y);
    ElementBandState &out = ep->outputs[0];
    out.current = 0;
    // This holds even for regions that miss the band: a plane's size is known from its format, but
    // an ROI's extent only from its record, so the walk has to wait.
    EXPECT_EQ(ep->domain.startLine(run.flo, ep, &out, 0), 0) << "the record has not come yet";
    DeliverROI(k.rects);
    for (const auto &[v, runs] : k.lines) EXPECT_EQ(Runs(v), runs) << "line " << v;
    run.Release();
  }
}

TEST_F(XieDomainTest, AResetClearsTheDomainAndEveryBandsPosition) {
  Build(BandClassBit, 20, 4);
  Init(10, 0);
  DeliverPlane({1, 1, 1, 1}, 20);
  // Walking a line first gives the band a position for the reset to clear.
  Runs(0);
  XieResetProcessDomain(run.Element(3));
  // With no startLine there is nothing to walk until the domain is initialized again.
  EXPECT_EQ(ep->domain.startLine, nullptr);
  EXPECT_EQ(ep->outputs[0].domainX, 0);
  EXPECT_EQ(ep->outputs[0].domainCursor, nullptr);
}

}  // namespace
}  // namespace xie_test
