// Photoflos of the real process elements, run through the real requests in
// either byte order: test sources that send given pixels (or a LUT) in the
// formats a photo import would give them, and a test sink that keeps every
// line it is sent, so that a test compares each element's output with its
// own model of the formula, pixel by pixel.
#pragma once
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "ext/xie/flo/roi_region.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/protocol/xie_values.h"
#include "ext/xie/xie_run_fixture.h"

namespace xie_process_test {

using namespace xie_test;

// One band: its format and its pixels row by row (unconstrained pixels as
// their float bits; a LUT's entries as one row).
struct Plane {
  BandFormat format;
  std::vector<uint32_t> pixels;
  uint32_t received = 0;     // kept lines
  bool paddingClean = true;  // kept lines: every bit past the last pixel of each line 0
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * format.width + x]; }
  float FloatAt(uint32_t x, uint32_t y) const {
    uint32_t bits = At(x, y);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};
using Image = std::vector<Plane>;

inline uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// A constant as the server reads its word: exponent 0 and 255 are
// ordinary exponents, so NaN and infinity words are large finite values.
inline double Decoded(float f) {
  uint32_t word = BitsOf(f);
  if ((word & 0x7FFFFFFF) == 0) return 0;
  double v = std::ldexp(1.0 + double(word & 0x7FFFFF) / double(1 << 23), int(word >> 23 & 0xFF) - 127);
  return word >> 31 ? -v : v;
}
inline float FloatOfWord(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}
// A band of `levels` levels (0: unconstrained) whose pixel (x, y) is
// value(x, y).
inline Plane Band(uint32_t width, uint32_t height, uint32_t levels, const std::function<uint32_t(uint32_t, uint32_t)> &value) {
  Plane p{};
  BandFormat &f = p.format;
  f.width = width;
  f.height = height;
  f.levels = levels;
  if (levels == 0) {
    f.dataClass = BandClassUnconstrained;
    f.depth = f.stride = 32;
  } else {
    f.depth = XieDepthOfLevels(levels);
    f.dataClass = f.depth == 1 ? BandClassBit : f.depth <= 8 ? BandClassByte : f.depth <= 16 ? BandClassPair : BandClassQuad;
    f.stride = f.depth == 1 ? 1 : f.depth <= 8 ? 8 : f.depth <= 16 ? 16 : 32;
  }
  f.pitch = uint32_t(XiePitchBits(width, f.stride).value());
  p.pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) p.pixels[size_t(y) * width + x] = value(x, y);
  return p;
}
inline Plane FloatBand(uint32_t width, uint32_t height, const std::function<float(uint32_t, uint32_t)> &value) {
  return Band(width, height, 0, [&](uint32_t x, uint32_t y) { return BitsOf(value(x, y)); });
}
// A LUT band: its entries, the levels they are of and the band order
// (1 LSFirst, 2 MSFirst).
inline Plane LutBand(const std::vector<uint32_t> &entries, uint32_t levels, uint32_t order = 1) {
  Plane p{};
  p.format.dataClass = BandClassLUT;
  p.format.width = order;
  p.format.height = uint32_t(entries.size());
  p.format.levels = levels;
  p.pixels = entries;
  return p;
}
// An ROI band: the record of the region of the rectangles, one byte an
// entry.
inline Plane RoiBand(const std::vector<XieBox> &rects) {
  XieRegion *region =
      rects.size() == 1 ? XieRegionCreate(&rects[0], 1) : XieRegionCreate(nullptr, uint32_t(rects.size()));
  for (size_t i = 0; rects.size() > 1 && i < rects.size(); i++)
    XieBoxesOf(region->data)[region->data->count++] = rects[i];
  bool overlap;
  EXPECT_TRUE(XieRegionValidate(region, &overlap));
  std::vector<uint8_t> record(XieROIRecordSize(region).value());
  XieWriteROIRecord(region, record.data());
  XieRegionDestroy(region);
  Plane p{};
  p.format.dataClass = BandClassROI;
  p.format.levels = 256;
  p.pixels.assign(record.begin(), record.end());
  return p;
}
inline bool InRects(const std::vector<XieBox> &rects, int64_t x, int64_t y) {
  for (const XieBox &r : rects)
    if (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2) return true;
  return false;
}
inline uint8_t EntryBytesOf(uint32_t levels) { return levels <= 256 ? 1 : levels <= 65536 ? 2 : 4; }

