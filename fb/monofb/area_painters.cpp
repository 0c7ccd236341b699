// The area painters of depth-1 GCs: boxes already clipped (absolute
// coordinates) painted row by row, solid or through the GC's rotated one-word
// pattern, whose row follows the destination row modulo the pattern height.
#include "bit_rows.h"
#include "monofb.h"
#include "rop_merge.h"

using monofb::ForRunWords;
using monofb::RowOf;

namespace {

// paint(row, x, width, pattern word) for every row of every box; without a
// pattern the word is all ones.
template <typename Paint>
void PaintBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *pattern, Paint paint) {
  PixmapRecord *pixmap = monofb::PixmapOf(drawable);
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    if (b.x1 >= b.x2) continue;
    // Without a pattern the height is 1, so p returns to 0 after each row. A pattern's height must
    // be at least 1, as it is the divisor.
    int h = pattern ? pattern->drawable.height : 1;
    // The second modulo makes the row non-negative for boxes above the origin: y1 = -3 with h = 8
    // gives -3, then 5.
    int p = pattern ? ((b.y1 % h) + h) % h : 0;
    for (int y = b.y1; y < b.y2; ++y) {
      // The same word is used for every word of the run and x plays no part in choosing it, so the
      // pattern must already be rotated to the destination's alignment.
      paint(RowOf(pixmap, y), b.x1, b.x2 - b.x1, pattern ? *RowOf(pattern, p) : ~0u);
      if (++p == h) p = 0;
    }
  }
}

}  // namespace

void monofbFillAreaSet(DrawableHeader *drawable, int count, RegionBox *boxes, int, PixmapRecord *) {
  PaintBoxes(drawable, count, boxes, nullptr,
             [](uint32_t *row, int x, int w, uint32_t) { ForRunWords(row, x, w, [](uint32_t *d, uint32_t m) { *d |= m; }); });
}

void monofbFillAreaClear(DrawableHeader *drawable, int count, RegionBox *boxes, int, PixmapRecord *) {
  PaintBoxes(drawable, count, boxes, nullptr,
             [](uint32_t *row, int x, int w, uint32_t) { ForRunWords(row, x, w, [](uint32_t *d, uint32_t m) { *d &= ~m; }); });
}

// Inverting twice restores a bit, so the boxes must not overlap.
void monofbFillAreaInvert(DrawableHeader *drawable, int count, RegionBox *boxes, int, PixmapRecord *) {
  PaintBoxes(drawable, count, boxes, nullptr,
             [](uint32_t *row, int x, int w, uint32_t) { ForRunWords(row, x, w, [](uint32_t *d, uint32_t m) { *d ^= m; }); });
}

void monofbFillAreaStippleSet(DrawableHeader *drawable, int count, RegionBox *boxes, int, PixmapRecord *pattern) {
  // PaintBoxes takes a null pattern as all ones, so without this return a missing stipple would
  // fill the boxes solid.
  if (!pattern) return;
  PaintBoxes(drawable, count, boxes, pattern, [](uint32_t *row, int x, int w, uint32_t p) {
    ForRunWords(row, x, w, [p](uint32_t *d, uint32_t m) { *d |= p & m; });
  });
}

void monofbFillAreaStippleClear(DrawableHeader *drawable, int count, RegionBox *boxes, int,
                                PixmapRecord *pattern) {
  if (!pattern) return;
  PaintBoxes(drawable, count, boxes, pattern, [](uint32_t *row, int x, int w, uint32_t p) {
    // Only bits set in both pattern and mask are cleared: p = 1100 and m = 0110 clear just bit 2.
    ForRunWords(row, x, w, [p](uint32_t *d, uint32_t m) { *d &= ~(p & m); });
  });
}

void monofbFillAreaStippleInvert(DrawableHeader *drawable, int count, RegionBox *boxes, int,
                                 PixmapRecord *pattern) {
  if (!pattern) return;
  PaintBoxes(drawable, count, boxes, pattern, [](uint32_t *row, int x, int w, uint32_t p) {
    ForRunWords(row, x, w, [p](uint32_t *d, uint32_t m) { *d ^= p & m; });
  });
}

// Unlike the stipples, a tile also writes its zeros: d = 1010, m = 0110 and p = 1100 give 1000 |
// 0100 = 1100.
void monofbFillAreaTileCopy(DrawableHeader *drawable, int count, RegionBox *boxes, int, PixmapRecord *pattern) {
  if (!pattern) return;
  PaintBoxes(drawable, count, boxes, pattern, [](uint32_t *row, int x, int w, uint32_t p) {
    ForRunWords(row, x, w, [p](uint32_t *d, uint32_t m) { *d = (*d & ~m) | (p & m); });
  });
}

void monofbFillAreaTileGeneral(DrawableHeader *drawable, int count, RegionBox *boxes, int rop,
                               PixmapRecord *pattern) {
  if (!pattern) return;
  // The terms depend on the raster op alone, so they are looked up once before the walk. Of the
  // painters here, this is the one that reads its rop argument.
  const monofb::MergeTerms &terms = monofb::MergeTermsOf(unsigned(rop) & 15);
  PaintBoxes(drawable, count, boxes, pattern, [&terms](uint32_t *row, int x, int w, uint32_t p) {
    ForRunWords(row, x, w, [&](uint32_t *d, uint32_t m) { *d = monofb::MergeMasked(terms, p, *d, m); });
  });
}
