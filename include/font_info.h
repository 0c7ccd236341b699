// What the drawing code reads of an open font and its glyphs: the glyph
// record (metrics and bits, as the font library hands them out), the font's
// maximum and minimum bounds, its ascent and descent, and whether its glyphs
// are terminal cells (every glyph filling one cell of the same size).
#pragma once
#include <cstdint>

struct FontRecord;

struct FontCharMetrics {
  int16_t leftSideBearing;
  int16_t rightSideBearing;
  int16_t characterWidth;
  int16_t ascent;
  int16_t descent;
  int16_t attributes;
};

// One glyph: its metrics, then its bitmap of ascent + descent rows, each
// row padded to 32 bits, bit 0 of the first byte the leftmost pixel (at the
// left side bearing).  The font library owns both.
struct CharInfo {
  FontCharMetrics metrics;
  uint8_t *bits;
};

inline int GlyphWidth(const CharInfo *glyph) {
  return glyph->metrics.rightSideBearing - glyph->metrics.leftSideBearing;
}
inline int GlyphHeight(const CharInfo *glyph) { return glyph->metrics.ascent + glyph->metrics.descent; }
// The 32-bit words of one bitmap row (0 for a glyph without ink).
inline int GlyphRowWords(const CharInfo *glyph) {
  int width = GlyphWidth(glyph);
  return width > 0 ? (width + 31) >> 5 : 0;
}
// The first 32 pixels of a glyph row, without the bits past its width
// (a font file may leave the pad bits set).
inline uint32_t GlyphRowWord(const CharInfo *glyph, int row) {
  int width = GlyphWidth(glyph);
  if (width <= 0) return 0;
  const uint8_t *p = glyph->bits + long(row) * GlyphRowWords(glyph) * 4;
  uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return width >= 32 ? word : word & ((1u << width) - 1);
}

struct FontDrawingInfo {
  // The font says its glyphs are terminal cells and its bounds agree: left
  // bearing 0, right bearing = width (at most 32), the font's ascent and
  // descent.  The drawers still check each glyph they are given.
  bool terminalFont;
  FontCharMetrics maxBounds;
  FontCharMetrics minBounds;
  int16_t fontAscent;
  int16_t fontDescent;
};

// The font's drawing info, or false for no font.
bool ReadFontDrawingInfo(const FontRecord *font, FontDrawingInfo *info);
inline bool FontDrawingInfoOf(const FontRecord *font, FontDrawingInfo *info) {
  return font && ReadFontDrawingInfo(font, info);
}

// The glyph code of the frame buffers draws fonts whose ink fits one 32-bit
// word and whose characters never step backwards.
inline bool FontFitsGlyphWord(const FontDrawingInfo &font) {
  return font.maxBounds.rightSideBearing - font.minBounds.leftSideBearing <= 32 &&
         font.minBounds.characterWidth >= 0;
}

// The glyph is the terminal cell of the font (width w, the font's ascent
// and descent, ink from 0 to w).
inline bool GlyphIsTerminalCell(const CharInfo *glyph, const FontDrawingInfo &font) {
  const FontCharMetrics &m = glyph->metrics;
  return m.leftSideBearing == 0 && m.rightSideBearing == font.maxBounds.characterWidth &&
         m.characterWidth == font.maxBounds.characterWidth && m.ascent == font.fontAscent &&
         m.descent == font.fontDescent;
}
