// What the drawing benchmarks share: the frame buffer of one pixel size
// with its GC, and the floor each figure is printed beside, memset over the
// same number of pixel bytes timed in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "frame_buffers.h"
#include "gc.h"

namespace drawing_bench {

// The frame buffer of one pixel size with its GC drawing in a plain copy
// of one foreground.
template <int PSZ>
struct Bench {
  PixmapRecord *pixmap = nullptr;
  GCRecord *gc = nullptr;
  explicit Bench(benchmark::State &state) {
    bench_frames::FillTarget<PSZ> &t = bench_frames::FillTarget<PSZ>::Get();
    if (!t.gc) {
      state.SkipWithError("no frame buffer");
      return;
    }
    pixmap = t.frame;
    gc = t.gc;
    const uint32_t values[] = {GXcopy, 0x5A};
    ChangeGCValues(gc, GCFunction | GCForeground, values);
    ValidateGCForDrawable(&pixmap->drawable, gc);
  }
  explicit operator bool() const { return gc != nullptr; }
};

// The time of one call of body in nanoseconds, averaged over rounds calls
// (each given its round number).
template <class Body>
double RoundNs(int rounds, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    body(i);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Runs the benchmark's loop body, then reports the pixels drawn per second
// and the floor: memset of as many pixel bytes, timed here in the same run.
// The counter draw_per_memset is the floor's time over the drawing's, the
// ratio scripts/bench.sh prints beside the figure.  Returns the drawing's
// time per iteration in nanoseconds.
template <class Body>
double RunAgainstMemset(benchmark::State &state, int64_t pixelsPerIteration, int bytesPerPixel, Body body) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto _ : state) body();
  const double drawNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                        double(std::max<int64_t>(state.iterations(), 1));
  state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
  std::vector<uint8_t> buffer(size_t(pixelsPerIteration) * bytesPerPixel);
  const double floorNs = RoundNs(2000, [&](int i) { std::memset(buffer.data(), i, buffer.size()); });
  state.counters["memset_ns"] = floorNs;
  state.counters["draw_per_memset"] = floorNs / drawNs;
  return drawNs;
}

}  // namespace drawing_bench
