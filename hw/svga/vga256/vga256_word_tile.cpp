// Tiled boxes and spans on the banked screen when the tile has been rotated
// into one 32-bit word per row: each row loads its tile word once and
// stores it, copied or merged under the GC's raster op and plane mask.  The
// boxes and spans of a call are filled bank by bank.
#include "privates.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_row_words.h"
#include "vga256_target.h"
#include "vga256_tile_ops.h"

namespace {

using namespace vga256;

// Repeats a tile down boxes and spans, with one template for each shape; the entry points choose
// the op, a plain copy or a merge built from the GC. The tile row comes from the absolute y, so
// the pattern stays in step across calls and bank cuts. Both paths end in StoreRunWords, whose
// callback hands a word and its mask to PutTileWord.
template <class Op>
void TileBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, const Op &op) {
  const int height = tile->drawable.height;
  const uint32_t *words = static_cast<const uint32_t *>(tile->pixels);
  const Vga256Target t = vga256DestinationOf(drawable);
  BoxesInBanks(t, drawable->screen->height, boxes, count, [&](const RegionBox *cut, int n) {
    for (int i = 0; i < n; ++i) {
      const RegionBox &b = cut[i];
      if (b.x2 <= b.x1 || b.y2 <= b.y1) continue;
      // A C++ remainder takes the sign of y1, so the height is added and the remainder taken
      // again: with height 8, y1 = -3 gives -3, then 5. Each cut box starts afresh, as it may
      // begin partway down the tile.
      int row = ((b.y1 % height) + height) % height;
      StoreBoxRows(t, b, [&](int, uint32_t *p) {
        // The row is counted here, not taken from the callback's argument, so rows must arrive
        // once each, top to bottom.
        const uint32_t tw = words[row];
        if (++row == height) row = 0;
        return StoreRunWords(p, b.x1, b.x2 - b.x1, t.banked,
                             [&](int, uint32_t *q, uint32_t m) { PutTileWord(q, tw, m, op); });
      });
    }
  });
}

template <class Op>
void TileSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths, bool sorted,
               const Op &op) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  ClippedSpans spans;
  if (!spans.Clip(priv->compositeClip, count, points, widths, sorted)) return;
  PixmapRecord *tile = priv->rotatedPixmap;
  const int height = tile->drawable.height;
  const uint32_t *words = static_cast<const uint32_t *>(tile->pixels);
  const Vga256Target t = vga256DestinationOf(drawable);
  SpansInBanks(t, spans.count, spans.points, spans.widths, [&](int x, int y, int w) {
    const uint32_t tw = words[((y % height) + height) % height];
    // The address is rounded down to the word that holds x, so x = 13 selects the word at 12; x
    // itself is still passed on with the width.
    StoreRunWords(SelectWord(t.base + long(y) * t.stride + (x & ~3), t.banked), x, w, t.banked,
                  [&](int, uint32_t *q, uint32_t m) { PutTileWord(q, tw, m, op); });
  });
}

MergeTile MergeOf(GCRecord *gc) { return {cfbMergeRop(gc->function, Replicate(gc->planeMask))}; }

}  // namespace

// Only the rotated tile is taken from the GC; its function and plane mask are not consulted.
void vga256FillBoxesWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  TileBoxes(drawable, count, boxes, vga256GCPrivateOf(gc)->rotatedPixmap, CopyTile{});
}

void vga256FillBoxesWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  TileBoxes(drawable, count, boxes, vga256GCPrivateOf(gc)->rotatedPixmap, MergeOf(gc));
}

// The tile comes from the caller and is not shifted sideways, so its words must already line up
// with screen x.
void vga256FillRegionTiled(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile) {
  TileBoxes(drawable, count, boxes, tile, CopyTile{});
}

void vga256PaintSpansWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted) {
  if (drawable->type != DrawableWindow) return cfb8PaintSpansWordTileCopy(drawable, gc, count, points, widths, sorted);
  TileSpans(drawable, gc, count, points, widths, sorted, CopyTile{});
}

void vga256PaintSpansWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                     int32_t *widths, bool sorted) {
  if (drawable->type != DrawableWindow)
    return cfb8PaintSpansWordTileGeneral(drawable, gc, count, points, widths, sorted);
  TileSpans(drawable, gc, count, points, widths, sorted, MergeOf(gc));
}