// The images the sources send (field 0 of a source: the index) and what
// each sink kept, by its phototag.
inline std::vector<Image> Sources;
inline std::map<uint16_t, Image> Kept;

constexpr uint16_t SourceType = ElementImportDrawable, SinkType = ElementExportDrawable;

inline int ValidateSource(Photoflo *, FloElement *e) {
  const Image &image = Sources.at(XieField16(e, 4));
  e->bandCount = uint8_t(image.size());
  for (uint8_t b = 0; b < image.size(); b++) {
    e->outFormats[b] = image[b].format;
    e->outFormats[b].band = b;
  }
  return 1;
}
inline int ValidateSink(Photoflo *, FloElement *e) {
  const FloElement *source = e->inputs[0].srcElement;
  e->inputs[0].bandCount = e->bandCount = source->bandCount;
  for (int b = 0; b < 3; b++) e->inputs[0].formats[b] = e->outFormats[b] = source->outFormats[b];
  return 1;
}
inline const ElementCheckOps SourceChecks = {.validate = ValidateSource, .conclude = nullptr};
inline const ElementCheckOps SinkChecks = {.validate = ValidateSink, .conclude = nullptr};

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

inline int InitSource(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
inline int InitSink(Photoflo *flo, FloElement *e) {
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}

// Writes the lines (or the LUT entries) of every band, returning when a
// consumer became ready; activated again, it goes on where it stopped.
inline int SourceActivate(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  const Image &image = Sources.at(XieField16(e, 4));
  for (uint8_t b = 0; b < image.size(); b++) {
    const Plane &plane = image[b];
    ElementBandState &out = ep->outputs[b];
    if (!(ep->openOutputs & (1u << b))) continue;
    if (plane.format.dataClass == BandClassLUT || plane.format.dataClass == BandClassROI) {
      // The whole table or record in one strip of bytes, as the LUT and
      // ROI imports send it.
      uint8_t size = EntryBytesOf(plane.format.levels);
      uint32_t bytes = uint32_t(plane.pixels.size()) * size;
      XieStrip *strip = XieAllocStrip(flo, out.format, 0, bytes, bytes, true);
      if (!strip) return 0;
      for (size_t i = 0; i < plane.pixels.size(); i++) std::memcpy(strip->data + i * size, &plane.pixels[i], size);
      strip->final = 1;
      XieListAppend(out.strips, *strip);
      out.queued += bytes;
      out.availEnd = out.current = bytes;
      out.final = 1;
      XieForwardDestStrips(flo, ep, &out);
      continue;
    }
    int classIndex = XieClassIndex(plane.format.dataClass);
    while (out.current < plane.format.height) {
      uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
      if (!line) return 0;
      std::memset(line, 0, out.pitch);
      for (uint32_t x = 0; x < plane.format.width; x++)
        XieSetPixelAt(line, classIndex, x, plane.At(x, out.current));
      out.current++;
    }
    XieForwardDestStrips(flo, ep, &out);
  }
  return 0;
}

// Keeps every line that arrives; done when every band has ended.
inline int SinkActivate(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  Image &kept = Kept[e->phototag];
  ElementInputState &input = ep->inputs[0];
  kept.resize(e->inputs[0].bandCount);
  bool done = true;
  for (uint8_t b = 0; b < e->inputs[0].bandCount; b++) {
    ElementBandState &in = input.bands[b];
    Plane &plane = kept[b];
    plane.format = e->inputs[0].formats[b];
    plane.pixels.resize(size_t(plane.format.width) * plane.format.height);
    int classIndex = XieClassIndex(plane.format.dataClass);
    for (uint8_t *line = XieCurrentSrcLine(flo, ep, &in); line; line = XieNextSrcLine(flo, ep, &in)) {
      EXPECT_LT(in.current, plane.format.height);
      plane.received++;
      for (uint32_t x = 0; x < plane.format.width && in.current < plane.format.height; x++)
        plane.pixels[size_t(in.current) * plane.format.width + x] = XiePixelAt(line, classIndex, x);
      uint64_t used = uint64_t(plane.format.width) * plane.format.stride;
      for (uint64_t i = used / 8; i < plane.format.pitch / 8; i++)
        if (line[i] & (i == used / 8 ? uint8_t(0xFF << (used % 8)) : 0xFF)) plane.paddingClean = false;
    }
    XieReleaseSrcLines(flo, ep, &in);
    done = done && in.final && XieListEmpty(in.strips);
  }
  if (done)
    for (uint8_t b = 0; b < e->bandCount; b++) XieCloseDestBand(flo, ep, &ep->outputs[b]);
  return 0;
}

inline int CreateTestPrivate(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 16, false, false); }
inline const ElementOps SourceOps = {.create = CreateTestPrivate,
                                     .initialize = InitSource,
                                     .activate = SourceActivate,
                                     .reset = XieResetElement,
                                     .destroy = XieDestroyElement};
