// Tile fills: boxes and spans from the GC's pre-rotated one-word tile, and
// the workers that lay a tile of any width over boxes or spans, reading each
// destination word's pixels from the endless repetition of a tile row.
#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"

using namespace cfb_rows;

namespace {

template <int PSZ>
inline uint32_t TilePixel(const uint32_t *row, int k) {
  constexpr int S = cfbPixelWord<PSZ>::PixelShift;
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  return (row[k >> S] >> ((k & (PPW - 1)) * PSZ)) & cfbPixelWord<PSZ>::PixelMask;
}

// The word whose pixels i0 <= i < i1 are the tile row's pixels from column
// sx on, wrapping at the tile's width.
template <int PSZ>
inline uint32_t TileWord(const uint32_t *row, int width, int sx, int i0, int i1) {
  if (sx + (i1 - i0) <= width) return Fetch<PSZ>(row, long(sx) - i0, i0, i1);
  uint32_t v = 0;
  for (int i = i0; i < i1; ++i, sx = sx + 1 == width ? 0 : sx + 1) v |= TilePixel<PSZ>(row, sx) << (i * PSZ);
  return v;
}

// One row run [x, x + w) of destination row y tiled from the tile placed at
// (xOrigin, yOrigin); General merges with the raster op and plane mask.
template <int PSZ, bool General>
void TileRun(uint32_t *row, int x, int y, int w, PixmapRecord *tile, int xOrigin, int yOrigin,
             const cfbMergeRop &rop) {
  int width = tile->drawable.width, height = tile->drawable.height;
  int sy = Modulo(long(y) - yOrigin, height);
  const uint32_t *src = static_cast<const uint32_t *>(tile->pixels) + long(sy) * (tile->stride >> 2);
  ForRun<PSZ>(row, x, w, [&](uint32_t *d, uint32_t m, int wordX) {
    int i0, i1;
    MaskRange<PSZ>(m, &i0, &i1);
    uint32_t s = TileWord<PSZ>(src, width, Modulo(long(wordX) + i0 - xOrigin, width), i0, i1);
    if constexpr (General) {
      *d = rop.MergeMasked(s, *d, m);
    } else {
      *d = (*d & ~m) | (s & m);
    }
  });
}

template <int PSZ, bool General>
void TileBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, int xOrigin,
               int yOrigin, int rop, uint32_t planeMask) {
  if (!tile->drawable.width || !tile->drawable.height) return;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  for (int i = 0; i < count; ++i)
    for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
      TileRun<PSZ, General>(RowOf<PSZ>(t, y), boxes[i].x1, y, boxes[i].x2 - boxes[i].x1, tile, xOrigin, yOrigin, merge);
}

template <int PSZ, bool General>
void TileSpans(DrawableHeader *drawable, int count, const ScreenPoint *points, const int32_t *widths,
               PixmapRecord *tile, int xOrigin, int yOrigin, int rop, uint32_t planeMask) {
  if (!tile->drawable.width || !tile->drawable.height) return;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  for (int i = 0; i < count; ++i)
    TileRun<PSZ, General>(RowOf<PSZ>(t, points[i].y), points[i].x, points[i].y, widths[i], tile, xOrigin, yOrigin,
                          merge);
}

// One word per row of the rotated tile, row y using word y mod height.
template <int PSZ, bool General>
void WordTileRun(uint32_t *row, int x, int w, uint32_t s, const cfbMergeRop &rop) {
  ForRun<PSZ>(row, x, w, [&](uint32_t *d, uint32_t m, int) {
    if constexpr (General) {
      *d = rop.MergeMasked(s, *d, m);
    } else {
      *d = (*d & ~m) | (s & m);
    }
  });
}

template <int PSZ>
uint32_t TileRowWord(PixmapRecord *tile, int y) {
  int r = Modulo(y, tile->drawable.height);
  return static_cast<const uint32_t *>(tile->pixels)[long(r) * (tile->stride >> 2)];
}

