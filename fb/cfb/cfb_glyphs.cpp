// Glyphs in the colour frame buffer, written once for 8, 16 and 32 bits per
// pixel: DrawGlyphs (the foreground where glyph bits are set, the rest left
// alone), with any raster op at 8 bits per pixel, DrawImageGlyphs (the
// text's background rectangle, then the glyphs), and at 8 bits per pixel the
// one-pass image text of terminal fonts.  Clipping is the shared glyph run's.
#include "cfb.h"
#include "drawable.h"
#include "gc.h"
#include "glyph_run.h"
#include "mi_drawing.h"
#include "terminal_text.h"

namespace {

// The pixel mask of each group of glyph bits that fills one word: bit i of
// the group is pixel i of the word.
template <int PSZ>
struct GlyphGroups {
  static constexpr int Bits = cfbPixelWord<PSZ>::PixelsPerWord;
  static constexpr uint32_t GroupMask = (1u << Bits) - 1;
  uint32_t mask[1 << Bits];
  constexpr GlyphGroups() : mask{} {
    for (int n = 0; n < (1 << Bits); n++)
      for (int i = 0; i < Bits; i++)
        if ((n >> i) & 1) mask[n] |= cfbPixelWord<PSZ>::PixelMask << (i * PSZ);
  }
};
template <int PSZ>
constexpr GlyphGroups<PSZ> Groups{};

// One glyph row of bits put down from pixel x of a row of words: each word
// whose pixels have set bits is merged, the others are not touched.
template <int PSZ, class Merge>
void PutGlyphRow(uint32_t *row, int x, uint32_t rowBits, Merge merge) {
  constexpr int Bits = GlyphGroups<PSZ>::Bits;
  uint64_t bits = uint64_t(rowBits) << (x & (Bits - 1));
  for (uint32_t *w = row + (x >> cfbPixelWord<PSZ>::PixelShift); bits; bits >>= Bits, ++w)
    if (const uint32_t m = Groups<PSZ>.mask[bits & GlyphGroups<PSZ>::GroupMask]) *w = merge(*w, m);
}

template <int PSZ, class Merge>
void DrawGlyphsWith(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                    Merge merge) {
  const cfbPixelTarget target = cfbTargetOf<PSZ>(drawable);
  DrawGlyphRun(cfbGCPrivateOf(gc)->compositeClip, x + drawable->x, y + drawable->y, count, glyphs,
               [&](const GlyphPlacement &g) {
                 for (int r = 0; r < g.rows; r++)
                   if (const uint32_t bits = g.Row(r))
                     PutGlyphRow<PSZ>(target.base + long(g.top + r) * target.strideWords, g.x, bits, merge);
               });
}

// The memory rows of an 8-bit drawable for the terminal-font writer.
struct MemoryRow {
  uint32_t *row;
  uint32_t *Start(int x) { return row + (x >> 2); }
  uint32_t *Next(uint32_t *p) { return p + 1; }
};

}  // namespace

template <int PSZ>
void cfbDrawGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs, void *) {
  const uint32_t foreground = cfbGCPrivateOf(gc)->xorWord;
  DrawGlyphsWith<PSZ>(drawable, gc, x, y, count, glyphs,
                      [foreground](uint32_t d, uint32_t m) { return (d & ~m) | (foreground & m); });
}

template <int PSZ>
void cfbDrawGlyphsAnyRop(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                         void *) {
  const cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  const uint32_t a = priv->andWord, b = priv->xorWord;
  DrawGlyphsWith<PSZ>(drawable, gc, x, y, count, glyphs,
                      [a, b](uint32_t d, uint32_t m) { return (d & (a | ~m)) ^ (b & m); });
}

template <int PSZ>
void cfbDrawImageGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                        void *base) {
  if (!gc->font || count == 0) return;
  WireRectangle background = miImageTextBackground(gc->font, glyphs, count, x, y);
  // The fill and the glyphs write the private's xor word: the background,
  // then the foreground for the moment.  The GC's own word (all ones for
  // GXset) is put back for the requests after.
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  const uint32_t foreground = gc->foreground, xorWord = priv->xorWord;
  gc->foreground = gc->background;
  priv->xorWord = cfbPixelWord<PSZ>::Replicate(gc->background);
  if (background.width > 0 && background.height > 0) gc->ops->PolyFillRectangle(drawable, gc, 1, &background);
  gc->foreground = foreground;
  priv->xorWord = cfbPixelWord<PSZ>::Replicate(foreground);
  gc->ops->DrawGlyphs(drawable, gc, x, y, count, glyphs, base);
  priv->xorWord = xorWord;
}

template <int PSZ>
void cfbDrawImageGlyphsTerminal(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                CharInfo **glyphs, void *base) {
  static_assert(PSZ == 8, "terminal-font image text is the 8-bit build's");
  FontDrawingInfo font;
  if (count == 0 || !FontDrawingInfoOf(gc->font, &font)) return;
  const int w = font.maxBounds.characterWidth, h = font.fontAscent + font.fontDescent;
  if (h <= 0) return;
  const int32_t left = int32_t(x) + drawable->x + font.maxBounds.leftSideBearing;
  const int32_t top = int32_t(y) - font.fontAscent + drawable->y;
  const GlyphRunBox box = {left, top, left + int32_t(count) * w, top + h};
  const GlyphClip fit = ClassifyGlyphRun(cfbGCPrivateOf(gc)->compositeClip, box);
  if (fit == GlyphClip::Outside) return;
  if (fit == GlyphClip::Partly || w > 32 || !AllTerminalCells(count, glyphs, font)) {
    // The terminal procedure serves GCs of any function and fill; the image
    // glyphs of this frame buffer only copying, solid ones.
    if (cfbGCPrivateOf(gc)->rrop == GXcopy && gc->fillStyle == FillSolid)
      return cfbDrawImageGlyphs<PSZ>(drawable, gc, x, y, count, glyphs, base);
    return miDrawImageGlyphsGeneric(drawable, gc, x, y, count, glyphs, base);
  }
  const cfbPixelTarget target = cfbTargetOf<PSZ>(drawable);
  const TerminalPixelTable table(gc->foreground, gc->background);
  for (int r = 0; r < h; r++) {
    MemoryRow row = {target.base + long(top + r) * target.strideWords};
    TerminalTextRow(row, left, w, count, glyphs, r, table);
  }
}

bool cfbFontFitsGlyphCode(FontRecord *font, bool *terminal, int *maxWidth) {
  FontDrawingInfo info;
  *terminal = false;
  *maxWidth = 0;
  if (!FontDrawingInfoOf(font, &info)) return false;
  *terminal = info.terminalFont;
  *maxWidth = info.maxBounds.characterWidth;
  return FontFitsGlyphWord(info);
}

#define CFB_INSTANTIATE(PSZ)                                                                                  \
  template void cfbDrawGlyphs<PSZ>(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);   \
  template void cfbDrawImageGlyphs<PSZ>(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
template void cfbDrawGlyphsAnyRop<8>(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
template void cfbDrawImageGlyphsTerminal<8>(DrawableHeader *, GCRecord *, int, int, unsigned, CharInfo **, void *);
