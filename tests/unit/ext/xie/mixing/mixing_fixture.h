// Photoflos of real process elements between a test source and a test
// sink, run through ExecuteImmediate in either byte order: the source
// serves images of any class and band count from a table, the sink keeps
// every line it receives, and element bytes are written field by field
// in the client's byte order.  Colormaps are made on the test screen for
// the elements that read them.
#pragma once
#include <cmath>
#include <cstring>
#include <list>
#include <vector>

#include "colormap.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/xie_run_fixture.h"
#include "resource.h"
#include "screen.h"

namespace xie_mixing {

using namespace xie_test;

// An image the source serves: up to three bands, lines of pitch bytes.
struct TestImage {
  // Bands beyond this count keep zeroed formats and empty data, so Line, Set and SetFloat must be
  // given b below bands.
  uint8_t bands = 1;
  BandFormat formats[3] = {};
  std::vector<uint8_t> data[3];

  // Gives the bands one shared geometry and zeroed pixels, so a test sets just the pixels it cares
  // about. Stride and pitch are in bits, with lines padded to 32-bit words: 3 byte pixels make 24
  // bits and a pitch of 32, 40 bit pixels a pitch of 64. Unconstrained bands get depth 32 and
  // levels 0 whatever the caller passes.
  static TestImage Of(uint8_t bands, uint8_t dataClass, uint32_t width, uint32_t height, uint32_t levels) {
    TestImage image;
    image.bands = bands;
    uint32_t stride = dataClass == BandClassBit    ? 1
                      : dataClass == BandClassByte ? 8
                      : dataClass == BandClassPair ? 16
                                                   : 32;
    for (uint8_t b = 0; b < bands; b++) {
      BandFormat &f = image.formats[b];
      f = BandFormat{.dataClass = dataClass,
                     .band = b,
                     .interleave = 0,
                     .depth = uint8_t(dataClass == BandClassUnconstrained ? 32 : XieDepthOfLevels(levels)),
                     .width = width,
                     .height = height,
                     .levels = dataClass == BandClassUnconstrained ? 0 : levels,
                     .stride = stride,
                     .pitch = (width * stride + 31) / 32 * 32};
      image.data[b].assign(size_t(f.pitch / 8) * height, 0);
    }
    return image;
  }
  uint8_t *Line(uint8_t b, uint32_t y) { return data[b].data() + size_t(formats[b].pitch / 8) * y; }
  // v is not compared with levels here, which lets a test plant a pixel past its band's levels.
  void Set(uint8_t b, uint32_t x, uint32_t y, uint32_t v) {
    XieSetPixelAt(Line(b, y), XieClassIndex(formats[b].dataClass), x, v);
  }
  void SetFloat(uint8_t b, uint32_t x, uint32_t y, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Set(b, x, y, bits);
  }
};

// Elements carry an index into this table, and the source looks it up at validation and again when
// it runs, so the table must stay unchanged from AddImage until Execute returns.
inline std::vector<TestImage> Images;
// What the sink received: its input's formats and every line.
inline uint8_t SinkBands = 0;
// Filled when the sink is validated, so the formats are known even for a run that ends before a
// line arrives.
inline BandFormat SinkFormats[3];
inline std::vector<std::vector<uint8_t>> SinkLines[3];

// at() throws when line y never arrived; x is not checked against the width.
inline uint32_t SinkPixel(uint8_t b, uint32_t x, uint32_t y) {
  return XiePixelAt(SinkLines[b].at(y).data(), XieClassIndex(SinkFormats[b].dataClass), x);
}
inline float SinkFloat(uint8_t b, uint32_t x, uint32_t y) {
  uint32_t bits = SinkPixel(b, x, y);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The source: field 0 the index of its image.
inline int ValidateSource(Photoflo *, FloElement *e) {
  // Byte 4 is the first field, after the 2-byte type and 2-byte length that Add writes. An index
  // past the table throws.
  const TestImage &image = Images.at(XieField16(e, 4));
  e->bandCount = image.bands;
  for (uint8_t b = 0; b < 3; b++) e->outFormats[b] = image.formats[b];
  return 1;
}
inline const ElementCheckOps SourceChecks = {ValidateSource, nullptr};
inline FloElement *DefineSource(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  return XieDefineElement(flo, tag, element,
                          {.words = 2,
                           .exact = true,
                           .inputCount = 1,
                           .paramSize = 0,
                           .flags = ElementIsImport,
                           .layout = "ss",
                           .checkOps = &SourceChecks,
                           .required = {}});
}
inline int SourceInit(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
// Delivers the whole image in one activation, band after band. out.current is also the image line
// to copy, so it moves on after the memcpy. Copying pitch / 8 bytes relies on the output having
// the image's own format, as ValidateSource set it. A null line ends the activation early.
inline int SourceActivate(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  TestImage &image = Images.at(XieField16(e, 4));
  for (uint8_t b = 0; b < image.bands; b++) {
    ElementBandState &out = ep->outputs[b];
    while (out.current < out.format->height) {
      uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
      if (!line) return 0;
      std::memcpy(line, image.Line(b, out.current), out.format->pitch / 8);
      out.current++;
    }
    XieForwardDestStrips(flo, ep, &out);
  }
  return 0;
}

// The sink: field 0 its source.
inline int ValidateSink(Photoflo *, FloElement *e) {
  // The source's outFormats are passed on unchanged, so the source has to be validated before the
  // sink.
  const FloElement *source = e->inputs[0].srcElement;
  e->inputs[0].bandCount = e->bandCount = SinkBands = source->bandCount;
  for (uint8_t b = 0; b < 3; b++) SinkFormats[b] = e->inputs[0].formats[b] = e->outFormats[b] = source->outFormats[b];
  return 1;
}
inline const ElementCheckOps SinkChecks = {ValidateSink, nullptr};
inline FloElement *DefineSink(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *made = XieDefineElement(flo, tag, element,
                                      {.words = 2,
                                       .exact = true,
                                       .inputCount = 1,
                                       .paramSize = 0,
                                       .flags = ElementIsExport,
                                       .layout = "ss",
                                       .checkOps = &SinkChecks,
                                       .required = {4}});
  if (made) made->inputs[0].srcTag = XieField16(made, 4);
  return made;
}
inline int SinkInit(Photoflo *flo, FloElement *e) {
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}
// Takes the lines available now and appends them, so over several activations a line's place in
// SinkLines is still its y. Each copy includes the line's padding.
inline int SinkActivate(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  for (uint8_t b = 0; b < e->bandCount; b++) {
    ElementBandState &in = ep->inputs[0].bands[b];
    while (in.current < in.availEnd) {
      uint8_t *line = XieGetSrcLines(flo, ep, &in, 1, 1);
      if (!line) break;
      SinkLines[b].emplace_back(line, line + in.format->pitch / 8);
      in.current++;
    }
    XieReleaseSrcLines(flo, ep, &in);
    // The output closes once the input is final and read to its end. After a break on a null line
    // current is still below availEnd, so the band stays open for a later activation.
    if (in.final && in.current >= in.availEnd) XieCloseDestBand(flo, ep, &ep->outputs[b]);
  }
  return 0;
}
inline int DestroyPlain(Photoflo *flo, FloElement *e) { return XieDestroyElement(flo, e); }
inline int CreatePlain(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 16, false, false); }
inline const ElementOps SourceOps = {CreatePlain, SourceInit, SourceActivate, XieResetElement, DestroyPlain};
inline const ElementOps SinkOps = {CreatePlain, SinkInit, SinkActivate, XieResetElement, DestroyPlain};

// The test elements borrow the type numbers of two standard elements, which cannot be used in a
// flo while these tables are in force.
constexpr uint16_t SourceType = ElementImportDrawable;
constexpr uint16_t SinkType = ElementExportDrawable;

// The standard create table with the source and the sink.
inline std::vector<ElementDefineProc> MixingDefines() {
  // Rows are indexed by element type, so the + 1 takes in the row of XieLastElementType itself.
  std::vector<ElementDefineProc> rows(XieStandardElementDefines, XieStandardElementDefines + XieLastElementType + 1);
  rows[SourceType] = DefineSource;
  rows[SinkType] = DefineSink;
  return rows;
}

inline uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

class MixingTest : public XieRunTest {
 protected:
  static constexpr uint32_t Flo = 7;
  uint32_t Space = 0;

  void SetUp() override {
    XieRunTest::SetUp();
    defines = MixingDefines();
    // The global keeps a raw pointer into the vector, as XieElementSelectors does below, so both
    // vectors are members and must not grow during a test.
    XieElementDefines = defines.data();
    selectors =
        std::vector<ElementSelector>(XieStandardElementSelectors, XieStandardElementSelectors + XieLastElementType + 1);
    // The standard choose procedure stays; the ops listed with it become the test's own.
    selectors[SourceType] = {selectors[SourceType].choose, {{&SourceOps}}};
    selectors[SinkType] = {selectors[SinkType].choose, {{&SinkOps}}};
    XieElementSelectors = selectors.data();
    screen.CreateColormap = [](ColormapRecord *) { return true; };
    screen.StoreColors = [](ColormapRecord *, int, WireColorItem *) {};
    screen.UninstallColormap = [](ColormapRecord *) {};
    screen.FreeColormap = [](ColormapRecord *) {};
    screen.RoundColour = [](uint16_t *, uint16_t *, uint16_t *, VisualRecord *) {};
    Images.clear();
    ClearSink();
    Space = client(0).Id(1);
    ASSERT_EQ(Create(client(0), CreatePhotospace, Space), 0);
  }
  void TearDown() override {
    // The colormaps go before the base class tears down, while the visuals they were made with
    // still exist.
    for (uint32_t id : colormaps) ReleaseResourceOfType(id, ResourceTypeColormap, false);
    Images.clear();
    ClearSink();
    XieRunTest::TearDown();
  }
  static void ClearSink() {
    for (auto &lines : SinkLines) lines.clear();
    SinkBands = 0;
  }

  std::vector<ElementDefineProc> defines;
  std::vector<uint32_t> colormaps;
  // A list, because MakeMap hands out the address of each record and a vector would move its
  // records as it grows.
  std::list<VisualRecord> visuals;

  // Element fields in the client's byte order.
  Wire Fields() { return Body(client(0)); }
  static void Add(Wire &list, uint16_t type, const Wire &fields) {
    // A list starts as a plain Wire, so it takes its byte order from the fields. The length below
    // counts 4-byte words with the header: 4 bytes of fields give 1 + 4 / 4 = 2. Fields must
    // therefore fill whole words.
    list.swapped = fields.swapped;
    list.Card16(type).Card16(unsigned(1 + fields.bytes.size() / 4));
    list.Append(fields.bytes.data(), fields.bytes.size());
  }
  // Source (phototag n) of image index.
  void AddSource(Wire &list, uint16_t image) { Add(list, SourceType, Fields().Card16(image).Card16(0)); }
  // source is a phototag, counted from 1 by place in the list, whereas AddSource takes an image
  // index counted from 0.
  void AddSink(Wire &list, uint16_t source) { Add(list, SinkType, Fields().Card16(source).Card16(0)); }
  uint16_t AddImage(const TestImage &image) {
    Images.push_back(image);
    return uint16_t(Images.size() - 1);
  }

  // Runs the elements; the flo error class of the run (0 when it ended
  // done).
  int Execute(const Wire &list, uint16_t count) {
    // SinkActivate appends, so lines of an earlier run would sit in front of this one's. count
    // must be the number of elements in list, sink included.
    ClearSink();
    TestClient &c = client(0);
    Wire w = Body(c).Card32(Space).Card32(Flo).Card16(count).Card8(1).Card8(0);
    w.Append(list.bytes.data(), list.bytes.size());
    // The request itself returns 0 even when the flo fails; the failure is read from the client's
    // recorded errors.
    EXPECT_EQ(XieRequest(c, ExecuteImmediate, w), 0);
    std::vector<int> classes = FloErrorClasses(c);
    if (!classes.empty()) return classes[0];
    std::vector<int> done = DoneOutcomes(c);
    EXPECT_EQ(done.size(), 1u) << "the run did not end";
    return done.empty() ? -1 : 0;
  }
  // The last Flo error's phototag, element type and specific fields.
  SeenError LastFloError() { return ErrorSeen(client(0)); }

  // A colormap of `entries` cells of the visual class, every cell written
  // with the colour colour(i).
  template <typename Colour>
  ColormapRecord *MakeMap(const VisualRecord &model, Colour colour) {
    ColormapRecord *cm = nullptr;
    uint32_t id = FakeClientID(0);
    VisualRecord &visual = visuals.emplace_back(model);  // lives as long as the colormap
    EXPECT_EQ(MakeColormap(id, &screen, &visual, &cm, AllocAll, 0), ErrorSuccess);
    colormaps.push_back(id);
    std::vector<WireColorItem> items;
    uint32_t cells = visual.colormapEntries;
    for (uint32_t i = 0; i < cells; i++) {
      WireColorItem item{};
      // On a decomposed visual one item addresses cell i of all three primaries: with offsets 16,
      // 8 and 0, i = 5 gives pixel 0x050505. Without masks the pixel is the plain index.
      item.pixel = visual.redMask ? (i << visual.redOffset | i << visual.greenOffset | i << visual.blueOffset) : i;
      colour(i, item);
      // DoRed, DoGreen and DoBlue together (1 | 2 | 4). The item starts zeroed, so a primary the
      // callback leaves alone is stored as 0.
      item.flags = 7;
      items.push_back(item);
    }
    // Odd X visual classes are the writable ones (GrayScale 1, PseudoColor 3, DirectColor 5); for
    // an even class the colours are computed but not stored.
    if (cm && (visual.visualClass & 1)) ColormapStoreColors(cm, int(items.size()), items.data());
    return cm;
  }
};

}  // namespace xie_mixing
