// Tiled boxes and spans on the banked screen for tiles of any width: each
// row's run of the tile pattern is laid out once as destination-aligned
// words (the tile row read as an endless cyclic sequence from the tile
// origin), then stored word by word, copied or merged, with masked edges;
// the boxes and spans of a call bank by bank.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "drawable.h"
#include "privates.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_row_words.h"
#include "vga256_target.h"
#include "vga256_tile_ops.h"

namespace {

using namespace vga256;

int Modulo(long v, int n) {
  long r = v % n;
  return int(r < 0 ? r + n : r);
}

// The pattern of one tile row laid out from a word-aligned screen x.
class PatternRow {
 public:
  PatternRow(PixmapRecord *tile, int xOrigin, int yOrigin) : tile_(tile), xOrigin_(xOrigin), yOrigin_(yOrigin) {}
  ~PatternRow() { ServerFree(words_); }
  PatternRow(const PatternRow &) = delete;
  PatternRow &operator=(const PatternRow &) = delete;

  // Room for runs of up to `width` pixels; false without memory.
  bool Reserve(long width) {
    const size_t words = size_t(width) / 4 + 2;
    if (words > size_t(INT32_MAX) / 4) return false;
    words_ = static_cast<uint32_t *>(ServerAlloc(long(words * 4)));
    return words_ != nullptr;
  }

  // The words for pixels [x & ~3, x + w) of screen row y.
  const uint32_t *Lay(int x, int y, int w) {
    const int width = tile_->drawable.width;
    const uint8_t *row = static_cast<const uint8_t *>(tile_->pixels) +
                         long(Modulo(long(y) - yOrigin_, tile_->drawable.height)) * tile_->stride;
    const int x0 = x & ~3;
    size_t left = size_t((x - x0) + w + 3) & ~size_t(3);
    uint8_t *out = reinterpret_cast<uint8_t *>(words_);
    for (int column = Modulo(long(x0) - xOrigin_, width); left > 0; column = 0) {
      const size_t n = std::min(left, size_t(width - column));
      std::memcpy(out, row + column, n);
      out += n;
      left -= n;
    }
    return words_;
  }

