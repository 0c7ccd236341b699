// Image text in terminal fonts at 8 bits per pixel, for the colour frame
// buffer and the banked screen alike: each row of the text is one stream of
// cell bits, turned four at a time into whole destination words through a
// 16-entry table of foreground and background pixels, so background and
// glyphs are written in one pass.  Where the words land (memory, a banked
// window) is the sink's business.
#pragma once
#include <cstdint>

#include "cfb.h"
#include "font_info.h"

// Entry n: four pixels, pixel i the foreground where bit i of n is set,
// else the background.
struct TerminalPixelTable {
  uint32_t entry[16];
  TerminalPixelTable(uint32_t foreground, uint32_t background) {
    for (int n = 0; n < 16; n++) {
      uint32_t word = 0;
      for (int i = 0; i < 4; i++) word |= ((n >> i) & 1 ? foreground : background) << (8 * i) & (0xFFu << (8 * i));
      entry[n] = word;
    }
  }
};

// Every glyph of the run is the font's cell (checked glyph by glyph: the
// fast path never relies on what the font says of itself).
inline bool AllTerminalCells(unsigned count, CharInfo **glyphs, const FontDrawingInfo &font) {
  for (unsigned i = 0; i < count; i++)
    if (!GlyphIsTerminalCell(glyphs[i], font)) return false;
  return true;
}

// One row r of the cells, from pixel `left` on.  The sink gives the word
// holding a pixel of the row (Start) and the word after one (Next); the
// pixels left of the first cell and right of the last keep their values.
template <class Sink>
void TerminalTextRow(Sink &sink, int left, int cellWidth, unsigned count, CharInfo **glyphs, int r,
                     const TerminalPixelTable &table) {
  const int offset = left & 3;
  uint32_t *p = sink.Start(left & ~3);
  uint64_t bits = 0;
  int pending = offset;  // pixels of the current word decided so far
  bool first = true;
  for (unsigned g = 0; g < count; g++) {
    bits |= uint64_t(GlyphRowWord(glyphs[g], r)) << pending;
    pending += cellWidth;
    for (; pending >= 4; pending -= 4, bits >>= 4) {
      uint32_t word = table.entry[bits & 15];
      if (first && offset) word = (*p & cfbEndMasks<8>[offset]) | (word & cfbStartMasks<8>[offset]);
      *p = word;
      first = false;
      p = sink.Next(p);
    }
  }
  if (pending > 0) {
    const int from = first ? offset : 0;
    const uint32_t mask = cfbStartPartialMasks<8>[from] & cfbEndMasks<8>[pending];
    *p = (*p & ~mask) | (table.entry[bits & 15] & mask);
  }
}