template <int PSZ, bool General>
void WordTileBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  PixmapRecord *tile = cfbGCPrivateOf(gc)->rotatedPixmap;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(gc->function, cfbPixelWord<PSZ>::Replicate(gc->planeMask));
  for (int i = 0; i < count; ++i)
    for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
      WordTileRun<PSZ, General>(RowOf<PSZ>(t, y), boxes[i].x1, boxes[i].x2 - boxes[i].x1, TileRowWord<PSZ>(tile, y),
                                merge);
}

template <int PSZ, bool General>
void WordTileSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                   bool sorted) {
  ScreenPoint *p;
  int32_t *w;
  int n;
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  PixmapRecord *tile = cfbGCPrivateOf(gc)->rotatedPixmap;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(gc->function, cfbPixelWord<PSZ>::Replicate(gc->planeMask));
  for (int i = 0; i < n; ++i)
    WordTileRun<PSZ, General>(RowOf<PSZ>(t, p[i].y), p[i].x, w[i], TileRowWord<PSZ>(tile, p[i].y), merge);
  ServerFree(p);
  ServerFree(w);
}

template <int PSZ>
bool FullMask(uint32_t planeMask) {
  return (planeMask & cfbPixelWord<PSZ>::PixelMask) == cfbPixelWord<PSZ>::PixelMask;
}

template <int PSZ>
bool OddWidth(PixmapRecord *tile) {
  return tile->drawable.width & (cfbPixelWord<PSZ>::PixelsPerWord - 1);
}

}  // namespace

