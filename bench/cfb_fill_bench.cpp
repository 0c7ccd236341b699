// Full-screen solid fills of the colour frame buffer at 8, 16 and 32 bits
// per pixel: a 1024x768 PolyFillRectangle through the GC's operation table
// into a screen pixmap over the emulated card's video memory, timed beside
// a memset of the same bytes in the same iterations, so that the ratio
// holds whatever the machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "frame_buffers.h"
#include "gc.h"

namespace {

using bench_frames::FillTarget;
using bench_frames::Height;
using bench_frames::Width;

template <int PSZ>
void PolyFillRectangleFullScreen(benchmark::State &state) {
  FillTarget<PSZ> &t = FillTarget<PSZ>::Get();
  if (!t.gc) {
    state.SkipWithError("no frame buffer");
    return;
  }
  const uint32_t values[] = {uint32_t(state.range(0)), 0x5A3C96E1u};
  ChangeGCValues(t.gc, GCFunction | GCForeground, values);
  ValidateGCForDrawable(&t.frame->drawable, t.gc);
  using Clock = std::chrono::steady_clock;
  Clock::duration fill{}, floor{};
  for (auto _ : state) {
    WireRectangle r = {0, 0, Width, Height};
    Clock::time_point start = Clock::now();
    t.gc->ops->PolyFillRectangle(&t.frame->drawable, t.gc, 1, &r);
    benchmark::ClobberMemory();
    Clock::time_point middle = Clock::now();
    std::memset(t.frame->pixels, int(state.iterations() & 0xFF), t.Bytes());
    benchmark::ClobberMemory();
    Clock::time_point end = Clock::now();
    fill += middle - start;
    floor += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  const double bytes = double(t.Bytes()) * double(state.iterations());
  const double fillSeconds = std::chrono::duration<double>(fill).count();
  const double floorSeconds = std::chrono::duration<double>(floor).count();
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["memset_GBps"] = bytes / floorSeconds / 1e9;
  state.counters["fill_per_memset"] = floorSeconds / fillSeconds;
}

// GXcopy (3) and GXxor (6): the plain store and a read-modify-write.
BENCHMARK(PolyFillRectangleFullScreen<8>)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PolyFillRectangleFullScreen<16>)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PolyFillRectangleFullScreen<32>)->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
