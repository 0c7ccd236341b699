// Cursors made from font glyphs: the cursor metrics of a glyph, the glyph
// drawn into a bitmap, the images shared by glyph cursors of one font (one
// image for equal source and mask characters, whatever the colours) and
// the root cursor from the cursor font.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "cursor.h"
#include "cursor_internal.h"
#include "font_library.h"
#include "fonts.h"
#include "gc.h"
#include "generation_steps.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "window_links.h"

namespace {

constexpr int FormatXYPixmap = 1;
// The largest image side a glyph cursor may have: its hot spot is then
// still a 16-bit value, and no font's absurd bounds size an image.
constexpr int MaxGlyphCursorSide = 32767;

struct GlyphCursorShare {
  FontRecord *font;  // holds a reference
  uint16_t sourceChar, maskChar;
  CursorBits *bits;
  GlyphCursorShare *next;
};
GlyphCursorShare *GlyphCursorShares = nullptr;

FontRecord *LookUpFont(uint32_t id) { return static_cast<FontRecord *>(FindResourceByType(id, ResourceTypeFont)); }

GlyphCursorShare *FindShare(FontRecord *font, unsigned sourceChar, unsigned maskChar) {
  for (GlyphCursorShare *s = GlyphCursorShares; s; s = s->next)
    if (s->font == font && s->sourceChar == sourceChar && s->maskChar == maskChar) return s;
  return nullptr;
}

bool CharacterInFont(FontRecord *font, unsigned character) {
  FontCharRange range = FontCharRangeOf(FontInfoOf(font));
  if (range.lastRow == 0) return character >= range.firstColumn && character <= range.lastColumn;
  unsigned row = character >> 8, column = character & 0xFF;
  return row >= range.firstRow && row <= range.lastRow && column >= range.firstColumn && column <= range.lastColumn;
}

uint8_t *NewBitmap(int width, int height) {
  return static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(width, height)));
}

// The source and mask bitmaps of a new glyph image, with its metrics.
ErrorReport RenderGlyphImage(FontRecord *source, unsigned sourceChar, FontRecord *maskFont, unsigned maskChar,
                             CursorMetrics *m, uint8_t **sourceBits, uint8_t **maskBits) {
  if (!GlyphCursorMetrics(source, sourceChar, m)) return {ErrorBadValue, sourceChar};
  if (maskFont && !GlyphCursorMetrics(maskFont, maskChar, m)) return {ErrorBadValue, maskChar};
  if (m->width == 0 || m->height == 0) {
    // Nothing to show: one pixel whose mask is clear.
    *m = {1, 1, 0, 0};
    *sourceBits = NewBitmap(1, 1);
    *maskBits = NewBitmap(1, 1);
  } else {
    int error = ErrorSuccess;
    if (maskFont) {
      error = GlyphToCursorBits(maskFont, maskChar, *m, maskBits);
    } else {
      *maskBits = NewBitmap(m->width, m->height);
      if (*maskBits) cursor_detail::SetAllPixels(*maskBits, m->width, m->height);
      else error = ErrorBadAlloc;
    }
    if (!error) error = GlyphToCursorBits(source, sourceChar, *m, sourceBits);
    if (error) {
      ServerFree(*maskBits);
      return {error};
    }
  }
  if (*sourceBits && *maskBits) return {};
  ServerFree(*sourceBits);
  ServerFree(*maskBits);
  return {ErrorBadAlloc};
}

// A new cursor over a new image: one block for cursors of two fonts, a
// record and a shared image (registered under the font) for one font.
int MakeImageCursor(FontRecord *source, unsigned sourceChar, FontRecord *maskFont, unsigned maskChar,
                    const CursorMetrics &m, uint8_t *sourceBits, uint8_t *maskBits, CursorRecord **out) {
  const bool shared = maskFont == source;
  const long size = long(sizeof(CursorRecord)) + (shared ? 0 : long(sizeof(CursorBits)));
  auto *cursor = static_cast<CursorRecord *>(ServerAllocZeroed(size));
  CursorBits *bits = shared ? static_cast<CursorBits *>(ServerAllocZeroed(sizeof(CursorBits)))
                            : reinterpret_cast<CursorBits *>(cursor + 1);
  auto *share = shared ? static_cast<GlyphCursorShare *>(ServerAlloc(sizeof(GlyphCursorShare))) : nullptr;
  if (!cursor || !bits || (shared && !share)) {
    ServerFree(sourceBits);
    ServerFree(maskBits);
    ServerFree(share);
    if (shared) ServerFree(bits);
    ServerFree(cursor);
    return ErrorBadAlloc;
  }
  *bits = {sourceBits, maskBits, m.width, m.height, m.hotX, m.hotY, shared ? 1 : -1, {}};
  if (shared) {
    FontReferenceCount(source)++;
    *share = {source, uint16_t(sourceChar), uint16_t(maskChar), bits, GlyphCursorShares};
    GlyphCursorShares = share;
  }
  cursor->bits = bits;
  *out = cursor;
  return ErrorSuccess;
}

}  // namespace

namespace cursor_detail {

void ForgetGlyphImageShare(CursorBits *bits) {
  for (GlyphCursorShare **link = &GlyphCursorShares; *link; link = &(*link)->next) {
    GlyphCursorShare *share = *link;
    if (share->bits != bits) continue;
    *link = share->next;
    CloseFontResource(share->font, 0);
    ServerFree(share);
    break;
  }
  ServerFree(bits);
}

}  // namespace cursor_detail

