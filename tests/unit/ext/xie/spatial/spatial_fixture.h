// Runs of the colour-allocating, dithering and spatial elements through the
// real ExecuteImmediate in either byte order: a test source element that
// delivers an image held by the test (any class, one or three bands), the
// element under test defined from its real wire layout, and a sink that
// keeps every line it receives.  Images are kept as rows of pixel values.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/xie_run_fixture.h"
#include "work_queue.h"

namespace xie_test {

// One band of pixel values, row by row.
struct Plane {
  uint8_t dataClass = BandClassByte;
  uint32_t levels = 256, width = 0, height = 0;
  std::vector<uint32_t> pixels;  // float bands: the bit patterns
  // The product is taken in size_t so that large planes do not wrap. Neither coordinate is
  // checked; both have to be inside the plane.
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  float FloatAt(uint32_t x, uint32_t y) const {
    float f;
    uint32_t v = At(x, y);
    std::memcpy(&f, &v, 4);
    return f;
  }
};

// A dataClass of 0 derives the class from the levels: 2 is a bit band, 256 still a byte band, 257
// to 65536 a pair band and more a quad band. A height of 0 is allowed and gives a plane to append
// lines to.
inline Plane MakePlane(uint32_t width, uint32_t height, uint32_t levels, uint8_t dataClass = 0) {
  Plane p;
  p.levels = levels;
  p.dataClass = dataClass         ? dataClass
                : levels == 2     ? uint8_t(BandClassBit)
                : levels <= 256   ? uint8_t(BandClassByte)
                : levels <= 65536 ? uint8_t(BandClassPair)
                                  : uint8_t(BandClassQuad);
  p.width = width;
  p.height = height;
  p.pixels.assign(size_t(width) * height, 0);
  return p;
}

// A deterministic pattern of values below `levels`.
inline Plane PatternPlane(uint32_t width, uint32_t height, uint32_t levels, uint32_t seed = 1) {
  Plane p = MakePlane(width, height, levels);
  uint32_t s = seed * 2654435761u + 12345;
  for (uint32_t &v : p.pixels) {
    s = s * 1103515245u + 12345;
    // The low bits of this generator repeat quickly, the lowest simply alternating, so they are
    // shifted out; otherwise a plane of 2 levels would be plain stripes. Levels must not be 0.
    v = (s >> 8) % levels;
  }
  return p;
}

inline uint8_t DepthOf(uint32_t levels) { return XieDepthOfLevels(levels); }
// Bits per pixel in a line.
inline uint32_t StrideOf(uint8_t dataClass) {
  return dataClass == BandClassBit ? 1 : dataClass == BandClassByte ? 8 : dataClass == BandClassPair ? 16 : 32;
}

inline std::vector<Plane> SourceImage;  // what the source delivers
inline std::vector<Plane> DomainImage;  // what the second source (a control plane) delivers
inline std::vector<Plane> SinkImage;    // what the sink received (formats from its input)

inline BandFormat FormatOf(const Plane &p, uint8_t band) {
  BandFormat f{};
  f.dataClass = p.dataClass;
  f.band = band;
  f.depth = p.dataClass == BandClassUnconstrained ? 32 : DepthOf(p.levels);
  f.width = p.width;
  f.height = p.height;
  f.levels = p.dataClass == BandClassUnconstrained ? 0 : p.levels;
  f.stride = StrideOf(p.dataClass);
  // Line length in bits, rounded up to whole 32-bit words: 23 byte pixels take 184 bits and become
  // 192. The product is 64 bits wide so that very wide lines do not overflow it.
  f.pitch = uint32_t((uint64_t(p.width) * f.stride + 31) / 32 * 32);
  return f;
}

// The test elements take over the codes of the drawable import and export elements, which are thus
// not available in their standard form here. The sources need two codes because ImageOf tells them
// apart by type.
constexpr uint16_t SourceType = ElementImportDrawable, DomainSourceType = ElementImportDrawablePlane;
constexpr uint16_t SinkType = ElementExportDrawable;

inline const std::vector<Plane> &ImageOf(const FloElement *e) {
  return XieElementTypeOf(e) == DomainSourceType ? DomainImage : SourceImage;
}

// Band count and formats come from the global images, so a test has to fill these before it sends
// the request.
inline int ValidateSource(Photoflo *, FloElement *e) {
  const std::vector<Plane> &image = ImageOf(e);
  e->bandCount = uint8_t(image.size());
  for (uint8_t b = 0; b < e->bandCount; b++) e->outFormats[b] = FormatOf(image[b], b);
  return 1;
}
// Copies what the element under test declared as its output, so that element has to be validated
// before the sink. The formats later tell KeepInit how to read the lines.
inline int ValidateSink(Photoflo *, FloElement *e) {
  const FloElement *source = e->inputs[0].srcElement;
  e->inputs[0].bandCount = e->bandCount = source->bandCount;
  for (int b = 0; b < 3; b++) e->inputs[0].formats[b] = e->outFormats[b] = source->outFormats[b];
  return 1;
}
inline const ElementCheckOps SourceChecks = {ValidateSource, nullptr};
inline const ElementCheckOps SinkChecks = {ValidateSink, nullptr};

// The element is made by the common test helper and only its checks are replaced; a null result is
// passed on.
inline FloElement *DefineSource(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *made = DefineTestElement(flo, tag, element);
  if (made) made->checkOps = &SourceChecks;
  return made;
}
inline FloElement *DefineSink(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *made = DefineTestElement(flo, tag, element);
  if (made) made->checkOps = &SinkChecks;
  return made;
}

inline int SourceCreate(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 8, false, false); }
inline int SourceInit(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
// Every line of every band, returning when a consumer became ready.
inline int SourceActivate(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  for (uint8_t b = 0; b < e->bandCount; b++) {
    ElementBandState &out = ep->outputs[b];
    const Plane &plane = ImageOf(e)[b];
    int cls = XieClassIndex(plane.dataClass);
    // Progress is kept in out.current, so an activation that ended early on a null line goes on
    // from the same line when called again.
    while (out.current < plane.height) {
      uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
      if (!line) return 0;
      // Only the pixels of the line are written below, so clearing it first keeps the padding
      // after the last one defined.
      std::memset(line, 0, out.pitch);
      for (uint32_t x = 0; x < plane.width; x++) XieSetPixelAt(line, cls, x, plane.At(x, out.current));
      out.current++;
    }
    XieForwardDestStrips(flo, ep, &out);
  }
  return 0;
}

inline int KeepCreate(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 8, false, false); }
inline int KeepInit(Photoflo *flo, FloElement *e) {
  // Each run starts with empty planes, so a test that needs an earlier result has to copy it
  // before the next Run.
  SinkImage.assign(e->bandCount, Plane{});
  for (uint8_t b = 0; b < e->bandCount; b++) {
    const BandFormat &f = e->inputs[0].formats[b];
    // The height starts at 0 and counts received lines, which lets tests detect a run that stopped
    // short. Formats without levels get 2 as a nonzero placeholder, with the class passed
    // explicitly.
    SinkImage[b] = MakePlane(f.width, 0, f.levels ? f.levels : 2, f.dataClass);
  }
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}
inline int KeepActivate(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  for (uint8_t b = 0; b < e->bandCount; b++) {
    ElementBandState &in = ep->inputs[0].bands[b];
    Plane &plane = SinkImage[b];
    int cls = XieClassIndex(plane.dataClass);
    for (uint8_t *line = XieCurrentSrcLine(flo, ep, &in); line; line = XieNextSrcLine(flo, ep, &in)) {
      for (uint32_t x = 0; x < plane.width; x++) plane.pixels.push_back(XiePixelAt(line, cls, x));
      plane.height++;
    }
    XieReleaseSrcLines(flo, ep, &in);
    // The input may run dry between strips, so the output is closed only when the input is marked
    // final and no strip is left.
    if (in.final && XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[b]);
  }
  return 0;
}
inline int PlainReset(Photoflo *flo, FloElement *e) { return XieResetElement(flo, e); }

