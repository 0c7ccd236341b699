// Image text in terminal fonts on the banked 8-bit screen: background and
// glyphs in one pass, each destination word written whole.  The default
// procedure checks the window end after every word; the narrow speed-up,
// granted by the probe for a virtual width of 1024 pixels, selects a bank
// once per run of rows that lie in it.
#include "address_model.h"
#include "bank.h"
#include "cfb.h"
#include "drawable.h"
#include "font_info.h"
#include "gc.h"
#include "glyph_run.h"
#include "mi_drawing.h"
#include "terminal_text.h"
#include "vga256.h"
#include "vga256_target.h"

int BankRowChunks[BankRowChunkCapacity];

namespace {

constexpr int NarrowRowBytes = 1024;

// The rows of a banked destination: each row's first word selected, and
// the window end checked after every word.
struct BankedRow {
  uint8_t *row;
  bool banked;
  uint32_t *Start(int x) { return vga256::SelectWord(row + x, banked); }
  uint32_t *Next(uint32_t *p) { return vga256::Step(p + 1, banked); }
};

// A row that lies inside the selected window.
struct WindowRow {
  uint8_t *row;  // the row's first byte in the window
  uint32_t *Start(int x) { return reinterpret_cast<uint32_t *>(row + x); }
  uint32_t *Next(uint32_t *p) { return p + 1; }
};

struct TerminalText {
  int left = 0, top = 0, cellWidth = 0, height = 0;
  TerminalPixelTable table{0, 0};
};

// The text's cells when the fast path may draw them: the run lies wholly
// inside the clip and every glyph is a cell of at most 32 pixels.  False
// with `fallback` set when the general image text must draw instead.
bool PrepareTerminalText(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                         TerminalText *text, bool *fallback) {
  FontDrawingInfo font;
  *fallback = false;
  if (count == 0 || !FontDrawingInfoOf(gc->font, &font)) return false;
  const int w = font.maxBounds.characterWidth, h = font.fontAscent + font.fontDescent;
  if (h <= 0) return false;
  const int32_t left = int32_t(x) + drawable->x + font.maxBounds.leftSideBearing;
  const int32_t top = int32_t(y) - font.fontAscent + drawable->y;
  const GlyphRunBox box = {left, top, left + int32_t(count) * w, top + h};
  const GlyphClip fit = ClassifyGlyphRun(vga256GCPrivateOf(gc)->compositeClip, box);
  if (fit == GlyphClip::Outside) return false;
  if (fit == GlyphClip::Partly || w > 32 || !AllTerminalCells(count, glyphs, font)) {
    *fallback = true;
    return false;
  }
  *text = {left, top, w, h, TerminalPixelTable(gc->foreground, gc->background)};
  return true;
}

// Text the fast path cannot take: the 8-bit image glyphs for a copying,
// solid GC, the generic ones otherwise (the terminal procedure serves GCs
// of any function and fill).
void DrawImageGlyphsGenerally(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                              CharInfo **glyphs, void *base) {
  if (vga256GCPrivateOf(gc)->rrop == Vga256FillCopy && gc->fillStyle == FillSolid)
    cfbDrawImageGlyphs<8>(drawable, gc, x, y, count, glyphs, base);
  else
    miDrawImageGlyphsGeneric(drawable, gc, x, y, count, glyphs, base);
}

// The text the fast path draws, or false when it has been drawn otherwise
// (or there is nothing to draw).
bool FastTerminalText(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                      void *base, TerminalText *text) {
  bool fallback;
  if (PrepareTerminalText(drawable, gc, x, y, count, glyphs, text, &fallback)) return true;
  if (fallback) DrawImageGlyphsGenerally(drawable, gc, x, y, count, glyphs, base);
  return false;
}


}  // namespace

void vga256DrawImageGlyphsTerminal(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                   CharInfo **glyphs, void *base) {
  TerminalText text;
  if (!FastTerminalText(drawable, gc, x, y, count, glyphs, base, &text)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  for (int r = 0; r < text.height; r++) {
    BankedRow row = {t.base + long(text.top + r) * t.stride, t.banked};
    TerminalTextRow(row, text.left, text.cellWidth, count, glyphs, r, text.table);
  }
}

int vga256SplitRowsAtBanks(uint8_t *rowAddress, int rows) {
  int n = 0;
  if (!DestInVideoMemory) {
    BankRowChunks[n++] = rows;
  } else {
    const int perBank = int((BankMask + 1) / NarrowRowBytes);
    const size_t offset = size_t(rowAddress - BankTagBase);
    int chunk = perBank - int((offset & BankMask) / NarrowRowBytes);
    for (int left = rows; left > 0 && n < BankRowChunkCapacity - 1; left -= chunk, chunk = perBank)
      BankRowChunks[n++] = chunk < left ? chunk : left;
  }
  BankRowChunks[n] = 0;
  return n;
}

void vga256DrawImageGlyphsTerminalNarrow(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                                         CharInfo **glyphs, void *base) {
  TerminalText text;
  if (!FastTerminalText(drawable, gc, x, y, count, glyphs, base, &text)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  uint8_t *first = t.base + long(text.top) * t.stride;
  // Whole rows per bank only with rows of 1024 bytes and banks a multiple of
  // them; text taller than the chunk list holds takes the default path.
  const bool rowsFitBanks = t.stride == NarrowRowBytes && (BankMask + 1) % NarrowRowBytes == 0;
  const long perBank = long((BankMask + 1) / NarrowRowBytes);
  if (t.banked && (!rowsFitBanks || text.height > perBank * (BankRowChunkCapacity - 2)))
    return vga256DrawImageGlyphsTerminal(drawable, gc, x, y, count, glyphs, base);
  vga256SplitRowsAtBanks(first, text.height);
  uint8_t *row = t.banked ? vgaBankSetReadWrite(first) : first;
  int r = 0;
  for (const int *chunk = BankRowChunks; *chunk; chunk++) {
    for (int i = 0; i < *chunk; i++, r++, row += t.stride) {
      WindowRow window = {row};
      TerminalTextRow(window, text.left, text.cellWidth, count, glyphs, r, text.table);
    }
    if (t.banked && chunk[1]) row = vgaBankNextReadWrite(row);
  }
}
