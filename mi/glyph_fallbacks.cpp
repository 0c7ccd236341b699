// The generic glyph drawing the frame buffers fall back on: DrawGlyphs by
// writing each glyph into a depth-1 pixmap and filling through it, and
// DrawImageGlyphs by painting the text's background rectangle with the GC's
// background and then drawing the glyphs.
#include <algorithm>
#include <cstdint>

#include "drawable.h"
#include "font_library.h"
#include "gc.h"
#include "privates.h"
#include "mi_drawing.h"
#include "screen.h"

namespace {

constexpr int XYBitmapFormat = 0;

// The largest glyph of the run (the scratch bitmap holds any of them).
void LargestGlyph(unsigned count, CharInfo **glyphs, int *width, int *height) {
  *width = *height = 0;
  for (unsigned i = 0; i < count; i++) {
    if (GlyphWidth(glyphs[i]) > *width) *width = GlyphWidth(glyphs[i]);
    if (GlyphHeight(glyphs[i]) > *height) *height = GlyphHeight(glyphs[i]);
  }
}

void Validate(DrawableHeader *drawable, GCRecord *gc) {
  if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
}

int16_t Clamp16(long v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

void miDrawGlyphsViaBitmap(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                           void *) {
  ScreenRecord *screen = drawable->screen;
  if (gc->translate) {
    x += drawable->x;
    y += drawable->y;
  }
  int width, height;
  LargestGlyph(count, glyphs, &width, &height);
  if (width <= 0 || height <= 0) return;
  PixmapRecord *bitmap = screen->CreatePixmap(screen, width, height, 1);
  if (!bitmap) return;
  GCRecord *scratch = BorrowScratchGC(1, screen);
  if (!scratch) {
    screen->FreePixmap(bitmap);
    return;
  }
  const uint32_t values[] = {GXcopy, 1, 0};
  ChangeGCValues(scratch, GCFunction | GCForeground | GCBackground, values);
  for (unsigned i = 0; i < count; i++) {
    CharInfo *glyph = glyphs[i];
    const int w = GlyphWidth(glyph), h = GlyphHeight(glyph);
    if (w > 0 && h > 0) {
      // Glyph rows are padded to 32 bits, as XYBitmap rows are.
      Validate(&bitmap->drawable, scratch);
      scratch->ops->PutImage(&bitmap->drawable, scratch, 1, 0, 0, w, h, 0, XYBitmapFormat, glyph->bits);
      Validate(drawable, gc);
      gc->ops->FillThroughBitmap(gc, bitmap, drawable, w, h, x + glyph->metrics.leftSideBearing,
                                 y - glyph->metrics.ascent);
    }
    x += glyph->metrics.characterWidth;
  }
  screen->FreePixmap(bitmap);
  ReturnScratchGC(scratch);
}

WireRectangle miImageTextBackground(FontRecord *font, CharInfo **glyphs, unsigned count, int x, int y) {
  FontExtents extents;
  FontGlyphExtents(font, glyphs, count, &extents);
  const long left = extents.overallWidth >= 0 ? x : long(x) + extents.overallWidth;
  const long right = extents.overallWidth >= 0 ? long(x) + extents.overallWidth : x;
  // The corner is in the coordinate range; the far sides may lie past its
  // end, as any rectangle's may (text from x = 32767 still has its box).
  WireRectangle background = {Clamp16(left), Clamp16(long(y) - extents.fontAscent), 0, 0};
  background.width = uint16_t(std::clamp<long>(right - background.x, 0, UINT16_MAX));
  background.height = uint16_t(std::clamp<long>(long(y) + extents.fontDescent - background.y, 0, UINT16_MAX));
  return background;
}

void miDrawImageGlyphsGeneric(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                              CharInfo **glyphs, void *base) {
  if (!gc->font) return;
  WireRectangle background = miImageTextBackground(gc->font, glyphs, count, x, y);
  const uint32_t saved[] = {gc->function, gc->foreground, gc->fillStyle};
  const uint32_t backgroundValues[] = {GXcopy, gc->background, FillSolid};
  const uint32_t mask = GCFunction | GCForeground | GCFillStyle;
  ChangeGCValues(gc, mask, backgroundValues);
  ValidateGCForDrawable(drawable, gc);
  if (background.width > 0 && background.height > 0) gc->ops->PolyFillRectangle(drawable, gc, 1, &background);
  ChangeGCValues(gc, GCForeground, &saved[1]);
  ValidateGCForDrawable(drawable, gc);
  gc->ops->DrawGlyphs(drawable, gc, x, y, count, glyphs, base);
  ChangeGCValues(gc, mask, saved);
}
