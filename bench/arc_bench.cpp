// Circles of 10 and 100 pixels across, zero-width and filled, at 8 and 32
// bits per pixel, 1000 to a request, and flat ellipses tens of thousands of
// pixels across in one-pixel double dashes, each figure beside memset of
// the same pixels.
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

// The ellipses reach far outside the frame; the pixels counted are all of
// their outline's.  The dashes cut each into tens of thousands of pieces.
template <int PSZ>
void HugeDashedEllipses(benchmark::State &state) {
  Bench<PSZ> b(state);
  if (!b) return;
  std::vector<WireArc> arcs;
  int64_t pixels = 0;
  std::vector<miPoint32> points(size_t(8) * 65536 + 16);
  for (int i = 0; i < 8; ++i) {
    const uint16_t width = uint16_t(40000 + 3000 * i), height = uint16_t(20 + 7 * i);
    arcs.push_back({int16_t(Width / 2 - width / 2), int16_t(Height / 2 - height / 2), width, height, 0, 23040});
    pixels += miZeroArcListPoints(arcs.back(), points.data()) - points.data();
  }
  const uint32_t dashed[] = {LineDoubleDash, 1}, solid[] = {LineSolid, 4};
  ChangeGCValues(b.gc, GCLineStyle | GCDashList, dashed);
  ValidateGCForDrawable(&b.pixmap->drawable, b.gc);
  RunAgainstMemset(state, pixels, PSZ / 8,
                   [&] { b.gc->ops->PolyArc(&b.pixmap->drawable, b.gc, int(arcs.size()), arcs.data()); });
  ChangeGCValues(b.gc, GCLineStyle | GCDashList, solid);
  ValidateGCForDrawable(&b.pixmap->drawable, b.gc);
}

BENCHMARK(ThinCircles<8>)->Name("ThinCircles/8bpp")->Arg(10)->Arg(100);
BENCHMARK(HugeDashedEllipses<8>)->Name("HugeDashedEllipses/8bpp")->Unit(benchmark::kMillisecond);
BENCHMARK(ThinCircles<32>)->Name("ThinCircles/32bpp")->Arg(10)->Arg(100);
BENCHMARK(FilledCircles<8>)->Name("FilledCircles/8bpp")->Arg(10)->Arg(100);
BENCHMARK(FilledCircles<32>)->Name("FilledCircles/32bpp")->Arg(10)->Arg(100);

}  // namespace