bool GlyphCursorMetrics(FontRecord *font, unsigned character, CursorMetrics *metrics) {
  if (character > 0xFFFF || !CharacterInFont(font, character)) return false;
  const uint8_t text[2] = {uint8_t(character >> 8), uint8_t(character)};
  CharInfo *glyph = nullptr;
  if (FontGlyphsOf(font, 1, text, FontEncodingOf16BitText(font), &glyph) != 1 || !glyph) return false;
  const FontCharMetrics &g = glyph->metrics;
  // The image reaches from the leftmost of the origin and the ink to the
  // rightmost of them, and from the highest of the baseline and the ink to
  // the lowest; the hot spot is the origin.
  const int left = g.leftSideBearing < 0 ? g.leftSideBearing : 0;
  const int right = g.rightSideBearing > 0 ? g.rightSideBearing : 0;
  const int above = g.ascent > 0 ? g.ascent : 0;
  const int below = g.descent > 0 ? g.descent : 0;
  const int width = right - left, height = above + below;
  if (width > MaxGlyphCursorSide || height > MaxGlyphCursorSide) return false;
  *metrics = {uint16_t(width), uint16_t(height), -left, above};
  return true;
}

int GlyphToCursorBits(FontRecord *font, unsigned character, const CursorMetrics &metrics, uint8_t **bitmap) {
  const int width = metrics.width, height = metrics.height;
  *bitmap = NewBitmap(width, height);
  ScreenRecord *screen = ScreenTable.screens[0];
  PixmapRecord *pixmap = *bitmap ? screen->CreatePixmap(screen, width, height, 1) : nullptr;
  GCRecord *gc = pixmap ? BorrowScratchGC(1, screen) : nullptr;
  if (!gc) {
    if (pixmap) screen->FreePixmap(pixmap);
    ServerFree(*bitmap);
    *bitmap = nullptr;
    return ErrorBadAlloc;
  }
  DrawableHeader *drawable = &pixmap->drawable;
  uintptr_t clear[3] = {GXcopy, 0, reinterpret_cast<uintptr_t>(font)};
  ApplyGCValueList(gc, GCFunction | GCForeground | GCFont, clear, true);
  ValidateGCForDrawable(drawable, gc);
  WireRectangle all = {0, 0, uint16_t(width), uint16_t(height)};
  gc->ops->PolyFillRectangle(drawable, gc, 1, &all);
  uintptr_t ink = 1;
  ApplyGCValueList(gc, GCForeground, &ink, true);
  ValidateGCForDrawable(drawable, gc);
  uint16_t text;
  const uint8_t bytes[2] = {uint8_t(character >> 8), uint8_t(character)};
  std::memcpy(&text, bytes, 2);  // high byte first, as 16-bit text is read
  gc->ops->PolyText16(drawable, gc, metrics.hotX, metrics.hotY, 1, &text);
  screen->GetImage(drawable, 0, 0, width, height, FormatXYPixmap, 1, *bitmap);
  // The scratch GC keeps no reference on a client's font.
  if (DefaultFont) {
    uintptr_t standard = reinterpret_cast<uintptr_t>(DefaultFont);
    ApplyGCValueList(gc, GCFont, &standard, true);
  }
  ReturnScratchGC(gc);
  screen->FreePixmap(pixmap);
  return ErrorSuccess;
}

ErrorReport MakeGlyphCursor(uint32_t sourceFontId, unsigned sourceChar, uint32_t maskFontId, unsigned maskChar,
                            const CursorColours &colours, CursorRecord **out) {
  FontRecord *source = LookUpFont(sourceFontId);
  if (!source) return {ErrorBadFont, sourceFontId};
  FontRecord *maskFont = maskFontId ? LookUpFont(maskFontId) : nullptr;
  if (maskFontId && !maskFont) return {ErrorBadFont, maskFontId};
  CursorRecord *cursor = nullptr;
  GlyphCursorShare *share = maskFont == source ? FindShare(source, sourceChar, maskChar) : nullptr;
  if (share) {
    cursor = static_cast<CursorRecord *>(ServerAllocZeroed(sizeof(CursorRecord)));
    if (!cursor) return {ErrorBadAlloc};
    cursor->bits = share->bits;
    share->bits->refCount++;
  } else {
    CursorMetrics m;
    uint8_t *sourceBits = nullptr, *maskBits = nullptr;
    ErrorReport error = RenderGlyphImage(source, sourceChar, maskFont, maskChar, &m, &sourceBits, &maskBits);
    if (error.error) return error;
    if (int e = MakeImageCursor(source, sourceChar, maskFont, maskChar, m, sourceBits, maskBits, &cursor)) return {e};
  }
  cursor->refCount = 1;
  cursor_detail::SetColours(cursor, colours);
  if (!cursor_detail::PrepareOnEveryScreen(cursor)) {
    ReleaseCursorBits(cursor->bits);
    ServerFree(cursor);
    return {ErrorBadAlloc};
  }
  *out = cursor;
  return {};
}

int SharedGlyphImageCount() {
  int n = 0;
  for (GlyphCursorShare *s = GlyphCursorShares; s; s = s->next) n++;
  return n;
}

CursorRecord *MakeRootCursor(const char *fontName, unsigned glyph) {
  uint32_t fontId = 0;
  if (!OpenServerFont(fontName, &fontId)) return nullptr;
  const CursorColours blackOnWhite = {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF};
  CursorRecord *cursor = nullptr;
  if (MakeGlyphCursor(fontId, glyph, fontId, glyph + 1, blackOnWhite, &cursor).error)
    return nullptr;
  // A cursor that could not be added has been released already.
  if (!AddResource(FakeClientID(0), ResourceTypeCursor, cursor)) return nullptr;
  SetRootCursor(cursor);
  return cursor;
}
