// Glyphs and the fill through a bitmap on the banked 8-bit screen: four mask
// bits at a time become one destination word, written through the bank
// entry points (pixmaps in ordinary memory take the same path with bank
// switching off), the glyphs of a call bank by bank.  DrawGlyphs stores the
// foreground at the set pixels, the any-op variant merges with the reduced
// raster op; the glyph run's clipping is shared with the other frame
// buffers.
#include <algorithm>

#include "cfb.h"
#include "drawable.h"
#include "gc.h"
#include "glyph_run.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_target.h"

namespace {

// The byte mask of each 4-bit group: bit i is pixel i (byte i) of a word.
constexpr uint32_t NibbleMask(unsigned n) {
  return (n & 1 ? 0xFFu : 0) | (n & 2 ? 0xFF00u : 0) | (n & 4 ? 0xFF0000u : 0) | (n & 8 ? 0xFF000000u : 0);
}

// One row of mask bits from pixel x of row y: each word with set bits that
// lies in the pass's stretch is merged, every word between is stepped over
// through the window.
template <class Merge>
void PutMaskRow(const Vga256Target &t, const vga256::BankStretch &stretch, int x, int y, uint32_t rowBits,
                Merge merge) {
  uint64_t bits = uint64_t(rowBits) << (x & 3);
  long first = long(y) * t.stride + (x & ~3);
  // A stretch starts and ends on a word: whole nibbles fall outside it.
  if (first < stretch.from) {
    const long skip = (stretch.from - first) / 4;
    if (skip >= 16) return;
    bits >>= 4 * skip;
    first += 4 * skip;
  }
  if (first > stretch.to - 64) {
    const long room = (stretch.to - first) / 4;
    if (room <= 0) return;
    bits &= (uint64_t(1) << (4 * room)) - 1;
  }
  while (bits && !(bits & 15)) {
    bits >>= 4;
    first += 4;
  }
  if (!bits) return;
  uint32_t *p = vga256::SelectWord(t.base + first, t.banked);
  while (bits) {
    if (const uint32_t m = NibbleMask(unsigned(bits & 15))) *p = merge(*p, m);
    bits >>= 4;
    if (bits) p = vga256::Step(p + 1, t.banked);
  }
}

// The glyphs of a call bank by bank, each pass walking the run and drawing
// the rows' words that its bank holds.
template <class Merge>
void DrawGlyphsWith(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                    Merge merge) {
  const Vga256Target t = vga256DestinationOf(drawable);
  BoxRegion *clip = vga256GCPrivateOf(gc)->compositeClip;
  x += drawable->x;
  y += drawable->y;
  const GlyphRunBox ink = GlyphRunInk(x, y, count, glyphs);
  if (ink.Empty()) return;
  const long height = drawable->screen->height;
  auto offset = [&](long px, long py) {
    return std::clamp<long>(py, 0, height - 1) * t.stride + std::clamp<long>(px, 0, t.stride - 1);
  };
  vga256::ForEachStretch(t, offset(ink.x1, ink.y1), offset(ink.x2 - 1, ink.y2 - 1),
                         [&](const vga256::BankStretch &stretch) {
                           DrawGlyphRun(clip, x, y, count, glyphs, [&](const GlyphPlacement &g) {
                             for (int r = 0; r < g.rows; r++)
                               if (const uint32_t bits = g.Row(r)) PutMaskRow(t, stretch, g.x, g.top + r, bits, merge);
                           });
                         });
}

// Bits start .. start + 3 of a bitmap row (rows padded to 32 bits, bit 0
// leftmost), those outside 0 .. width - 1 cleared.
uint32_t BitmapNibble(const uint32_t *row, int start, int width) {
  uint32_t n = 0;
  for (int i = 0; i < 4; i++) {
    const int b = start + i;
    if (b >= 0 && b < width && (row[b >> 5] >> (b & 31)) & 1) n |= 1u << i;
  }
  return n;
}

}  // namespace

void vga256DrawGlyphs(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count, CharInfo **glyphs,
                      void *) {
  const uint32_t foreground = vga256GCPrivateOf(gc)->xorWord;
  DrawGlyphsWith(drawable, gc, x, y, count, glyphs,
                 [foreground](uint32_t d, uint32_t m) { return (d & ~m) | (foreground & m); });
}

void vga256DrawGlyphsAnyRop(DrawableHeader *drawable, GCRecord *gc, int x, int y, unsigned count,
                            CharInfo **glyphs, void *) {
  const cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  const uint32_t a = priv->andWord, b = priv->xorWord;
  DrawGlyphsWith(drawable, gc, x, y, count, glyphs, [a, b](uint32_t d, uint32_t m) { return (d & (a | ~m)) ^ (b & m); });
}

void vga256FillThroughBitmapSolid(GCRecord *gc, PixmapRecord *bitmap, DrawableHeader *drawable, int width,
                                  int height, int x, int y) {
  // Never more than the bitmap holds.
  if (width > bitmap->drawable.width) width = bitmap->drawable.width;
  if (height > bitmap->drawable.height) height = bitmap->drawable.height;
  if (width <= 0 || height <= 0) return;
  const GlyphRunBox box = {x, y, x + width, y + height};
  const GlyphClip fit = ClassifyGlyphRun(vga256GCPrivateOf(gc)->compositeClip, box);
  if (fit == GlyphClip::Outside) return;
  if (fit == GlyphClip::Partly) return monofbFillThroughBitmap(gc, bitmap, drawable, width, height, x, y);
  const Vga256Target t = vga256DestinationOf(drawable);
  const uint32_t foreground = vga256GCPrivateOf(gc)->xorWord;
  const int offset = x & 3, words = (offset + width + 3) / 4;
  // Each row is written once, so the rows may go upward: the cursor's two
  // passes (source, then mask) then share the bank the first ended in.
  uint8_t *top = t.base + long(y) * t.stride + (x & ~3);
  const bool upward = t.banked && vga256::StartAtLast(vga256::BankIndex(top),
                                                      vga256::BankIndex(top + long(height - 1) * t.stride));
  for (int i = 0; i < height; i++) {
    const int r = upward ? height - 1 - i : i;
    const auto *bits = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(bitmap->pixels) +
                                                           long(r) * bitmap->stride);
    uint32_t *p = vga256::SelectWord(top + long(r) * t.stride, t.banked);
    for (int k = 0; k < words; k++) {
      if (const uint32_t m = NibbleMask(BitmapNibble(bits, 4 * k - offset, width))) *p = (*p & ~m) | (foreground & m);
      if (k + 1 < words) p = vga256::Step(p + 1, t.banked);
    }
  }
}
