// CopyArea of 500 x 500 pixels on a 1024 x 768 screen: window to window
// (apart and overlapping) and pixmap to window, at 8 bits per pixel on the
// linear and the banked screen (one 64 KiB window remapped over the card's
// memory at every bank switch) and at 16 and 32 bits per pixel on the linear
// screen, each beside a memcpy of the same rows measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "address_model.h"
#include "bank.h"
#include "cfb.h"
#include "chipset_driver.h"
#include "gc.h"
#include "platform/pc/video_memory.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "vga256.h"
#include "window.h"

namespace {

constexpr int Width = 1024, Height = 768, Side = 500;

enum class Layout { Linear, Banked };
enum class Copy { Apart, Overlapping, FromPixmap };

// The card's memory behind one 64 KiB window that each bank switch remaps.
struct BankedWindow {
  VideoMemory memory{8u << 20};
  uint8_t *window;
  int switches = 0;
  static BankedWindow *active;
  BankedWindow() {
    window = static_cast<uint8_t *>(mmap(nullptr, 0x10000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    memory.MapView(window, 0, 0x10000);
    active = this;
    CurrentChipset.setRead = CurrentChipset.setWrite = CurrentChipset.setReadWrite = Select;
    BankShift = 16;
    BankMask = 0xFFFF;
    SegmentSize = 0x10000;
    ReadWindowBottom = WriteWindowBottom = window;
    ReadWindowTop = WriteWindowTop = window + 0x10000;
    TwoBankWindows = 0;
    vga256InstallSpeedUps(0);
  }
  ~BankedWindow() { munmap(window, 0x10000); }
  static void Select(int bank) {
    active->memory.MapView(active->window, size_t(bank) << 16, 0x10000, VideoMemory::Paging::Populated);
    ++active->switches;
  }
};
BankedWindow *BankedWindow::active = nullptr;

// A screen of one depth: its pixmap (banked or in memory), a root window
// over it, a source pixmap, and a GC with its frame-buffer private.
template <int PSZ>
struct Bench {
  ScreenRecord screen{};
  PixmapRecord screenPixmap{}, pixmap{};
  WindowRecord root{};
  GCRecord gc{};
  cfbGCPrivate priv{};
  void *screenPrivates[1];
  void *gcPrivates[1];
  std::vector<uint32_t> pixels, source;
  std::unique_ptr<BankedWindow> banked;

  explicit Bench(Layout layout) {
    const int stride = Width * PSZ / 8;
    pixels.assign(size_t(stride) * Height / 4, 0x12345678u);
    source.assign(size_t(Side) * Side * PSZ / 32, 0x9ABCDEF0u);
    Describe(&screenPixmap, Width, Height, stride, pixels.data());
    Describe(&pixmap, Side, Side, Side * PSZ / 8, source.data());
    if (layout == Layout::Banked) {
      banked = std::make_unique<BankedWindow>();
      screenPixmap.pixels = BankTag();
    }
    screen.width = Width;
    screen.height = Height;
    screen.layerPrivate = &screenPixmap;
    screenPrivates[0] = &screenPixmap;
    screen.privates = screenPrivates;
    if constexpr (PSZ != 8) cfbScreenPixmapIndex<PSZ> = 0;
    root.drawable = screenPixmap.drawable;
    root.drawable.type = DrawableWindow;
    root.realized = 1;
    RegionBox all = {0, 0, Width, Height};
    miRegionInitInPlace(&root.clipList, &all, 1);
    cfbGCIndex = 0;
    gcPrivates[0] = &priv;
    gc.privates = gcPrivates;
    gc.screen = &screen;
    gc.depth = PSZ;
    gc.function = GXcopy;
    gc.planeMask = ~0u;
    priv.compositeClip = &root.clipList;
    priv.flags = 0;  // no exposures to work out
  }
  ~Bench() { miRegionRelease(&root.clipList); }
  void Describe(PixmapRecord *p, int w, int h, int stride, void *bits) {
    p->drawable.type = DrawablePixmap;
    p->drawable.depth = PSZ;
    p->drawable.bitsPerPixel = PSZ;
    p->drawable.width = uint16_t(w);
    p->drawable.height = uint16_t(h);
    p->drawable.screen = &screen;
    p->stride = stride;
    p->pixels = bits;
  }
  void Run(Copy copy) {
    DrawableHeader *from = copy == Copy::FromPixmap ? &pixmap.drawable : &root.drawable;
    const int dx = copy == Copy::Overlapping ? 7 : 520, dy = copy == Copy::Overlapping ? 5 : 200;
    OwnedRegion exposed(PSZ == 8 ? vga256CopyArea(from, &root.drawable, &gc, 0, 0, Side, Side, dx, dy)
                                 : cfbCopyArea<PSZ>(from, &root.drawable, &gc, 0, 0, Side, Side, dx, dy));
  }
};

template <int PSZ>
void CopyArea(benchmark::State &state, Layout layout, Copy copy) {
  Bench<PSZ> b(layout);
  for (auto _ : state) {
    b.Run(copy);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Side * Side * PSZ / 8);
  if (b.banked) state.counters["bank switches"] = benchmark::Counter(double(b.banked->switches) / state.iterations());
}

// The floor: the same rows of bytes within one screen-sized buffer, from
// the copy's source position to its destination, by memcpy.
void Memcpy(benchmark::State &state, int bitsPerPixel) {
  const size_t stride = size_t(Width) * bitsPerPixel / 8, row = size_t(Side) * bitsPerPixel / 8;
  std::vector<uint8_t> screen(stride * Height, 1);
  const size_t to = 200 * stride + 520 * size_t(bitsPerPixel / 8);
  for (auto _ : state) {
    for (int y = 0; y < Side; ++y) std::memcpy(screen.data() + to + y * stride, screen.data() + y * stride, row);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Side * Side * bitsPerPixel / 8);
}

// The banked screen's floor per bank switch: the window remapped to the
// next bank and a 4096-byte piece of it read.
void WindowRemap(benchmark::State &state) {
  BankedWindow w;
  int bank = 0;
  std::vector<uint8_t> piece(4096);
  for (auto _ : state) {
    BankedWindow::Select(bank = (bank + 1) % 12);
    std::memcpy(piece.data(), w.window + 0x8000, piece.size());
    benchmark::ClobberMemory();
  }
}

void CopyArea8(benchmark::State &state, Layout layout, Copy copy) { CopyArea<8>(state, layout, copy); }
void CopyArea16(benchmark::State &state, Layout layout, Copy copy) { CopyArea<16>(state, layout, copy); }
void CopyArea32(benchmark::State &state, Layout layout, Copy copy) { CopyArea<32>(state, layout, copy); }

BENCHMARK_CAPTURE(Memcpy, rows_8bpp, 8);
BENCHMARK_CAPTURE(CopyArea8, linear_8bpp_window_to_window, Layout::Linear, Copy::Apart);
BENCHMARK_CAPTURE(CopyArea8, linear_8bpp_overlapping, Layout::Linear, Copy::Overlapping);
BENCHMARK_CAPTURE(CopyArea8, linear_8bpp_pixmap_to_window, Layout::Linear, Copy::FromPixmap);
BENCHMARK(WindowRemap);
BENCHMARK_CAPTURE(CopyArea8, banked_8bpp_window_to_window, Layout::Banked, Copy::Apart);
BENCHMARK_CAPTURE(CopyArea8, banked_8bpp_overlapping, Layout::Banked, Copy::Overlapping);
BENCHMARK_CAPTURE(CopyArea8, banked_8bpp_pixmap_to_window, Layout::Banked, Copy::FromPixmap);
BENCHMARK_CAPTURE(Memcpy, rows_16bpp, 16);
BENCHMARK_CAPTURE(CopyArea16, linear_16bpp_window_to_window, Layout::Linear, Copy::Apart);
BENCHMARK_CAPTURE(CopyArea16, linear_16bpp_overlapping, Layout::Linear, Copy::Overlapping);
BENCHMARK_CAPTURE(CopyArea16, linear_16bpp_pixmap_to_window, Layout::Linear, Copy::FromPixmap);
BENCHMARK_CAPTURE(Memcpy, rows_32bpp, 32);
BENCHMARK_CAPTURE(CopyArea32, linear_32bpp_window_to_window, Layout::Linear, Copy::Apart);
BENCHMARK_CAPTURE(CopyArea32, linear_32bpp_overlapping, Layout::Linear, Copy::Overlapping);
BENCHMARK_CAPTURE(CopyArea32, linear_32bpp_pixmap_to_window, Layout::Linear, Copy::FromPixmap);

}  // namespace
