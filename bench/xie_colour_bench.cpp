// Whole photoflo runs through the level and colour elements: a three-band
// byte image of about 1 MiB made by an import, put through ConvertFromRGB
// (YCbCr in fixed point, CIELAB in floats from bytes), Constrain
// (CLIP-SCALE and HARD-CLIP, byte to byte) or Blend (two sources), and
// taken by an export.  Each is printed beside the memset of 1 MiB.
#include <vector>

#include "floors.h"
#include "xie_flo_harness.h"

namespace {

using namespace xie_bench;

constexpr uint32_t Width = 1024, Lines = 341;

int ValidateEnd(Photoflo *, FloElement *e) {
  if (e->flags & ElementIsImport) {
    e->bandCount = 3;
    for (uint8_t b = 0; b < 3; b++) e->outFormats[b] = ByteBand(b, Width, Lines);
  } else {
    TakeSourceFormats(e);
  }
  return 1;
}
const ElementCheckOps EndChecks = {ValidateEnd, nullptr};

// Type 4 makes the image; type 33 takes its field's phototag.
FloElement *DefineColourEnd(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *e = DefineEnd(flo, tag, element, &EndChecks, 2, true, "ss");
  if (e && !(e->flags & ElementIsImport)) e->inputs[0].srcTag = XieField16(e, 4);
  return e;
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
const ElementOps Maker = MakerOps(Make);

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

// Import(s), the element, export.
Bytes ColourList(int which) {
  bool blend = which == 4;
  Bytes b;
  b.U16(ElementImportDrawable).U16(2).U32(0);
  if (blend) b.U16(ElementImportDrawable).U16(2).U32(0);
  b.Append(Element(which));
  b.U16(ElementExportDrawable).U16(2).U16(blend ? 3 : 2).U16(0);
  return b;
}

void BM_XieColourRun(benchmark::State &state) {
  int which = int(state.range(0));
  Flo run(UINT32_MAX,
          {{ElementImportDrawable, DefineColourEnd, &Maker}, {ElementExportDrawable, DefineColourEnd, &TakerOps}},
          uint16_t(which == 4 ? 4 : 3), ColourList(which).v);
  for (auto _ : state) {
    if (!run.Run()) {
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
