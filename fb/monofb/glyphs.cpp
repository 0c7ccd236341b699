// Glyphs in depth-1 drawables: poly glyphs combine each glyph row with the
// bits under it (OR, AND NOT or XOR), image glyphs fill the text's
// background rectangle first, and terminal-font image text replaces whole
// cells in one pass.  Clipping is the shared glyph run's; nothing is drawn
// unless the plane mask selects bit 0.
#include <algorithm>

#include "allocator.h"
#include "bit_rows.h"
#include "glyph_run.h"
#include "mi_drawing.h"
#include "monofb.h"

namespace {

constexpr int WordBits = 32;

// A glyph row word combined into a bitmap row from bit x (it may reach into
// the next word).
template <class Combine>
void CombineRow(uint32_t *row, int x, uint32_t bits, Combine combine) {
  uint32_t *p = row + (x >> 5);
  const int shift = x & 31;
  if (const uint32_t low = bits << shift) *p = combine(*p, low);
  if (shift == 0) return;
  if (const uint32_t high = bits >> (WordBits - shift)) p[1] = combine(p[1], high);
}

template <class Combine>
void DrawGlyphsWith(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                    Combine combine) {
  if (!(gc->planeMask & 1)) return;
  PixmapRecord *pixmap = monofb::PixmapOf(drawable);
  DrawGlyphRun(monofbPrivateOf(gc)->compositeClip, x + monofb::OriginX(drawable), y + monofb::OriginY(drawable),
               count, glyphs, [&](const GlyphPlacement &g) {
                 for (int r = 0; r < g.rows; r++)
                   if (const uint32_t bits = g.Row(r)) CombineRow(monofb::RowOf(pixmap, g.top + r), g.x, bits, combine);
               });
}

uint32_t Set(uint32_t d, uint32_t b) { return d | b; }
uint32_t Clear(uint32_t d, uint32_t b) { return d & ~b; }
uint32_t Invert(uint32_t d, uint32_t b) { return d ^ b; }

// The text's background rectangle cut to every clip box and painted with
// the area painter of the background bit, then the glyphs.
template <class Combine>
void ImageGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                 Combine combine) {
  if (!(gc->planeMask & 1) || !gc->font || count == 0) return;
  const WireRectangle r = miImageTextBackground(gc->font, glyphs, count, x, y);
  const int32_t x1 = int32_t(r.x) + monofb::OriginX(drawable), y1 = int32_t(r.y) + monofb::OriginY(drawable);
  const int32_t x2 = x1 + r.width, y2 = y1 + r.height;
  BoxRegion *clip = monofbPrivateOf(gc)->compositeClip;
  const RegionBox *boxes = miRegionBoxArray(clip);
  const int n = miRegionBoxCount(clip);
  auto *cut = static_cast<RegionBox *>(ServerAlloc(long(n > 0 ? n : 1) * long(sizeof(RegionBox))));
  if (!cut) return;
  int kept = 0;
  for (int i = 0; i < n; i++) {
    const RegionBox &b = boxes[i];
    const int32_t bx1 = std::max<int32_t>(b.x1, x1), by1 = std::max<int32_t>(b.y1, y1);
    const int32_t bx2 = std::min<int32_t>(b.x2, x2), by2 = std::min<int32_t>(b.y2, y2);
    if (bx1 < bx2 && by1 < by2) cut[kept++] = {int16_t(bx1), int16_t(by1), int16_t(bx2), int16_t(by2)};
  }
  if (kept > 0) (gc->background & 1 ? monofbFillAreaSet : monofbFillAreaClear)(drawable, kept, cut, 0, nullptr);
  ServerFree(cut);
  DrawGlyphsWith(drawable, gc, x, y, count, glyphs, combine);
}

// Replaces bits x .. x + n - 1 of a row (n at most 32) with `bits`.
void ReplaceBits(uint32_t *row, int x, int n, uint32_t bits) {
  const uint64_t mask = (n >= WordBits ? 0xFFFFFFFFull : (1ull << n) - 1) << (x & 31);
  const uint64_t value = (uint64_t(bits) << (x & 31)) & mask;
  uint32_t *p = row + (x >> 5);
  p[0] = (p[0] & ~uint32_t(mask)) | uint32_t(value);
  if (mask >> WordBits) p[1] = (p[1] & ~uint32_t(mask >> WordBits)) | uint32_t(value >> WordBits);
}

// Terminal cells written whole: the glyph bits, or their inverse.
void TerminalGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                    bool inverse) {
  FontDrawingInfo font;
  if (!(gc->planeMask & 1) || count == 0 || !FontDrawingInfoOf(gc->font, &font)) return;
  const int w = font.maxBounds.characterWidth, h = font.fontAscent + font.fontDescent;
  if (h <= 0) return;
  const int32_t left = int32_t(x) + monofb::OriginX(drawable) + font.maxBounds.leftSideBearing;
  const int32_t top = int32_t(y) + monofb::OriginY(drawable) - font.fontAscent;
  const GlyphRunBox box = {left, top, left + int32_t(count) * w, top + h};
  const GlyphClip fit = ClassifyGlyphRun(monofbPrivateOf(gc)->compositeClip, box);
  if (fit == GlyphClip::Outside) return;
  bool cells = w <= WordBits && fit == GlyphClip::Inside;
  for (unsigned i = 0; cells && i < count; i++) cells = GlyphIsTerminalCell(glyphs[i], font);
  if (!cells) {
    return inverse ? monofbDrawImageGlyphsInverse(drawable, gc, x, y, count, glyphs, nullptr)
                   : monofbDrawImageGlyphs(drawable, gc, x, y, count, glyphs, nullptr);
  }
  PixmapRecord *pixmap = monofb::PixmapOf(drawable);
  for (int r = 0; r < h; r++) {
    uint32_t *row = monofb::RowOf(pixmap, top + r);
    for (unsigned i = 0; i < count; i++) {
      const uint32_t bits = GlyphRowWord(glyphs[i], r);
      ReplaceBits(row, left + int(i) * w, w, inverse ? ~bits : bits);
    }
  }
}

}  // namespace

void monofbDrawGlyphsSet(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                         void *) {
  DrawGlyphsWith(drawable, gc, x, y, count, glyphs, Set);
}
void monofbDrawGlyphsClear(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                           void *) {
  DrawGlyphsWith(drawable, gc, x, y, count, glyphs, Clear);
}
void monofbDrawGlyphsInvert(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                            CharInfo **glyphs, void *) {
  DrawGlyphsWith(drawable, gc, x, y, count, glyphs, Invert);
}

void monofbDrawImageGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                           CharInfo **glyphs, void *) {
  ImageGlyphs(drawable, gc, x, y, count, glyphs, Set);
}
void monofbDrawImageGlyphsInverse(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                  CharInfo **glyphs, void *) {
  ImageGlyphs(drawable, gc, x, y, count, glyphs, Clear);
}

void monofbDrawImageGlyphsTerminal(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                   CharInfo **glyphs, void *) {
  TerminalGlyphs(drawable, gc, x, y, count, glyphs, false);
}
void monofbDrawImageGlyphsTerminalInverse(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                          CharInfo **glyphs, void *) {
  TerminalGlyphs(drawable, gc, x, y, count, glyphs, true);
}