template <int PSZ>
void cfbTileBoxesWideCopy(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *t, int xo, int yo, int rop,
                          uint32_t pm) {
  TileBoxes<PSZ, false>(d, n, b, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileBoxesWideGeneral(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *t, int xo, int yo, int rop,
                             uint32_t pm) {
  TileBoxes<PSZ, true>(d, n, b, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileBoxesOddCopy(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *t, int xo, int yo, int rop,
                         uint32_t pm) {
  TileBoxes<PSZ, false>(d, n, b, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileBoxesOddGeneral(DrawableHeader *d, int n, const RegionBox *b, PixmapRecord *t, int xo, int yo, int rop,
                            uint32_t pm) {
  TileBoxes<PSZ, true>(d, n, b, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileSpansWideCopy(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w, PixmapRecord *t, int xo,
                          int yo, int rop, uint32_t pm) {
  TileSpans<PSZ, false>(d, n, p, w, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileSpansWideGeneral(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w, PixmapRecord *t,
                             int xo, int yo, int rop, uint32_t pm) {
  TileSpans<PSZ, true>(d, n, p, w, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileSpansOddCopy(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w, PixmapRecord *t, int xo,
                         int yo, int rop, uint32_t pm) {
  TileSpans<PSZ, false>(d, n, p, w, t, xo, yo, rop, pm);
}
template <int PSZ>
void cfbTileSpansOddGeneral(DrawableHeader *d, int n, const ScreenPoint *p, const int32_t *w, PixmapRecord *t,
                            int xo, int yo, int rop, uint32_t pm) {
  TileSpans<PSZ, true>(d, n, p, w, t, xo, yo, rop, pm);
}

template <int PSZ>
void cfbFillBoxesWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordTileBoxes<PSZ, false>(drawable, gc, count, boxes);
}
template <int PSZ>
void cfbFillBoxesWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordTileBoxes<PSZ, true>(drawable, gc, count, boxes);
}
template <int PSZ>
void cfbPaintSpansWordTileCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                               int32_t *widths, bool sorted) {
  WordTileSpans<PSZ, false>(drawable, gc, count, points, widths, sorted);
}
template <int PSZ>
void cfbPaintSpansWordTileGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted) {
  WordTileSpans<PSZ, true>(drawable, gc, count, points, widths, sorted);
}

template <int PSZ>
void cfbFillBoxesAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  PixmapRecord *tile = gc->tile.pixmap;
  bool copy = gc->function == GXcopy && FullMask<PSZ>(gc->planeMask);
  cfbTileBoxWorker worker = OddWidth<PSZ>(tile) ? (copy ? cfbTileBoxesOddCopy<PSZ> : cfbTileBoxesOddGeneral<PSZ>)
                                                : (copy ? cfbTileBoxesWideCopy<PSZ> : cfbTileBoxesWideGeneral<PSZ>);
  worker(drawable, count, boxes, tile, drawable->x + gc->patternOrigin.x, drawable->y + gc->patternOrigin.y,
         gc->function, gc->planeMask);
}

template <int PSZ>
void cfbPaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                          bool sorted) {
  if (gc->planeMask == 0) return;
  PixmapRecord *tile = gc->tile.pixmap;
  bool copy = gc->function == GXcopy && FullMask<PSZ>(gc->planeMask);
  cfbTileSpanWorker worker = OddWidth<PSZ>(tile) ? (copy ? cfbTileSpansOddCopy<PSZ> : cfbTileSpansOddGeneral<PSZ>)
                                                 : (copy ? cfbTileSpansWideCopy<PSZ> : cfbTileSpansWideGeneral<PSZ>);
  ScreenPoint *p;
  int32_t *w;
  int n;
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  worker(drawable, n, p, w, tile, drawable->x + gc->patternOrigin.x, drawable->y + gc->patternOrigin.y, gc->function,
         gc->planeMask);
  ServerFree(p);
  ServerFree(w);
}

template <int PSZ>
void cfbTileBoxesCopy(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, int xOrigin,
                      int yOrigin) {
  cfbTileBoxWorker worker = OddWidth<PSZ>(tile) ? cfbTileBoxesOddCopy<PSZ> : cfbTileBoxesWideCopy<PSZ>;
  worker(drawable, count, boxes, tile, xOrigin, yOrigin, GXcopy, 0xFFFFFFFFu);
}

#define CFB_BOX_WORKER(name, PSZ) \
  template void name<PSZ>(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int, int, uint32_t);
#define CFB_SPAN_WORKER(name, PSZ)                                                                              \
  template void name<PSZ>(DrawableHeader *, int, const ScreenPoint *, const int32_t *, PixmapRecord *, int, int, \
                          int, uint32_t);
#define CFB_INSTANTIATE(PSZ)                                                                                    \
  CFB_BOX_WORKER(cfbTileBoxesWideCopy, PSZ)                                                                     \
  CFB_BOX_WORKER(cfbTileBoxesWideGeneral, PSZ)                                                                  \
  CFB_BOX_WORKER(cfbTileBoxesOddCopy, PSZ)                                                                      \
  CFB_BOX_WORKER(cfbTileBoxesOddGeneral, PSZ)                                                                   \
  CFB_SPAN_WORKER(cfbTileSpansWideCopy, PSZ)                                                                    \
  CFB_SPAN_WORKER(cfbTileSpansWideGeneral, PSZ)                                                                 \
  CFB_SPAN_WORKER(cfbTileSpansOddCopy, PSZ)                                                                     \
  CFB_SPAN_WORKER(cfbTileSpansOddGeneral, PSZ)                                                                  \
  template void cfbFillBoxesWordTileCopy<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);           \
  template void cfbFillBoxesWordTileGeneral<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);        \
  template void cfbFillBoxesAnyTile<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);                \
  template void cfbPaintSpansWordTileCopy<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool); \
  template void cfbPaintSpansWordTileGeneral<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *,    \
                                                  bool);                                                          \
  template void cfbPaintSpansAnyTile<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);     \
  template void cfbTileBoxesCopy<PSZ>(DrawableHeader *, int, const RegionBox *, PixmapRecord *, int, int);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
