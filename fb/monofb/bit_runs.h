// The run drawers of the 1-bit frame buffer's points, zero-width lines and
// arcs: one pixel, a row run a word at a time, a column and a Bresenham run,
// each setting, clearing or inverting bits (the reduced ops 15, 0 and 10;
// any other draws nothing); rop 0 of the pair is the foreground's, 1 the
// background's.
#pragma once
#include <cstdint>

#include "bit_rows.h"
#include "mi_lines.h"
#include "monofb.h"

namespace monofb {

inline void ApplyRop(uint32_t *word, uint32_t bit, uint8_t rop) {
  if (rop == monofbRopSet) *word |= bit;
  else if (rop == monofbRopClear) *word &= ~bit;
  else if (rop == monofbRopInvert) *word ^= bit;
}

struct BitRuns {
  PixmapRecord *pixmap;
  uint8_t rop[2];  // foreground, background

  void Point(int which, int x, int y) { ApplyRop(monofb::RowOf(pixmap, y) + (x >> 5), 1u << (x & 31), rop[which]); }
  void Horizontal(int x, int y, int length) {
    const uint8_t r = rop[0];
    monofb::ForRunWords(monofb::RowOf(pixmap, y), x, length, [r](uint32_t *d, uint32_t m) { ApplyRop(d, m, r); });
  }
  void Vertical(int x, int y, int length) {
    for (int i = 0; i < length; ++i) Point(0, x, y + i);
  }
  void Bresenham(int which, const miZeroLineTerms &t, int x, int y, int e, int length) {
    const uint8_t r = rop[which];
    const int wordsPerRow = monofb::WordsPerRow(pixmap);
    uint32_t *row = monofb::RowOf(pixmap, y);
    const long rowStep = long(t.signdy) * wordsPerRow;
    e -= t.e1;
    for (int i = 0; i < length; ++i) {
      ApplyRop(row + (x >> 5), 1u << (x & 31), r);
      bool minor = (e += t.e1) >= 0;
      if (minor) e += t.e2 - t.e1;
      if (t.axis == AxisX || minor) x += t.signdx;
      if (t.axis == AxisY || minor) row += rowStep;
    }
  }
};

}  // namespace monofb
