// 100x100 tiled and stippled rectangles of the colour frame buffer at 8, 16
// and 32 bits per pixel, as x11perf's -tilerect100 (4x4 tile) and -srect100
// (8x8 transparent stipple) draw them: 64 rectangles a call spread over the
// screen pixmap, beside a memset of as many pixel bytes timed in the same
// run, beside a memset of each of the rectangles' rows at the screen's
// stride, and beside the solid fill of the same rectangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "drawing_bench.h"
#include "screen.h"

namespace {

constexpr int Side = 100, PerCall = 64;

std::vector<WireRectangle> Rectangles() {
  std::vector<WireRectangle> r;
  for (int i = 0; i < PerCall; ++i)
    r.push_back({int16_t(i * 37 % (bench_frames::Width - Side)), int16_t(i * 53 % (bench_frames::Height - Side)),
                 Side, Side});
  return r;
}

// A pattern pixmap of the screen's depth (the tile) or of depth 1 (the
// stipple) filled with an irregular pattern.
PixmapRecord *PatternPixmap(ScreenRecord *screen, int side, int depth) {
  PixmapRecord *p = screen->CreatePixmap(screen, side, side, depth);
  if (!p) return nullptr;
  auto *bytes = static_cast<uint8_t *>(p->pixels);
  for (long i = 0; i < long(p->stride) * side; ++i) bytes[i] = uint8_t(i * 29 + 7 + (i >> 3) * 11);
  return p;
}

// The rectangles' rows set one memset each in the frame: nanoseconds a call.
double RowMemsetNs(PixmapRecord *frame, const std::vector<WireRectangle> &rectangles, int bytesPerPixel) {
  auto *bytes = static_cast<uint8_t *>(frame->pixels);
  return drawing_bench::RoundNs(2000, [&](int i) {
    for (const WireRectangle &r : rectangles) {
      uint8_t *at = bytes + long(r.y) * frame->stride + long(r.x) * bytesPerPixel;
      for (int y = 0; y < r.height; ++y) std::memset(at + long(y) * frame->stride, i, size_t(r.width) * bytesPerPixel);
    }
  });
}

enum Kind { Solid, Tiled, Stippled };

template <int PSZ>
void PatternRectangles(benchmark::State &state) {
  drawing_bench::Bench<PSZ> b(state);
  if (!b) return;
  const Kind kind = Kind(state.range(0));
  ScreenRecord *screen = b.pixmap->drawable.screen;
  PixmapRecord *pattern = kind == Tiled ? PatternPixmap(screen, 4, PSZ) : kind == Stippled ? PatternPixmap(screen, 8, 1)
                                                                                            : nullptr;
  GCRecord *gc = b.gc;
  const uintptr_t style = kind == Tiled ? FillTiled : kind == Stippled ? FillStippled : FillSolid;
  const uintptr_t values[] = {0x5A3C96E1u, 0x1234567u, style, reinterpret_cast<uintptr_t>(pattern)};
  const uint32_t patternBit = kind == Tiled ? GCTile : kind == Stippled ? GCStipple : 0;
  ApplyGCValueList(gc, GCForeground | GCBackground | GCFillStyle | patternBit, values, true);
  ValidateGCForDrawable(&b.pixmap->drawable, gc);
  std::vector<WireRectangle> rectangles = Rectangles();
  const double drawNs = drawing_bench::RunAgainstMemset(state, int64_t(Side) * Side * PerCall, PSZ / 8, [&] {
    gc->ops->PolyFillRectangle(&b.pixmap->drawable, gc, PerCall, rectangles.data());
    benchmark::ClobberMemory();
  });
  state.counters["draw_per_row_memset"] = RowMemsetNs(b.pixmap, rectangles, PSZ / 8) / drawNs;
  const uintptr_t solid[] = {FillSolid};
  ApplyGCValueList(gc, GCFillStyle, solid, true);
  ValidateGCForDrawable(&b.pixmap->drawable, gc);
  if (pattern) screen->FreePixmap(pattern);
}

BENCHMARK(PatternRectangles<8>)->Name("PatternRects100/8bpp")->ArgName("solid0_tile1_stipple2")->DenseRange(0, 2);
BENCHMARK(PatternRectangles<16>)->Name("PatternRects100/16bpp")->ArgName("solid0_tile1_stipple2")->DenseRange(0, 2);
BENCHMARK(PatternRectangles<32>)->Name("PatternRects100/32bpp")->ArgName("solid0_tile1_stipple2")->DenseRange(0, 2);

}  // namespace