inline const ElementOps SourceOps = {SourceCreate, SourceInit, SourceActivate, PlainReset, XieDestroyElement};
inline const ElementOps KeepOps = {KeepCreate, KeepInit, KeepActivate, PlainReset, XieDestroyElement};

// One element in wire form, built field by field in the client's order.
struct ElementBytes {
  Wire w;
  explicit ElementBytes(bool swapped, uint16_t type) {
    w.swapped = swapped;
    // The second word is a placeholder for the length, which Done writes at byte 2.
    w.Card16(type).Card16(0);
  }
  ElementBytes &C8(unsigned v) { return w.Card8(v), *this; }
  ElementBytes &C16(unsigned v) { return w.Card16(v), *this; }
  ElementBytes &C32(uint32_t v) { return w.Card32(v), *this; }
  // Sent as its bit pattern through C32, so a float is swapped like any other 32-bit field.
  ElementBytes &F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return C32(v);
  }
  // The length word, once every field is in.
  std::vector<uint8_t> Done() {
    while (w.bytes.size() % 4) w.Card8(0);
    uint16_t words = uint16_t(w.bytes.size() / 4);
    // The length is copied straight into the bytes and bypasses Wire, so it has to be swapped
    // here.
    if (w.swapped) words = Swap16(words);
    std::memcpy(w.bytes.data() + 2, &words, 2);
    return w.bytes;
  }
};

