// Geometry's bilinear scaling of a 1024x1024 byte image by 0.5 and by 2,
// and a 3x3 Convolve of it, as whole photoflo runs through the elements'
// own activation (a source that makes the lines, the element, a sink that
// takes them), each beside a plain loop doing the same arithmetic per
// output pixel on flat arrays.
#include <cmath>
#include <cstring>
#include <vector>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"
#include "floors.h"

namespace {

constexpr uint32_t Side = 1024;

int ValidateEnd(Photoflo *, FloElement *e) {
  e->bandCount = 1;
  BandFormat &out = e->outFormats[0];
  if (e->flags & ElementIsImport) {
    out = {BandClassByte, 0, 0, 8, Side, Side, 256, 8, Side * 8};
  } else {
    e->inputs[0].bandCount = 1;
    e->inputs[0].formats[0] = out = e->inputs[0].srcElement->outFormats[0];
  }
  return 1;
}
const ElementCheckOps EndChecks = {ValidateEnd, nullptr};

// Type 4 makes the lines, type 33 takes phototag 2's.
FloElement *DefineEnd(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  bool import = XieProtocolElementType(element) == ElementImportDrawable;
  FloElement *e = XieDefineElement(flo, tag, element,
                                   {.words = 1,
                                    .exact = false,
                                    .inputCount = 1,
                                    .paramSize = 0,
                                    .flags = uint8_t(import ? ElementIsImport : ElementIsExport),
                                    .layout = nullptr,
                                    .checkOps = &EndChecks,
                                    .required = {}});
  if (e && !import) e->inputs[0].srcTag = 2;
  return e;
}

int Create(Photoflo *flo, FloElement *e) { return XieCreateElementPrivate(flo, e, 0, false, false); }
int InitMaker(Photoflo *flo, FloElement *e) { return XieInitOutputBands(flo, e, 0, -1); }
int InitTaker(Photoflo *flo, FloElement *e) {
  return XieInitAllInputs(flo, e, 0, 1) && XieInitOutputBands(flo, e, 0, -1);
}
int Make(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &out = ep->outputs[0];
  while (out.current < Side) {
    uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
    if (!line) return 0;
    for (uint32_t x = 0; x < Side; x++) line[x] = uint8_t(x ^ out.current);
    out.current++;
  }
  XieForwardDestStrips(flo, ep, &out);
  return 0;
}
int Take(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  in.current = in.availEnd;
  XieReleaseSrcLines(flo, ep, &in);
  if (in.final && XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[0]);
  return 0;
}
const ElementOps MakerOps = {Create, InitMaker, Make, XieResetElement, XieDestroyElement};
const ElementOps TakerOps = {Create, InitTaker, Take, XieResetElement, XieDestroyElement};

void Put16(std::vector<uint8_t> &w, uint16_t v) { w.insert(w.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t> &w, uint32_t v) {
  Put16(w, uint16_t(v));
  Put16(w, uint16_t(v >> 16));
}
void PutFloat(std::vector<uint8_t> &w, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(w, v);
}

std::vector<uint8_t> GeometryElement(double scale, uint32_t size) {
  std::vector<uint8_t> w;
  Put16(w, ElementGeometry), Put16(w, 0), Put16(w, 1), w.push_back(1), w.push_back(0), Put32(w, size), Put32(w, size);
  for (double v : {1 / scale, 0.0, 0.0, 1 / scale, 0.0, 0.0, 0.0, 0.0, 0.0}) PutFloat(w, float(v));
  Put16(w, 8), Put16(w, 0);
  return w;
}
std::vector<uint8_t> ConvolveElement() {
  std::vector<uint8_t> w;
  Put16(w, ElementConvolve), Put16(w, 0), Put16(w, 1), Put16(w, 0), Put32(w, 0), Put32(w, 0), Put16(w, 0);
  w.push_back(1), w.push_back(3), Put16(w, 2), Put16(w, 3);
  for (float k : {1.f, 2.f, 1.f, 2.f, 4.f, 2.f, 1.f, 2.f, 1.f}) PutFloat(w, k / 16);
  for (int i = 0; i < 3; i++) PutFloat(w, 0);
  return w;
}

// The flo: source, the element, sink; run without a budget limit.
struct SpatialRun {
  ElementDefineProc defines[XieLastElementType + 1];
  ElementSelector selectors[XieLastElementType + 1];
  std::vector<uint8_t> list;
  Photoflo *flo = nullptr;

  explicit SpatialRun(const std::vector<uint8_t> &element) {
    for (int type = 0; type <= XieLastElementType; type++) {
      defines[type] = XieStandardElementDefines[type];
      selectors[type] = XieStandardElementSelectors[type];
    }
    defines[ElementImportDrawable] = defines[ElementExportDrawable] = DefineEnd;
    selectors[ElementImportDrawable].vectors.vector[0] = &MakerOps;
    selectors[ElementExportDrawable].vectors.vector[0] = &TakerOps;
    XieElementDefines = defines;
    XieElementSelectors = selectors;
    Xie.runBudget = UINT32_MAX / 2;
    // Source, the element (its length written in), sink.
    list.assign(element.size() + 8, 0);
    list[0] = ElementImportDrawable, list[2] = 1;
    std::memcpy(list.data() + 4, element.data(), element.size());
    list[6] = uint8_t(element.size() / 4);
    list[element.size() + 4] = ElementExportDrawable, list[element.size() + 6] = 1;
    flo = XieBuildFlo(nullptr, 3, list.data(), uint32_t(list.size()));
  }
  ~SpatialRun() {
    XieDeletePhotoflo(flo, 0);
    XieElementDefines = XieStandardElementDefines;
    XieElementSelectors = XieStandardElementSelectors;
    Xie.runBudget = XieDefaultRunBudget;
  }
  bool Run() {
    XieExecuteFlo(nullptr, flo);
    return !FloFailed(flo);
  }
};

void RunFlo(benchmark::State &state, const std::vector<uint8_t> &element, uint64_t pixels, const char *floor) {
  SpatialRun run(element);
  for (auto _ : state)
    if (!run.Run()) state.SkipWithError("the flo failed");
  floors::SetFloor(state, floor);
  floors::CountBytes(state, pixels);
}

void BM_XieGeometryBilinear(benchmark::State &state) {
  double scale = state.range(0) == 0 ? 0.5 : 2;
  uint32_t size = uint32_t(Side * scale);
  RunFlo(state, GeometryElement(scale, size), uint64_t(size) * size,
         scale < 1 ? "xie-bilinear-loop/0" : "xie-bilinear-loop/1");
}
BENCHMARK(BM_XieGeometryBilinear)->Name("xie/geometry-bilinear/1024")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XieConvolve3x3(benchmark::State &state) {
  RunFlo(state, ConvolveElement(), uint64_t(Side) * Side, "xie-convolve-loop/3x3");
}
BENCHMARK(BM_XieConvolve3x3)->Name("xie/convolve-3x3/1024")->Unit(benchmark::kMillisecond);

std::vector<uint8_t> SourcePixels() {
  std::vector<uint8_t> src(size_t(Side) * Side);
  for (uint32_t y = 0; y < Side; y++)
    for (uint32_t x = 0; x < Side; x++) src[size_t(y) * Side + x] = uint8_t(x ^ y);
  return src;
}

// The same interpolation on flat arrays: column table made once, four
// neighbours weighted in double and truncated per output pixel.
void BM_FloorBilinearLoop(benchmark::State &state) {
  double scale = state.range(0) == 0 ? 0.5 : 2, a = 1 / scale;
  uint32_t size = uint32_t(Side * scale);
  std::vector<uint8_t> src = SourcePixels(), out(size_t(size) * size);
  std::vector<int32_t> column(size);
  std::vector<double> fraction(size);
  for (uint32_t i = 0; i < size; i++) {
    double x = a * 0.0001 + a * i;
    column[i] = int32_t(x);
    fraction[i] = x - column[i];
  }
  for (auto _ : state) {
    for (uint32_t y = 0; y < size; y++) {
      double sy = a * (y + 0.0001);
      uint32_t r = uint32_t(sy);
      double fy = sy - r;
      const uint8_t *s0 = &src[size_t(r) * Side], *s1 = r + 1 < Side ? s0 + Side : s0;
      uint8_t *d = &out[size_t(y) * size];
      for (uint32_t i = 0; i < size; i++) {
        int32_t k = column[i];
        if (k >= int32_t(Side) - 1) {
          d[i] = 0;
          continue;
        }
        double fx = fraction[i];
        d[i] = uint8_t((1 - fx) * (1 - fy) * s0[k] + fx * (1 - fy) * s0[k + 1] + (1 - fx) * fy * s1[k] +
                       fx * fy * s1[k + 1]);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  floors::CountBytes(state, uint64_t(size) * size);
}
BENCHMARK(BM_FloorBilinearLoop)->Name("floor/xie-bilinear-loop")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Nine weights in double per output pixel, limited and truncated.
void BM_FloorConvolveLoop(benchmark::State &state) {
  std::vector<uint8_t> src = SourcePixels(), out(src.size());
  const float w[9] = {1 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 4 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 1 / 16.f};
  for (auto _ : state) {
    for (uint32_t y = 1; y + 1 < Side; y++)
      for (uint32_t x = 1; x + 1 < Side; x++) {
        double sum = 0;
        for (int i = 0; i < 3; i++)
          for (int j = 0; j < 3; j++) sum += double(w[i * 3 + j]) * src[size_t(y + i - 1) * Side + x + j - 1];
        out[size_t(y) * Side + x] = uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
      }
    benchmark::DoNotOptimize(out.data());
  }
  floors::CountBytes(state, uint64_t(Side) * Side);
}
BENCHMARK(BM_FloorConvolveLoop)->Name("floor/xie-convolve-loop/3x3")->Unit(benchmark::kMillisecond);

}  // namespace
