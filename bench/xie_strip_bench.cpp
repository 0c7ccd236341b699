// The image extension's strip manager: a standard strip taken from a
// running flo's cache and given back (its buffer cleared on the way), and a
// band of output lines written and forwarded, each beside the memset of the
// same bytes.
#include <cstring>

#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/xie_memory.h"
#include "floors.h"

namespace {

// A flo with a run state and the strip manager, and one element whose
// output band 0 is open; nothing consumes what it forwards.
struct BenchFlo {
  Photoflo flo{};
  FloRunState run{};
  FloElement element{};
  ElementPrivate ep{};

  explicit BenchFlo(uint32_t width, uint32_t height) {
    flo.runState = &run;
    XieListInit(run.readyList);
    XieInstallStripManager(&flo);
    element.outFormats[0] = {BandClassByte, 0, 0, 8, width, height, 256, 8, (width * 8 + 31) / 32 * 32};
    element.bandCount = 1;
    ep.element = &element;
    element.runPrivate = &ep;
    ep.outputs[0].format = &element.outFormats[0];
    ep.outputs[0].pitch = element.outFormats[0].pitch / 8;
    ep.openOutputs = 1;
  }
  ~BenchFlo() { XieEmptyStripCache(&flo); }
};

void BM_XieStripCycle(benchmark::State &state) {
  BenchFlo bench(8192, 1);
  BandFormat format = bench.element.outFormats[0];
  XieFreeStrip(&bench.flo, XieAllocStrip(&bench.flo, &format, 0, 1, XieStandardStripSize, true));  // fill the cache
  for (auto _ : state) {
    XieStrip *strip = XieAllocStrip(&bench.flo, &format, 0, 1, XieStandardStripSize, true);
    benchmark::DoNotOptimize(strip->data);
    XieFreeStrip(&bench.flo, strip);
  }
  floors::SetFloor(state, "memset/8192");
  floors::CountBytes(state, XieStandardStripSize);
}
BENCHMARK(BM_XieStripCycle)->Name("xie/strip-cycle/8192");

void BM_XieDestLines(benchmark::State &state) {
  constexpr uint32_t width = 500, height = 500;
  for (auto _ : state) {
    BenchFlo bench(width, height);
    ElementBandState &out = bench.ep.outputs[0];
    for (uint32_t line = 0; line < height; line++, out.current++) {
      uint8_t *at = XieGetDestLine(&bench.flo, &bench.ep, &out, 1);
      std::memset(at, int(line), width);
    }
    XieForwardDestStrips(&bench.flo, &bench.ep, &out);
  }
  floors::SetFloor(state, "memset/250000");
  floors::CountBytes(state, size_t(width) * height);
}
BENCHMARK(BM_XieDestLines)->Name("xie/dest-lines/500x500");

}  // namespace