 private:
  PixmapRecord *tile_;
  int xOrigin_, yOrigin_;
  uint32_t *words_ = nullptr;
};

// One run of w pixels at x from the row's word pointer p, the pattern's
// words from src; returns the pointer past the run's last word.
template <class Op>
uint32_t *StoreRun(uint32_t *p, int x, int w, const uint32_t *src, bool banked, const Op &op) {
  return StoreRunWords(p, x, w, banked, [&](int k, uint32_t *q, uint32_t m) { PutTileWord(q, src[k], m, op); });
}

// The boxes bank by bank (each bank selected once), every row's pattern
// laid out as it is stored.
template <class Op>
void TileBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, int xOrigin,
               int yOrigin, const Op &op) {
  long widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max<long>(widest, long(boxes[i].x2) - boxes[i].x1);
  PatternRow pattern(tile, xOrigin, yOrigin);
  if (widest <= 0 || !pattern.Reserve(widest)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  BoxesInBanks(t, drawable->screen->height, boxes, count, [&](const RegionBox *cut, int n) {
    for (int i = 0; i < n; ++i) {
      const RegionBox &b = cut[i];
      const int w = b.x2 - b.x1;
      if (w <= 0 || b.y2 <= b.y1) continue;
      StoreBoxRows(t, b, [&](int y, uint32_t *p) { return StoreRun(p, b.x1, w, pattern.Lay(b.x1, y, w), t.banked, op); });
    }
  });
}

template <class Op>
void TileSpans(DrawableHeader *drawable, int count, const ScreenPoint *points, const int32_t *widths,
               PixmapRecord *tile, int xOrigin, int yOrigin, const Op &op) {
  long widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max<long>(widest, widths[i]);
  PatternRow pattern(tile, xOrigin, yOrigin);
  if (widest <= 0 || !pattern.Reserve(widest)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  SpansInBanks(t, count, points, widths, [&](int x, int y, int w) {
    StoreRun(SelectWord(t.base + long(y) * t.stride + (x & ~3), t.banked), x, w, pattern.Lay(x, y, w), t.banked, op);
  });
}

MergeTile MergeOf(int rop, uint32_t planeMask) { return {cfbMergeRop(rop, Replicate(planeMask))}; }

bool IsCopy(GCRecord *gc) { return gc->function == GXcopy && (gc->planeMask & 0xFF) == 0xFF; }
bool IsWide(PixmapRecord *tile) { return (tile->drawable.width & 3) == 0; }

}  // namespace

void vga256TileBoxesOddCopy(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *tile, int xo, int yo, int,
                            uint32_t) {
  TileBoxes(d, n, b, tile, xo, yo, CopyTile{});
}
void vga256TileBoxesOddGeneral(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *tile, int xo, int yo,
                               int rop, uint32_t planeMask) {
  TileBoxes(d, n, b, tile, xo, yo, MergeOf(rop, planeMask));
}
void vga256TileBoxesWideCopy(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *tile, int xo, int yo, int,
                             uint32_t) {
  TileBoxes(d, n, b, tile, xo, yo, CopyTile{});
}
void vga256TileBoxesWideGeneral(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *tile, int xo, int yo,
                                int rop, uint32_t planeMask) {
  TileBoxes(d, n, b, tile, xo, yo, MergeOf(rop, planeMask));
}
void vga256TileSpansOddCopy(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w, PixmapRecord *tile,
                            int xo, int yo, int, uint32_t) {
  TileSpans(d, n, p, w, tile, xo, yo, CopyTile{});
}
void vga256TileSpansOddGeneral(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w,
                               PixmapRecord *tile, int xo, int yo, int rop, uint32_t planeMask) {
  TileSpans(d, n, p, w, tile, xo, yo, MergeOf(rop, planeMask));
}
void vga256TileSpansWideCopy(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w, PixmapRecord *tile,
                             int xo, int yo, int, uint32_t) {
  TileSpans(d, n, p, w, tile, xo, yo, CopyTile{});
}
void vga256TileSpansWideGeneral(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w,
                                PixmapRecord *tile, int xo, int yo, int rop, uint32_t planeMask) {
  TileSpans(d, n, p, w, tile, xo, yo, MergeOf(rop, planeMask));
}

namespace {

vga256TileBoxWorker BoxWorker(bool copy, bool wide) {
  if (wide) return copy ? vga256TileBoxesWideCopy : vga256TileBoxesWideGeneral;
  return copy ? vga256TileBoxesOddCopy : vga256TileBoxesOddGeneral;
}
vga256TileSpanWorker SpanWorker(bool copy, bool wide) {
  if (wide) return copy ? vga256TileSpansWideCopy : vga256TileSpansWideGeneral;
  return copy ? vga256TileSpansOddCopy : vga256TileSpansOddGeneral;
}

}  // namespace

void vga256FillBoxesAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  PixmapRecord *tile = gc->tile.pixmap;
  BoxWorker(IsCopy(gc), IsWide(tile))(drawable, count, boxes, tile, drawable->x + gc->patternOrigin.x,
                                      drawable->y + gc->patternOrigin.y, gc->function, gc->planeMask);
}

void vga256PaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                             int32_t *widths, bool sorted) {
  if (gc->planeMask == 0) return;
  ClippedSpans spans;
  if (!spans.Clip(vga256GCPrivateOf(gc)->compositeClip, count, points, widths, sorted)) return;
  PixmapRecord *tile = gc->tile.pixmap;
  SpanWorker(IsCopy(gc), IsWide(tile))(drawable, spans.count, spans.points, spans.widths, tile,
                                       drawable->x + gc->patternOrigin.x, drawable->y + gc->patternOrigin.y,
                                       gc->function, gc->planeMask);
}

void vga256TileBoxesCopy(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile,
                         int xOrigin, int yOrigin) {
  BoxWorker(true, IsWide(tile))(drawable, count, boxes, tile, xOrigin, yOrigin, GXcopy, 0xFF);
}
