// The text operations of every GC: characters become the font's glyphs
// (characters without one become the default character's, or are left out
// when it has none), which the GC's DrawGlyphs or DrawImageGlyphs draws, at
// most 255 glyphs per call.
#include "font_library.h"
#include "gc.h"
#include "mi_drawing.h"

namespace {

constexpr int GlyphsPerCall = 255;

GlyphEncoding EncodingOf(GCRecord *gc, int itemSize) {
  return itemSize == 1 ? GlyphEncoding::Linear8 : FontEncodingOf16BitText(gc->font);
}

// Hands the glyphs of the text to DrawGlyphs (or to DrawImageGlyphs for
// image text) in runs of at most 255; the x past the text.
int DrawText(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, const uint8_t *characters,
             int itemSize, bool image) {
  if (!gc->font) return x;
  CharInfo *glyphs[GlyphsPerCall];
  const GlyphEncoding encoding = EncodingOf(gc, itemSize);
  for (int done = 0; done < count;) {
    const int chunk = count - done < GlyphsPerCall ? count - done : GlyphsPerCall;
    const unsigned long n = FontTextGlyphsOf(gc->font, chunk, characters + long(done) * itemSize, encoding, glyphs);
    int width = 0;
    for (unsigned long i = 0; i < n; i++) width += glyphs[i]->metrics.characterWidth;
    if (n > 0) (image ? gc->ops->DrawImageGlyphs : gc->ops->DrawGlyphs)(drawable, gc, x, y, unsigned(n), glyphs, nullptr);
    x += width;
    done += chunk;
  }
  return x;
}

const uint8_t *Bytes(const uint16_t *characters) { return reinterpret_cast<const uint8_t *>(characters); }

}  // namespace

int miDrawPolyText8(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint8_t *characters) {
  return DrawText(drawable, gc, x, y, count, characters, 1, false);
}

int miDrawPolyText16(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint16_t *characters) {
  return DrawText(drawable, gc, x, y, count, Bytes(characters), 2, false);
}

void miDrawImageText8(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint8_t *characters) {
  DrawText(drawable, gc, x, y, count, characters, 1, true);
}

void miDrawImageText16(DrawableHeader *drawable, GCRecord *gc, int x, int y, int count, uint16_t *characters) {
  DrawText(drawable, gc, x, y, count, Bytes(characters), 2, true);
}