inline const ElementOps SinkOps = {.create = CreateTestPrivate,
                                   .initialize = InitSink,
                                   .activate = SinkActivate,
                                   .reset = XieResetElement,
                                   .destroy = XieDestroyElement};

// An element written field by field in the client's byte order.
struct Element {
  uint16_t type;
  std::vector<std::pair<char, uint32_t>> fields;  // 'b' 8, 's' 16, 'l' 32 bits
  int lengthOverride = -1;
  Element &B(uint32_t v) { return fields.push_back({'b', v}), *this; }
  Element &S(uint32_t v) { return fields.push_back({'s', v}), *this; }
  Element &L(uint32_t v) { return fields.push_back({'l', v}), *this; }
  Element &F(float v) { return L(BitsOf(v)); }
  Element &Length(int words) { return lengthOverride = words, *this; }
  void AppendTo(Wire &w) const {
    size_t bytes = 4;
    for (auto &[kind, v] : fields) bytes += kind == 'b' ? 1 : kind == 's' ? 2 : 4;
    w.Card16(type).Card16(lengthOverride >= 0 ? unsigned(lengthOverride) : unsigned((bytes + 3) / 4));
    for (auto &[kind, v] : fields) {
      if (kind == 'b') w.Card8(v);
      if (kind == 's') w.Card16(v);
      if (kind == 'l') w.Card32(v);
    }
    w.Pad((4 - bytes % 4) % 4);
  }
};
inline Element Make(uint16_t type) {
  Element e;
  e.type = type;
  return e;
}
inline Element SourceOf(uint16_t index) { return Make(SourceType).S(index).S(0); }
inline Element SinkOf(uint16_t src) { return Make(SinkType).S(src).S(0); }
// The process elements by their fields in order; constants left out are 0.
inline Element Arithmetic(uint16_t src1, uint16_t src2, uint8_t op, uint8_t mask, std::array<float, 3> k = {},
                          uint16_t domain = 0, int32_t dx = 0, int32_t dy = 0) {
  return Make(ElementArithmetic).S(src1).S(src2).L(uint32_t(dx)).L(uint32_t(dy)).S(domain).B(op).B(mask).F(k[0]).F(k[1]).F(k[2]);
}
inline Element Logical(uint16_t src1, uint16_t src2, uint8_t op, uint8_t mask, std::array<float, 3> k = {},
                       uint16_t domain = 0, int32_t dx = 0, int32_t dy = 0) {
  Element e = Arithmetic(src1, src2, op, mask, k, domain, dx, dy);
  e.type = ElementLogical;
  return e;
}
inline Element Compare(uint16_t src1, uint16_t src2, uint8_t op, bool combine, uint8_t mask, std::array<float, 3> k = {},
                       uint16_t domain = 0, int32_t dx = 0, int32_t dy = 0) {
  return Make(ElementCompare).S(src1).S(src2).L(uint32_t(dx)).L(uint32_t(dy)).S(domain).B(op).B(combine).F(k[0]).F(k[1]).F(k[2]).B(mask).B(0).S(0);
}
inline Element Math(uint16_t src, uint8_t op, uint8_t mask, uint16_t domain = 0, int32_t dx = 0, int32_t dy = 0) {
  return Make(ElementMath).S(src).S(0).L(uint32_t(dx)).L(uint32_t(dy)).S(domain).B(op).B(mask);
}
inline Element Point(uint16_t src, uint16_t lut, uint8_t mask, uint16_t domain = 0, int32_t dx = 0, int32_t dy = 0) {
  return Make(ElementPoint).S(src).S(lut).L(uint32_t(dx)).L(uint32_t(dy)).S(domain).B(mask).B(0);
}
inline Element BandCombine(uint16_t a, uint16_t b, uint16_t c) { return Make(ElementBandCombine).S(a).S(b).S(c).S(0); }
inline Element BandSelect(uint16_t src, uint8_t band) { return Make(ElementBandSelect).S(src).B(band).B(0); }
inline Element BandExtract(uint16_t src, uint32_t levels, float bias, std::array<float, 3> c) {
  return Make(ElementBandExtract).S(src).S(0).L(levels).F(bias).F(c[0]).F(c[1]).F(c[2]);
}

