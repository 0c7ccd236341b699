// The run drawers of the colour frame buffer's zero-width lines, points,
// arcs and polygons: one pixel, a horizontal run a word at a time under edge
// masks, a vertical run and a Bresenham run, each with a reduced raster op
// (copy stores, xor xors, anything else applies the and and xor words).
#pragma once
#include <cstdint>
#include <type_traits>

#include "cfb.h"
#include "cfb_rows.h"
#include "gc.h"
#include "mi_lines.h"

namespace cfb_lines {

template <int PSZ>
using Pixel = std::conditional_t<PSZ == 8, uint8_t, std::conditional_t<PSZ == 16, uint16_t, uint32_t>>;

template <int PSZ>
inline Pixel<PSZ> *PixelAt(const cfbPixelTarget &t, int x, int y) {
  return reinterpret_cast<Pixel<PSZ> *>(t.base + long(y) * t.strideWords) + x;
}

template <int PSZ>
inline void Write(Pixel<PSZ> *p, const cfbReducedRop &r) {
  using P = Pixel<PSZ>;
  if (r.rop == GXcopy) *p = P(r.xorWord);
  else if (r.rop == GXxor) *p = P(*p ^ r.xorWord);
  else *p = P((*p & r.andWord) ^ r.xorWord);
}

inline uint32_t MergeMasked(uint32_t d, uint32_t m, const cfbReducedRop &r) {
  if (r.rop == GXcopy) return (d & ~m) | (r.xorWord & m);
  if (r.rop == GXxor) return d ^ (r.xorWord & m);
  return (d & (r.andWord | ~m)) ^ (r.xorWord & m);
}

}  // namespace cfb_lines

template <int PSZ>
void cfbDrawHorizontalRun(const cfbReducedRop &r, uint32_t *base, int strideWords, int x, int y, int length) {
  uint32_t *row = base + long(y) * strideWords;
  cfb_rows::ForRun<PSZ>(row, x, length, [&r](uint32_t *d, uint32_t m, int) {
    if (m == 0xFFFFFFFFu && r.rop == GXcopy) *d = r.xorWord;
    else *d = cfb_lines::MergeMasked(*d, m, r);
  });
}

template <int PSZ>
void cfbDrawVerticalRun(const cfbReducedRop &r, uint32_t *base, int strideWords, int x, int y, int length) {
  auto *p = cfb_lines::PixelAt<PSZ>({base, strideWords}, x, y);
  const long step = long(strideWords) * cfbPixelWord<PSZ>::PixelsPerWord;
  for (int i = 0; i < length; ++i, p += step) cfb_lines::Write<PSZ>(p, r);
}

// length pixels of the walk of terms t from (x, y) with error e.
template <int PSZ>
void cfbBresenhamRun(const cfbReducedRop &r, uint32_t *base, int strideWords, const miZeroLineTerms &t, int x,
                     int y, int e, int length) {
  if (length <= 0) return;
  auto *p = cfb_lines::PixelAt<PSZ>({base, strideWords}, x, y);
  const long stepY = t.signdy * long(strideWords) * cfbPixelWord<PSZ>::PixelsPerWord;
  const long major = t.axis == AxisX ? t.signdx : stepY, minor = t.axis == AxisX ? stepY : t.signdx;
  const int e1 = t.e1, e3 = t.e2 - t.e1;
  e -= e1;
  auto run = [&](auto write) {
    for (int i = 0; i < length; ++i) {
      write(p);
      p += major;
      e += e1;
      if (e >= 0) {
        p += minor;
        e += e3;
      }
    }
  };
  if (r.rop == GXcopy) {
    const auto v = cfb_lines::Pixel<PSZ>(r.xorWord);
    run([v](cfb_lines::Pixel<PSZ> *q) { *q = v; });
  } else {
    run([&r](cfb_lines::Pixel<PSZ> *q) { cfb_lines::Write<PSZ>(q, r); });
  }
}

// The Runs of the shared zero-width walk (mi_zero_line_walk.h) for one
// drawable: pair 0 the foreground terms, pair 1 the background terms.
template <int PSZ>
struct cfbLineRuns {
  cfbPixelTarget target;
  cfbReducedRop pair[2];

  void Horizontal(int x, int y, int length) {
    cfbDrawHorizontalRun<PSZ>(pair[0], target.base, target.strideWords, x, y, length);
  }
  void Vertical(int x, int y, int length) {
    cfbDrawVerticalRun<PSZ>(pair[0], target.base, target.strideWords, x, y, length);
  }
  void Bresenham(int which, const miZeroLineTerms &t, int x, int y, int e, int length) {
    cfbBresenhamRun<PSZ>(pair[which], target.base, target.strideWords, t, x, y, e, length);
  }
  void Point(int which, int x, int y) { cfb_lines::Write<PSZ>(cfb_lines::PixelAt<PSZ>(target, x, y), pair[which]); }
};

// The runs of a GC on a drawable: the foreground terms of its private and,
// for double dashes, the background's.
template <int PSZ>
cfbLineRuns<PSZ> cfbLineRunsOf(DrawableHeader *drawable, GCRecord *gc);
