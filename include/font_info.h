// What the drawing code reads of an open font: its maximum and minimum
// bounds, its ascent and descent and the terminal-font flag (every glyph of
// the same cell), taken from the font library's record.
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

struct FontDrawingInfo {
  bool terminalFont;
  FontCharMetrics maxBounds;
  FontCharMetrics minBounds;
  int16_t fontAscent;
  int16_t fontDescent;
};

// SEAM: the server side of fonts (its font-library glue) is not built yet,
// so no GC holds a font; the reference is weak and fonts read as absent
// until the font glue defines it and removes this SEAM.
bool ReadFontDrawingInfo(const FontRecord *font, FontDrawingInfo *info) __attribute__((weak));

// The font's drawing info, or false for no font (or no font code).
inline bool FontDrawingInfoOf(const FontRecord *font, FontDrawingInfo *info) {
  return font && ReadFontDrawingInfo && ReadFontDrawingInfo(font, info);
}
