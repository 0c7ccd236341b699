// Full-screen solid fills on the linear 8-bit screen: the banked screen's box
// filler over a 1024x768 screen whose one window spans the emulated card's
// whole memory (as the bring-up maps a linear frame buffer), timed beside a
// memset of the same bytes in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "address_model.h"
#include "bank.h"
#include "chipset_driver.h"
#include "drawable.h"
#include "privates.h"
#include "platform/pc/video_memory.h"
#include "screen.h"
#include "vga256.h"
#include "window.h"

namespace {

constexpr int Width = 1024, Height = 768;
constexpr size_t MemoryBytes = size_t(8) << 20;

void NoBank(int) {}

// The bank globals as the bring-up sets them for a linear frame buffer, and
// a root window over the tagged screen pixmap.
struct LinearScreen {
  VideoMemory video{MemoryBytes};
  ScreenRecord screen{};
  PixmapRecord pixmap{};
  WindowRecord root{};
  LinearScreen() {
    ReadWindowBottom = WriteWindowBottom = video.Bytes();
    ReadWindowTop = WriteWindowTop = video.Bytes() + MemoryBytes;
    SegmentSize = MemoryBytes;
    BankMask = MemoryBytes - 1;
    CurrentChipset.setRead = CurrentChipset.setWrite = CurrentChipset.setReadWrite = NoBank;
    vgaBankForgetWindow();
    screen.width = Width;
    screen.height = Height;
    pixmap.drawable.type = DrawablePixmap;
    pixmap.drawable.depth = pixmap.drawable.bitsPerPixel = 8;
    pixmap.drawable.width = Width;
    pixmap.drawable.height = Height;
    pixmap.drawable.screen = &screen;
    pixmap.stride = Width;
    pixmap.pixels = BankTag();
    screen.layerPrivate = &pixmap;
    root.drawable = pixmap.drawable;
    root.drawable.type = DrawableWindow;
  }
};

// The fill of kind `kind` (3 copy, 6 xor) over the whole screen.
void LinearFullScreenFill(benchmark::State &state) {
  LinearScreen s;
  const int kind = int(state.range(0));
  const RegionBox all = {0, 0, Width, Height};
  const size_t bytes = size_t(Width) * Height;
  using Clock = std::chrono::steady_clock;
  Clock::duration fill{}, floor{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    vga256FillBoxesRop(&s.root.drawable, 1, &all, uint32_t(state.iterations()), 0, kind);
    benchmark::ClobberMemory();
    const Clock::time_point middle = Clock::now();
    std::memset(s.video.Bytes(), int(state.iterations() & 0xFF), bytes);
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    fill += middle - start;
    floor += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  const double fillSeconds = std::chrono::duration<double>(fill).count();
  const double floorSeconds = std::chrono::duration<double>(floor).count();
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["memset_GBps"] = double(bytes) * double(state.iterations()) / floorSeconds / 1e9;
  state.counters["fill_per_memset"] = floorSeconds / fillSeconds;
}
BENCHMARK(LinearFullScreenFill)->Name("LinearScreenFill/8bpp")->Arg(3)->Arg(6)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