// The real element definitions and implementations, with the test source
// and sink in the rows of a drawable import and a drawable export.
class ProcessRunTest : public XieRunTest {
 protected:
  void SetUp() override {
    XieRunTest::SetUp();
    std::copy(XieStandardElementDefines, XieStandardElementDefines + XieLastElementType + 1, defines);
    defines[SourceType] = DefineSource;
    defines[SinkType] = DefineSink;
    XieElementDefines = defines;
    selectors.assign(XieStandardElementSelectors, XieStandardElementSelectors + XieLastElementType + 1);
    selectors[SourceType].vectors.vector[0] = &SourceOps;
    selectors[SinkType].vectors.vector[0] = &SinkOps;
    XieElementSelectors = selectors.data();
    savedBudget = Xie.runBudget;
    Xie.runBudget = UINT32_MAX;
    Sources.clear();
    Kept.clear();
    ASSERT_EQ(Create(client(0), CreatePhotospace, client(0).Id(1)), 0);
  }
  void TearDown() override {
    Xie.runBudget = savedBudget;
    Sources.clear();
    Kept.clear();
    XieRunTest::TearDown();
  }

  ElementDefineProc defines[XieLastElementType + 1];
  uint32_t savedBudget = 0;
  uint32_t nextFlo = 10;

  uint16_t AddSource(Image image) {
    Sources.push_back(std::move(image));
    return uint16_t(Sources.size() - 1);
  }

  // Runs the elements as an immediate flo: the flo error class it ended
  // with (0 when it ended done), and the error's fields in `error`.
  int RunFlo(const std::vector<Element> &elements, SeenError *error = nullptr) {
    TestClient &c = client(0);
    Kept.clear();
    Wire w = Body(c).Card32(c.Id(1)).Card32(c.Id(nextFlo++)).Card16(unsigned(elements.size())).Card8(1).Card8(0);
    for (const Element &e : elements) e.AppendTo(w);
    EXPECT_EQ(XieRequest(c, ExecuteImmediate, w), 0);
    std::vector<int> classes = FloErrorClasses(c);
    if (!classes.empty()) {
      if (error) *error = ErrorSeen(c);
      return classes[0];
    }
    EXPECT_EQ(DoneOutcomes(c), std::vector<int>{1}) << "the flo ends done";
    return 0;
  }
  // Runs source(s) → element → sink (the element is phototag `tag`, the
  // sink reads it) and gives what the sink kept.
  Image Output(const std::vector<Element> &elements) {
    std::vector<Element> all = elements;
    all.push_back(SinkOf(uint16_t(elements.size())));
    SeenError error{};
    EXPECT_EQ(RunFlo(all, &error), 0) << "at element " << error.phototag;
    Image &kept = Kept[uint16_t(all.size())];
    for (const Plane &p : kept) EXPECT_EQ(p.received, p.format.height) << "every line of every band arrives once";
    return kept;
  }
};

}  // namespace xie_process_test
