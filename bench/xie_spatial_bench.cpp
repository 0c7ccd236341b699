// Geometry's bilinear scaling of a 1024x1024 byte image by 0.5 and by 2,
// and a 3x3 Convolve of it, as whole photoflo runs through the elements'
// own activation (a source that makes the lines, the element, a sink that
// takes them), each beside a plain loop doing the same arithmetic per
// output pixel on flat arrays.
#include <cmath>
#include <cstring>
#include <vector>

#include "ext/xie/process/spatial_definitions.h"
#include "floors.h"
#include "xie_flo_harness.h"

namespace {

using namespace xie_bench;

constexpr uint32_t Side = 1024;

int ValidateEnd(Photoflo *, FloElement *e) {
  if (e->flags & ElementIsImport) {
    e->bandCount = 1;
    e->outFormats[0] = ByteBand(0, Side, Side);
  } else {
    TakeSourceFormats(e);
  }
  return 1;
}
const ElementCheckOps EndChecks = {ValidateEnd, nullptr};

// Type 4 makes the lines, type 33 takes phototag 2's.
FloElement *DefineSpatialEnd(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *e = DefineEnd(flo, tag, element, &EndChecks, 1, false);
  if (e && !(e->flags & ElementIsImport)) e->inputs[0].srcTag = 2;
  return e;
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
const ElementOps Maker = MakerOps(Make);

Bytes GeometryElement(double scale, uint32_t size) {
  Bytes w;
  w.U16(ElementGeometry).U16(0).U16(1).U8(1).U8(0).U32(size).U32(size);
  for (double v : {1 / scale, 0.0, 0.0, 1 / scale, 0.0, 0.0, 0.0, 0.0, 0.0}) w.F(float(v));
  w.U16(8).U16(0);
  return w;
}
Bytes ConvolveElement() {
  Bytes w;
  w.U16(ElementConvolve).U16(0).U16(1).U16(0).U32(0).U32(0).U16(0);
  w.U8(1).U8(3).U16(2).U16(3);
  for (float k : {1.f, 2.f, 1.f, 2.f, 4.f, 2.f, 1.f, 2.f, 1.f}) w.F(k / 16);
  for (int i = 0; i < 3; i++) w.F(0);
  return w;
}

// The flo: source, the element (its length written in), sink.
std::vector<uint8_t> SpatialList(const Bytes &element) {
  Bytes list;
  list.U16(ElementImportDrawable).U16(1).Append(element).U16(ElementExportDrawable).U16(1);
  list.v[6] = uint8_t(element.v.size() / 4);
  return list.v;
}

// Run without a budget limit.
void RunFlo(benchmark::State &state, const Bytes &element, uint64_t pixels, const char *floor) {
  Flo run(UINT32_MAX / 2,
          {{ElementImportDrawable, DefineSpatialEnd, &Maker}, {ElementExportDrawable, DefineSpatialEnd, &TakerOps}}, 3,
          SpatialList(element));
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
