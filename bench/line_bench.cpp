// Zero-width lines and segments of 10 and 100 pixels and 100 x 100 polygons
// (convex, and a star through the general fill) at 8 and 32 bits per pixel,
// each beside memset of the same pixels.
#include <random>

#include "drawing_bench.h"
#include "mi_spans.h"

namespace {

using drawing_bench::Bench;
using drawing_bench::RunAgainstMemset;

using bench_frames::Height;
using bench_frames::Width;
constexpr int Count = 1000;

// Points whose lines are each `length` pixels along their major axis, in
// every direction, inside the pixmap.
std::vector<WirePoint> Zigzag(int length) {
  std::mt19937 rng(1);
  std::vector<WirePoint> p = {{Width / 2, Height / 2}};
  for (int i = 1; i <= Count; ++i) {
    const int minor = int(rng() % (length + 1));
    int dx = rng() % 2 ? length : minor, dy = dx == length ? minor : length;
    WirePoint q = p.back();
    if (q.x + dx >= Width || (rng() % 2 && q.x - dx >= 0)) dx = -dx;
    if (q.y + dy >= Height || (rng() % 2 && q.y - dy >= 0)) dy = -dy;
    p.push_back({int16_t(q.x + dx), int16_t(q.y + dy)});
  }
  return p;
}

template <int PSZ>
void Lines(benchmark::State &state) {
  Bench<PSZ> b(state);
  if (!b) return;
  const int length = int(state.range(0));
  const std::vector<WirePoint> points = Zigzag(length);
  std::vector<WirePoint> p = points;
  RunAgainstMemset(state, int64_t(Count) * length, PSZ / 8, [&] {
    b.gc->ops->PolyLine(&b.pixmap->drawable, b.gc, 0, int(p.size()), p.data());
  });
}

template <int PSZ>
void Segments(benchmark::State &state) {
  Bench<PSZ> b(state);
  if (!b) return;
  const int length = int(state.range(0));
  const std::vector<WirePoint> points = Zigzag(length);
  std::vector<WireSegment> segments;
  for (int i = 0; i < Count; ++i)
    segments.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
  RunAgainstMemset(state, int64_t(Count) * (length + 1), PSZ / 8, [&] {
    b.gc->ops->PolySegment(&b.pixmap->drawable, b.gc, int(segments.size()), segments.data());
  });
}

template <int PSZ>
void Polygons(benchmark::State &state) {
  Bench<PSZ> b(state);
  if (!b) return;
  const bool star = state.range(0);
  // An octagon filling most of a 100 x 100 box, and a five-pointed star
  // across the same box.
  std::vector<WirePoint> shape = star ? std::vector<WirePoint>{{150, 100}, {179, 195}, {102, 136}, {198, 136}, {121, 195}}
                                      : std::vector<WirePoint>{{130, 100}, {170, 100}, {200, 130}, {200, 170},
                                                               {170, 200}, {130, 200}, {100, 170}, {100, 130}};
  const int shapeKind = star ? ShapeComplex : ShapeConvex;
  RunAgainstMemset(state, star ? 3500 : 8200, PSZ / 8, [&] {
    std::vector<WirePoint> p = shape;
    b.gc->ops->FillPoly(&b.pixmap->drawable, b.gc, shapeKind, 0, int(p.size()), p.data());
  });
}

BENCHMARK(Lines<8>)->Name("Lines/8bpp")->Arg(10)->Arg(100);
BENCHMARK(Lines<32>)->Name("Lines/32bpp")->Arg(10)->Arg(100);
BENCHMARK(Segments<8>)->Name("Segments/8bpp")->Arg(10)->Arg(100);
BENCHMARK(Segments<32>)->Name("Segments/32bpp")->Arg(10)->Arg(100);
BENCHMARK(Polygons<8>)->Name("Polygons100/8bpp")->ArgName("star")->Arg(0)->Arg(1);
BENCHMARK(Polygons<32>)->Name("Polygons100/32bpp")->ArgName("star")->Arg(0)->Arg(1);

}  // namespace
