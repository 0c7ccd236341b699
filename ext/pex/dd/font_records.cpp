// The PEX font resource and its records: opening a font into a new info,
// the closing and counted references that decide when a font is freed, the
// glyph a code stands for, and the QueryFont form of a font info.
#include <cstring>
#include <string_view>

#include "allocator.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/fonts/font_files.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// Three 32-bit glyph codes at 0, 4 and 8, the two flag bytes at 12 and 13, and the property count
// at 16.
constexpr uint64_t FontInfoHeaderSize = 20;
// A property is a 32-bit name followed by a 32-bit value.
constexpr uint64_t PropertyWireSize = 8;

bool HasStrokes(const ddGlyph *glyph) { return glyph && glyph->strokes.numLists > 0; }

// Goes through maxLists rather than numLists, so point arrays held by lists beyond those in use
// are released too.
void FreeGlyphStrokes(ddGlyph *glyph) {
  miVertexListSet &strokes = glyph->strokes;
  for (uint32_t i = 0; strokes.lists && i < strokes.maxLists; i++) ServerFree(strokes.lists[i].points);
  ServerFree(strokes.lists);
  strokes = {};
}

}  // namespace

// Strokes go first because they are reached through the glyph table, which is freed last. The info
// record itself stays, zeroed, and belongs to the caller.
void ddFreeFontInfoContents(ddPEXFontInfo *info) {
  for (uint32_t code = 0; info->glyphs && code < info->numGlyphs; code++)
    if (info->glyphs[code]) FreeGlyphStrokes(info->glyphs[code]);
  ServerFree(info->props);
  ServerFree(info->glyphRecords);
  ServerFree(info->glyphs);
  *info = {};
}

void ddFreePEXFontInfo(ddPEXFontInfo *info) {
  if (!info) return;
  ddFreeFontInfoContents(info);
  ServerFree(info);
}

// Needs firstGlyph, numGlyphs and the glyph table already filled in, so it runs after the font
// file is loaded. One code from firstGlyph on without strokes is enough to clear allExist.
void ddCompleteFontInfo(ddPEXFontInfo *info) {
  info->allExist = 1;
  for (uint32_t code = info->firstGlyph; code < info->numGlyphs; code++)
    if (!HasStrokes(info->glyphs[code])) info->allExist = 0;
  info->defaultGlyph = PEXDefaultGlyph;
  info->strokeFont = 1;
}

int ddOpenPEXFont(uint32_t nameLength, const char *name, ddPEXFont *font) {
  auto *info = static_cast<ddPEXFontInfo *>(ServerAllocZeroed(sizeof(ddPEXFontInfo)));
  if (!info) return ErrorBadAlloc;
  // The name comes with a length and need not end in a null. On failure font->fontInfo is left
  // untouched, so the caller has only its own font record to free.
  if (int error = miLoadPEXFontFile(std::string_view(name, nameLength), info)) {
    ServerFree(info);
    return error;
  }
  ddCompleteFontInfo(info);
  font->fontInfo = info;
  return ErrorSuccess;
}

void ddFreePEXFont(ddPEXFont *font) {
  if (!font) return;
  ddFreePEXFontInfo(font->fontInfo);
  ServerFree(font);
}

// Closing a font ends its id but not always its memory: while references remain, the font lives
// on, marked freed, until ddUpdateFontRefs drops the last one.
int ddDeletePEXFontResource(void *value, uint32_t) {
  auto *font = static_cast<ddPEXFont *>(value);
  // The default font is freed by close-down alone.
  if (!font || font == PEX.defaultFont) return 0;
  font->fontInfo->freed = 1;
  font->id = PEXAlreadyFreed;
  if (font->fontInfo->refCount == 0) ddFreePEXFont(font);
  return 0;
}

void ddUpdateFontRefs(ddPEXFont *font, const void *, bool remove) {
  ddPEXFontInfo *info = font->fontInfo;
  if (!remove)
    info->refCount++;
  else if (info->refCount > 0)
    info->refCount--;
  // With two references at closing time, the first removal leaves the count at 1 and the second
  // frees the font. After a removal the caller must not assume the font still exists.
  if (info->freed && info->refCount == 0) ddFreePEXFont(font);
}

// A code outside the range, or one with an empty slot, falls back to the default glyph. The result
// can still be null, when the default slot is empty or lies beyond the table.
const ddGlyph *ddGlyphForCode(const ddPEXFontInfo *info, uint32_t code) {
  if (code >= info->firstGlyph && code <= info->lastGlyph && code < info->numGlyphs && info->glyphs[code])
    return info->glyphs[code];
  if (PEXDefaultGlyph < info->numGlyphs) return info->glyphs[PEXDefaultGlyph];
  return nullptr;
}

// Two properties give 20 + 2 * 8 = 36 bytes. QueryFont also reports this figure, so it must match
// what ddWriteFontInfo writes.
uint64_t ddFontInfoSize(const ddPEXFontInfo *info) {
  return FontInfoHeaderSize + uint64_t(info->numProps) * PropertyWireSize;
}

int ddWriteFontInfo(const ddPEXFontInfo *info, PEXReplyBuffer *reply) {
  uint8_t *at = PEXReplyAppend(reply, ddFontInfoSize(info));
  if (!at) return ErrorBadAlloc;
  PEXStore32(at, info->firstGlyph);
  PEXStore32(at + 4, info->lastGlyph);
  PEXStore32(at + 8, info->defaultGlyph);
  at[12] = info->allExist;
  at[13] = info->strokeFont;
  PEXStore32(at + 16, info->numProps);
  for (uint32_t i = 0; i < info->numProps; i++) {
    PEXStore32(at + FontInfoHeaderSize + i * PropertyWireSize, info->props[i].name);
    PEXStore32(at + FontInfoHeaderSize + i * PropertyWireSize + 4, info->props[i].value);
  }
  return ErrorSuccess;
}
