// Tiled boxes and spans on the banked screen when the tile has been rotated
// into one 32-bit word per row: each row loads its tile word once and
// stores it, copied or merged under the GC's raster op and plane mask.
#include "privates.h"
#include "vga256.h"
#include "vga256_target.h"
#include "vga256_tile_ops.h"

namespace {

using namespace vga256;

// The words of one row from the word holding x: start word, middle words,
// end word, each followed by the window-end check.
template <class Op>
uint32_t *StoreRow(uint32_t *p, uint32_t tile, uint32_t startMask, int middle, uint32_t endMask, bool banked,
                   const Op &op) {
  if (startMask) {
    *p = op.Masked(*p, tile, startMask);
    p = Step(p + 1, banked);
  }
  for (int i = 0; i < middle; ++i) {
    *p = op.Whole(*p, tile);
    p = Step(p + 1, banked);
  }
  if (endMask) *p = op.Masked(*p, tile, endMask);
  return p;
}

struct RunMasks {
  uint32_t single;  // non-zero: the run lies in one word, under this mask
  uint32_t start, end;
  int middle;
  int stepped;  // words the pointer advances over in one row
  RunMasks(int x, int w) {
    const int o = x & 3;
    single = o + w <= 4 ? StartPartialMasks[o] & EndPartialMasks[(x + w) & 3] : 0;
    start = StartMasks[o];
    end = EndMasks[(x + w) & 3];
    middle = start ? (w + o - 4) >> 2 : w >> 2;
    stepped = single ? 0 : (start ? 1 : 0) + middle;
  }
};

template <class Op>
void TileBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes, const Op &op) {
  PixmapRecord *tile = vga256GCPrivateOf(gc)->rotatedPixmap;
  const int height = tile->drawable.height;
  const uint32_t *words = static_cast<const uint32_t *>(tile->pixels);
  const Vga256Target t = vga256DestinationOf(drawable);
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    const int w = b.x2 - b.x1, h = b.y2 - b.y1;
    if (w <= 0 || h <= 0) continue;
    uint8_t *tagged = t.base + long(b.y1) * t.stride + 4 * (b.x1 >> 2);
    uint32_t *p = SelectWord(tagged, t.banked);
    int row = ((b.y1 % height) + height) % height;
    const RunMasks m(b.x1, w);
    for (int y = 0; y < h; ++y) {
      const uint32_t tw = words[row];
      if (++row == height) row = 0;
      if (m.single) {
        *p = op.Masked(*p, tw, m.single);
      } else {
        p = StoreRow(p, tw, m.start, m.middle, m.end, t.banked, op);
      }
      // Down to the box's first word on the next row (none after the last:
      // that step could switch to a bank nothing is drawn in); a bank step
      // inside the row has already moved the pointer back by one window.
      if (y + 1 == h) break;
      const long advance = t.stride - 4L * m.stepped;
      p = Step(reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(p) + advance), t.banked);
    }
  }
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
  for (int i = 0; i < spans.count; ++i) {
    const int x = spans.points[i].x, y = spans.points[i].y, w = spans.widths[i];
    if (w <= 0) continue;
    uint32_t *p = SelectWord(t.base + long(y) * t.stride + 4 * (x >> 2), t.banked);
    const uint32_t tw = words[((y % height) + height) % height];
    const RunMasks m(x, w);
    if (m.single)
      *p = op.Masked(*p, tw, m.single);
    else
      StoreRow(p, tw, m.start, m.middle, m.end, t.banked, op);
  }
}

MergeTile MergeOf(GCRecord *gc) { return {cfbMergeRop(gc->function, Replicate(gc->planeMask))}; }

}  // namespace

void vga256FillBoxesWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  TileBoxes(drawable, gc, count, boxes, CopyTile{});
}

void vga256FillBoxesWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  TileBoxes(drawable, gc, count, boxes, MergeOf(gc));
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
