// Whole photoflo runs through the level and colour elements: a three-band
// byte image of about 1 MiB made by an import, put through ConvertFromRGB
// (YCbCr in fixed point, CIELAB in floats from bytes), Constrain
// (CLIP-SCALE and HARD-CLIP, byte to byte) or Blend (two sources), and
// taken by an export.  Each is printed beside the memset of 1 MiB.
#include <cstring>
#include <vector>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "floors.h"

namespace {

constexpr uint32_t Width = 1024, Lines = 341;

int ValidateEnd(Photoflo *, FloElement *e) {
  if (e->flags & ElementIsImport) {
    e->bandCount = 3;
    for (uint8_t b = 0; b < 3; b++) e->outFormats[b] = {BandClassByte, b, 0, 8, Width, Lines, 256, 8, Width * 8};
    return 1;
  }
  const FloElement *source = e->inputs[0].srcElement;
  e->bandCount = e->inputs[0].bandCount = source->bandCount;
  for (uint8_t b = 0; b < 3; b++) e->outFormats[b] = e->inputs[0].formats[b] = source->outFormats[b];
  return 1;
}
const ElementCheckOps EndChecks = {ValidateEnd, nullptr};

// Type 4 makes the image; type 33 takes its field's phototag.
FloElement *DefineEnd(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  bool import = XieProtocolElementType(element) == ElementImportDrawable;
  FloElement *e = XieDefineElement(flo, tag, element,
                                   {.words = 2,
                                    .exact = true,
                                    .inputCount = 1,
                                    .paramSize = 0,
                                    .flags = uint8_t(import ? ElementIsImport : ElementIsExport),
                                    .layout = "ss",
                                    .checkOps = &EndChecks,
                                    .required = {}});
  if (e && !import) e->inputs[0].srcTag = XieField16(e, 4);
  return e;
}

int Create(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 0, false, false); }
int InitMaker(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
int InitTaker(Photoflo *flo, FloElement *e) {
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}
int Make(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  for (uint8_t b = 0; b < 3; b++) {
    ElementBandState &out = ep->outputs[b];
    while (out.current < Lines) {
      uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
      if (!line) return 0;
      for (uint32_t x = 0; x < Width; x++) line[x] = uint8_t(x * (b + 1) + out.current);
      out.current++;
    }
    XieForwardDestStrips(flo, ep, &out);
  }
  return 0;
}
int Take(Photoflo *flo, FloElement *e, ElementPrivate *ep) {
  for (uint8_t b = 0; b < e->bandCount; b++) {
    ElementBandState &in = ep->inputs[0].bands[b];
    in.current = in.availEnd;
    XieReleaseSrcLines(flo, ep, &in);
    if (in.final && XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[b]);
  }
  return 0;
}
const ElementOps MakerOps = {Create, InitMaker, Make, XieResetElement, XieDestroyElement};
const ElementOps TakerOps = {Create, InitTaker, Take, XieResetElement, XieDestroyElement};

// Little-endian element bytes (the flo has no client).
struct Bytes {
  std::vector<uint8_t> v;
  Bytes &U16(uint16_t x) { return v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)), *this; }
  Bytes &U32(uint32_t x) { return U16(uint16_t(x)).U16(uint16_t(x >> 16)); }
  Bytes &F(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    return U32(x);
  }
};

// The element under test at phototag 2 (or 3 for Blend's second source).
Bytes Element(int which) {
  Bytes p;
  auto header = [&](uint16_t type, uint16_t words) { p.U16(type).U16(words); };
  switch (which) {
    case 0:  // ConvertFromRGB YCbCr
      header(ElementConvertFromRGB, 12);
      p.U16(1).U16(0).U16(6).U16(9).U32(256).U32(256).U32(256).F(0.299f).F(0.587f).F(0.114f).F(0).F(128).F(128);
      break;
    case 1:                               // ConvertFromRGB CIELAB of bytes
      header(ElementConvertFromRGB, 13);  // 9 floats and the white adjust: 10 words
      p.U16(1).U16(0).U16(2).U16(10);
      for (float m : {0.41f, 0.36f, 0.18f, 0.21f, 0.72f, 0.07f, 0.02f, 0.12f, 0.95f}) p.F(m);
      p.U16(0).U16(0);
      break;
    case 2:  // Constrain CLIP-SCALE to 16 levels
      header(ElementConstrain, 18);
      p.U16(1).U16(0).U32(16).U32(16).U32(16).U16(2).U16(12);
      for (int i = 0; i < 3; i++) p.F(0);
      for (int i = 0; i < 3; i++) p.F(255);
      for (int i = 0; i < 3; i++) p.U32(0);
      for (int i = 0; i < 3; i++) p.U32(15);
      break;
    case 3:  // Constrain HARD-CLIP to 16 levels
      header(ElementConstrain, 6);
      p.U16(1).U16(0).U32(16).U32(16).U32(16).U16(4).U16(0);
      break;
    default:  // Blend of two sources
      header(ElementBlend, 10);
      p.U16(1).U16(2).U16(0).U16(0).U32(0).U32(0).U16(0).U16(7).F(0).F(0).F(0).F(0.25f);
  }
  return p;
}

struct ColourRun {
  ElementDefineProc defines[XieLastElementType + 1];
  ElementSelector selectors[XieLastElementType + 1];
  std::vector<uint8_t> list;
  Photoflo *flo = nullptr;

  explicit ColourRun(int which) {
    for (int type = 0; type <= XieLastElementType; type++) {
      defines[type] = XieStandardElementDefines[type];
      selectors[type] = XieStandardElementSelectors[type];
    }
    defines[ElementImportDrawable] = defines[ElementExportDrawable] = DefineEnd;
    selectors[ElementImportDrawable].vectors.vector[0] = &MakerOps;
    selectors[ElementExportDrawable].vectors.vector[0] = &TakerOps;
    XieElementDefines = defines;
    XieElementSelectors = selectors;
    Xie.runBudget = UINT32_MAX;
    bool blend = which == 4;
    Bytes b;
    b.U16(ElementImportDrawable).U16(2).U32(0);
    if (blend) b.U16(ElementImportDrawable).U16(2).U32(0);
    Bytes e = Element(which);
    b.v.insert(b.v.end(), e.v.begin(), e.v.end());
    b.U16(ElementExportDrawable).U16(2).U16(blend ? 3 : 2).U16(0);
    list = b.v;
    flo = XieBuildFlo(nullptr, uint16_t(blend ? 4 : 3), list.data(), uint32_t(list.size()));
  }
  ~ColourRun() {
    XieDeletePhotoflo(flo, 0);
    XieElementDefines = XieStandardElementDefines;
    XieElementSelectors = XieStandardElementSelectors;
    Xie.runBudget = XieDefaultRunBudget;
  }
};

void BM_XieColourRun(benchmark::State &state) {
  ColourRun run(int(state.range(0)));
  for (auto _ : state) {
    XieExecuteFlo(nullptr, run.flo);
    if (FloFailed(run.flo)) {
      state.SkipWithError("the run failed");
      break;
    }
  }
  floors::SetFloor(state, "memset/1048576");
  floors::CountBytes(state, size_t(Width) * Lines * 3);
}
BENCHMARK(BM_XieColourRun)
    ->Name("xie/level-colour-run/1MiB")
    ->ArgName("ycbcr0-lab1-clipscale2-hardclip3-blend4")
    ->DenseRange(0, 4);

}  // namespace
