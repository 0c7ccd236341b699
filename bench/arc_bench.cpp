// Circles of 10 and 100 pixels across, zero-width and filled, at 8 and 32
// bits per pixel, 1000 to a request, each figure beside memset of the same
// pixels.
#include <vector>

#include "drawing_bench.h"
#include "mi_arcs.h"
#include "mi_spans.h"

namespace {

using bench_frames::Height;
using bench_frames::Width;
using drawing_bench::Bench;
using drawing_bench::RunAgainstMemset;

constexpr int Count = 1000;

std::vector<WireArc> Circles(int size) {
  std::vector<WireArc> arcs;
  for (int i = 0; i < Count; ++i)
    arcs.push_back({int16_t((i * 37) % (Width - size - 1)), int16_t((i * 53) % (Height - size - 1)), uint16_t(size),
                    uint16_t(size), 0, 23040});
  return arcs;
}

int64_t ThinPixels(int size) {
  std::vector<miPoint32> points(size_t(8) * size + 16);
  const WireArc arc = {0, 0, uint16_t(size), uint16_t(size), 0, 23040};
  return miZeroArcListPoints(arc, points.data()) - points.data();
}

int64_t FilledPixels(int size) {
  const WireArc arc = {0, 0, uint16_t(size), uint16_t(size), 0, 23040};
  miFillArcState s;
  miFillArcPrepare(arc, &s);
  int64_t n = 0;
  miFillEllipseRows(s, 0, 0, [&n](int64_t x1, int64_t x2, int64_t) { n += x2 - x1 + 1; });
  return n;
}

template <int PSZ>
void ThinCircles(benchmark::State &state) {
  Bench<PSZ> b(state);
  if (!b) return;
  const int size = int(state.range(0));
  std::vector<WireArc> arcs = Circles(size);
  RunAgainstMemset(state, Count * ThinPixels(size), PSZ / 8,
                   [&] { b.gc->ops->PolyArc(&b.pixmap->drawable, b.gc, int(arcs.size()), arcs.data()); });
}

template <int PSZ>
void FilledCircles(benchmark::State &state) {
  Bench<PSZ> b(state);
  if (!b) return;
  const int size = int(state.range(0));
  std::vector<WireArc> arcs = Circles(size);
  RunAgainstMemset(state, Count * FilledPixels(size), PSZ / 8,
                   [&] { b.gc->ops->PolyFillArc(&b.pixmap->drawable, b.gc, int(arcs.size()), arcs.data()); });
}

BENCHMARK(ThinCircles<8>)->Name("ThinCircles/8bpp")->Arg(10)->Arg(100);
BENCHMARK(ThinCircles<32>)->Name("ThinCircles/32bpp")->Arg(10)->Arg(100);
BENCHMARK(FilledCircles<8>)->Name("FilledCircles/8bpp")->Arg(10)->Arg(100);
BENCHMARK(FilledCircles<32>)->Name("FilledCircles/32bpp")->Arg(10)->Arg(100);

}  // namespace
