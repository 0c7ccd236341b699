// Point through a byte LUT and Arithmetic Add with a constant over 1024
// lines of 1024 bytes, each run as a real photoflo (an import that makes
// strips of lines, the element's own activation, an export that takes the
// strips), timed beside a plain C loop doing the same per-byte work on the
// same bytes in the same iterations, so that the ratio holds whatever the
// machine.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "floors.h"
#include "xie_flo_harness.h"

namespace {

using namespace xie_bench;

constexpr uint32_t Width = 1024, Lines = 1024, Constant = 10;

uint8_t LutEntry(uint32_t i) { return uint8_t(255 - i); }

int ValidateBench(Photoflo *, FloElement *e) {
  uint16_t type = XieElementTypeOf(e);
  if (type == ElementImportDrawable) {
    e->bandCount = 1;
    e->outFormats[0] = ByteBand(0, Width, Lines);
  } else if (type == ElementImportLUT) {
    e->bandCount = 1;
    e->outFormats[0] = {.dataClass = BandClassLUT,
                        .band = 0,
                        .interleave = 0,
                        .depth = 8,
                        .width = 1,
                        .height = 256,
                        .levels = 256,
                        .stride = 8,
                        .pitch = 256 * 8};
  } else {
    TakeSourceFormats(e);
  }
  return 1;
}
const ElementCheckOps BenchChecks = {.validate = ValidateBench, .conclude = nullptr};

// Types 4 (the lines) and 6 (the LUT) are imports; type 33 reads the
// phototag in its field at byte 4.
FloElement *DefineBench(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *e = DefineEnd(flo, tag, element, &BenchChecks, 2, true);
  if (e && !(e->flags & ElementIsImport)) e->inputs[0].srcTag = uint16_t(element[4] | element[5] << 8);
  return e;
}

// The lines are copies of one pattern line, so that making them costs
// little beside the element's per-byte work.
int MakeLines(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> line(Width);
    for (uint32_t x = 0; x < Width; x++) line[x] = uint8_t(x * 7);
    return line;
  }();
  ElementBandState &out = ep->outputs[0];
  while (out.current < Lines) {
    uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
    if (!line) return 0;
    std::memcpy(line, pattern.data(), Width);
    out.current++;
  }
  XieForwardDestStrips(flo, ep, &out);
  return 0;
}

// The whole table in one strip, as the LUT imports send it.
int MakeLUT(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &out = ep->outputs[0];
  XieStrip *strip = XieAllocStrip(flo, out.format, 0, 256, 256, true);
  if (!strip) return 0;
  for (uint32_t i = 0; i < 256; i++) strip->data[i] = LutEntry(i);
  strip->final = 1;
  XieListAppend(out.strips, *strip);
  out.queued = out.availEnd = out.current = 256;
  out.final = 1;
  XieForwardDestStrips(flo, ep, &out);
  return 0;
}

const ElementOps LineOps = MakerOps(MakeLines);
const ElementOps LUTOps = MakerOps(MakeLUT);

// Little-endian element words, as an unswapped client sends them.
struct ElementList {
  std::vector<uint8_t> bytes;
  uint16_t count = 0;
  ElementList &Add(std::initializer_list<uint32_t> halves) {
    for (uint32_t h : halves) {
      bytes.push_back(uint8_t(h));
      bytes.push_back(uint8_t(h >> 8));
    }
    count++;
    return *this;
  }
};

// The run, then the plain loop over the same bytes, each timed.
template <typename Loop>
void TimeBeside(benchmark::State &state, ElementList &list, Loop loop, const char *ratio) {
  // The bench's imports and export and the real process elements.
  Flo run(UINT32_MAX,
          {{ElementImportDrawable, DefineBench, &LineOps},
           {ElementImportLUT, DefineBench, &LUTOps},
           {ElementExportDrawable, DefineBench, &TakerOps}},
          list.count, list.bytes);
  if (!run.flo) {
    state.SkipWithError("the flo was not built");
    return;
  }
  std::vector<uint8_t> in(size_t(Width) * Lines), out(in.size());
  for (size_t i = 0; i < in.size(); i++) in[i] = uint8_t(i % Width + i / Width);
  using Clock = std::chrono::steady_clock;
  Clock::duration element{}, floor{};
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!run.Run()) {
      state.SkipWithError("the flo failed");
      return;
    }
    Clock::time_point middle = Clock::now();
    in[0] = uint8_t(state.iterations());
    loop(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    Clock::time_point end = Clock::now();
    element += middle - start;
    floor += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  state.SetBytesProcessed(int64_t(in.size()) * int64_t(state.iterations()));
  state.counters[ratio] = std::chrono::duration<double>(floor).count() / std::chrono::duration<double>(element).count();
}

void BM_XiePointByteLUT(benchmark::State &state) {
  ElementList list;
  list.Add({ElementImportDrawable, 2, 0, 0})
      .Add({ElementImportLUT, 2, 0, 0})
      .Add({ElementPoint, 5, 1, 2, 0, 0, 0, 0, 0, 1})
      .Add({ElementExportDrawable, 2, 3, 0});
  uint8_t lut[256];
  for (uint32_t i = 0; i < 256; i++) lut[i] = LutEntry(i);
  TimeBeside(
      state, list,
      [&](const uint8_t *in, uint8_t *out, size_t n) {
        for (size_t i = 0; i < n; i++) out[i] = lut[in[i]];
      },
      "point_per_loop");
}
BENCHMARK(BM_XiePointByteLUT)->Name("xie/point/byte-lut/1024x1024")->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_XieArithmeticAddConstant(benchmark::State &state) {
  const uint32_t constant = 0x41200000;  // 10.0f
  static_assert(Constant == 10);
  ElementList list;
  list.Add({ElementImportDrawable, 2, 0, 0})
      .Add({ElementArithmetic, 8, 1, 0, 0, 0, 0, 0, 0, 1 | 1 << 8, constant & 0xFFFF, constant >> 16, 0, 0, 0, 0})
      .Add({ElementExportDrawable, 2, 2, 0});
  TimeBeside(
      state, list,
      [](const uint8_t *in, uint8_t *out, size_t n) {
        for (size_t i = 0; i < n; i++) out[i] = uint8_t(std::min<uint32_t>(in[i] + Constant, 255));
      },
      "add_per_loop");
}
BENCHMARK(BM_XieArithmeticAddConstant)
    ->Name("xie/arithmetic/add-constant/1024x1024")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
