// Row helpers of the colour frame buffer: the run split of a row into a
// start word, whole words and an end word, and the reading of a pixel
// stream at any pixel offset without touching words it does not need.
#pragma once
#include <cstdint>

#include "cfb.h"

namespace cfb_rows {

constexpr long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
constexpr int Modulo(long a, long b) { return static_cast<int>(a - FloorDiv(a, b) * b); }

// Walks the run [x, x + w) of a row: f(word pointer, mask, pixel index of
// the word's first pixel), a whole word having an all-ones mask.  One word
// under the two partial masks when the run fits it; else start, whole words
// and end.  Backward walks the words from right to left.
template <int PSZ, class F>
inline void ForRun(uint32_t *row, int x, int w, F &&f, bool backward = false) {
  using M = cfbMaskTables<PSZ>;
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  constexpr int S = cfbPixelWord<PSZ>::PixelShift;
  if (w <= 0) return;
  int o = x & (PPW - 1);
  uint32_t *p = row + (x >> S);
  if (o + w <= PPW) {
    f(p, M::StartPartial(o) & M::EndPartial((x + w) & (PPW - 1)), x - o);
    return;
  }
  uint32_t startMask = M::Start(o), endMask = M::End((x + w) & (PPW - 1));
  int whole = startMask ? (w - (PPW - o)) >> S : w >> S;
  // The whole words are visited in a loop of their own, with a constant
  // mask, so that the compiler can turn a plain store into a block fill.
  uint32_t *first = p + (startMask ? 1 : 0);
  int firstPixel = x - o + (startMask ? PPW : 0);
  if (backward) {
    if (endMask) f(first + whole, endMask, firstPixel + whole * PPW);
    for (int k = whole - 1; k >= 0; --k) f(first + k, 0xFFFFFFFFu, firstPixel + k * PPW);
    if (startMask) f(p, startMask, x - o);
  } else {
    if (startMask) f(p, startMask, x - o);
#pragma GCC unroll 4
    for (int k = 0; k < whole; ++k) f(first + k, 0xFFFFFFFFu, firstPixel + k * PPW);
    if (endMask) f(first + whole, endMask, firstPixel + whole * PPW);
  }
}

// A word whose pixel i is pixel p + i of the row for i0 <= i < i1 (the only
// positions read); the pixels needed are at index 0 or above.
template <int PSZ>
inline uint32_t Fetch(const uint32_t *row, long p, int i0, int i1) {
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  long wi = FloorDiv(p, PPW);
  int off = static_cast<int>(p - wi * PPW);
  if (off == 0) return row[wi];
  long first = p + i0, last = p + i1 - 1;
  uint32_t value = 0;
  if (first < (wi + 1) * PPW) value = row[wi] >> (off * PSZ);
  if (last >= (wi + 1) * PPW) value |= row[wi + 1] << (32 - off * PSZ);
  return value;
}

// The positions of a mask's pixels: [i0, i1).
template <int PSZ>
inline void MaskRange(uint32_t mask, int *i0, int *i1) {
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  int a = 0, b = PPW;
  while (a < PPW && !(mask & cfbMaskTables<PSZ>::Pixel(a))) ++a;
  while (b > a && !(mask & cfbMaskTables<PSZ>::Pixel(b - 1))) --b;
  *i0 = a;
  *i1 = b;
}

template <int PSZ>
inline uint32_t *RowOf(const cfbPixelTarget &t, int y) {
  return t.base + static_cast<long>(y) * t.strideWords;
}

}  // namespace cfb_rows