// The bool parameter of each test chooses the byte order: false sends the native one and true the
// swapped one.
class SpatialTest : public XieRunTest {
 protected:
  void SetUp() override {
    XieRunTest::SetUp();
    // Works on a copy of the standard table, so replacing the source and sink entries leaves the
    // shared one unchanged.
    for (int t = 0; t <= XieLastElementType; t++) defines[size_t(t)] = XieStandardElementDefines[t];
    defines[SourceType] = defines[DomainSourceType] = DefineSource;
    defines[SinkType] = DefineSink;
    XieElementDefines = defines;
    selectors[SourceType].vectors.vector[0] = selectors[DomainSourceType].vectors.vector[0] = &SourceOps;
    selectors[SinkType].vectors.vector[0] = &KeepOps;
    savedBudget = Xie.runBudget;
    // Large enough for ordinary runs to finish within their request. Tests of continuing runs
    // lower it afterwards, and TearDown puts the saved value back.
    Xie.runBudget = 1u << 30;
    SourceImage.clear();
    DomainImage.clear();
    SinkImage.clear();
    space = client(0).Id(1);
    ASSERT_EQ(Create(client(0), CreatePhotospace, space), 0);
  }
  void TearDown() override {
    Xie.runBudget = savedBudget;
    XieRunTest::TearDown();
  }

  bool Swapped() { return GetParam(); }
  ElementBytes Element(uint16_t type) { return ElementBytes(Swapped(), type); }
  std::vector<uint8_t> Source() { return ElementBytes(Swapped(), SourceType).Done(); }
  std::vector<uint8_t> DomainSource() { return ElementBytes(Swapped(), DomainSourceType).Done(); }
  std::vector<uint8_t> Sink(uint16_t tag) { return ElementBytes(Swapped(), SinkType).C16(tag).Done(); }

  // ExecuteImmediate of source, element, sink; the flo errors seen.
  std::vector<int> Run(const std::vector<uint8_t> &element, bool notify = false) {
    return RunList({Source(), element, Sink(2)}, notify);
  }
  // The request itself is expected to succeed even when the flo fails; the failure shows only in
  // the returned classes, and an empty list means none. Each call uses a new flo identifier,
  // counted up from 100.
  std::vector<int> RunList(const std::vector<std::vector<uint8_t>> &elements, bool notify = false) {
    TestClient &c = client(0);
    Wire w =
        Body(c).Card32(space).Card32(c.Id(100 + floCount)).Card16(unsigned(elements.size())).Card8(notify).Card8(0);
    floCount++;
    for (const auto &e : elements) w.Append(e.data(), e.size());
    EXPECT_EQ(XieRequest(c, ExecuteImmediate, w), 0);
    return FloErrorClasses(c);
  }

  // Rounds of the work queue until no run goes on from it (at most
  // `limit`); `between` runs before each round.
  template <typename Between>
  int Continue(Between between, int limit = 100000) {
    // Returns the rounds used. A run that never ends gives the limit instead of hanging the test.
    int rounds = 0;
    for (; rounds < limit && !XieListEmpty(Xie.continuingRuns); rounds++) {
      between();
      RunWorkQueue();
    }
    return rounds;
  }
  int Continue() {
    return Continue([] {});
  }

  uint32_t space = 0;
  uint32_t floCount = 0;
  uint32_t savedBudget = 0;
  ElementDefineProc defines[XieLastElementType + 1] = {};
};

}  // namespace xie_test
