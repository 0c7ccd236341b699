// Tile fills: boxes and spans from the GC's pre-rotated one-word tile, and
// the workers that lay a tile of any width over boxes or spans: each tile
// row's pattern is laid out once as destination-aligned words (the row read
// as an endless cycle from the tile origin) and stored over every row of a
// box that it falls on.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"

using namespace cfb_rows;

namespace {

// The pattern of one tile row from a word-aligned x, in words.
template <int PSZ>
class PatternRow {
 public:
  static constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, Bytes = PSZ / 8;
  PatternRow(PixmapRecord *tile, int xOrigin, int yOrigin) : tile_(tile), xOrigin_(xOrigin), yOrigin_(yOrigin) {}
  ~PatternRow() { ServerFree(words_); }
  PatternRow(const PatternRow &) = delete;
  PatternRow &operator=(const PatternRow &) = delete;

  // Room for runs of up to `width` pixels; false without memory.
  bool Reserve(long width) {
    const long words = width / PPW + 2;
    if (words > long(INT32_MAX) / 4) return false;
    words_ = static_cast<uint32_t *>(ServerAlloc(words * 4));
    return words_ != nullptr;
  }

  // The words for pixels [x & ~(PPW - 1), x + w) of row y: one tile width
  // copied from the tile row, then doubled until the run is covered.
  const uint32_t *Lay(int x, int y, int w) {
    const int width = tile_->drawable.width;
    const uint8_t *row = static_cast<const uint8_t *>(tile_->pixels) +
                         long(Modulo(long(y) - yOrigin_, tile_->drawable.height)) * tile_->stride;
    const int x0 = x & ~(PPW - 1);
    const long total = long((x - x0) + w + PPW - 1) / PPW * PPW;
    const int column = Modulo(long(x0) - xOrigin_, width);
    uint8_t *out = reinterpret_cast<uint8_t *>(words_);
    const long head = std::min<long>(total, width - column), tail = std::min<long>(total - head, column);
    std::memcpy(out, row + long(column) * Bytes, size_t(head) * Bytes);
    std::memcpy(out + head * Bytes, row, size_t(tail) * Bytes);
    for (long done = head + tail; done < total;) {
      const long n = std::min(done, total - done);
      std::memcpy(out + done * Bytes, out, size_t(n) * Bytes);
      done += n;
    }
    return words_;
  }

 private:
  PixmapRecord *tile_;
  int xOrigin_, yOrigin_;
  uint32_t *words_ = nullptr;
};

// The run [x, x + w) of a row from its laid pattern (word k of the pattern
// for word k of the run); General merges with the raster op and plane mask.
// The whole words are one block copy, or one merge loop.
template <int PSZ, bool General>
void StoreRun(uint32_t *row, int x, int w, const uint32_t *pattern, const cfbMergeRop &rop) {
  using M = cfbMaskTables<PSZ>;
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, Shift = cfbPixelWord<PSZ>::PixelShift;
  auto masked = [&rop](uint32_t *d, uint32_t s, uint32_t m) {
    if constexpr (General) {
      *d = rop.MergeMasked(s, *d, m);
    } else {
      *d = (*d & ~m) | (s & m);
    }
  };
  const int o = x & (PPW - 1);
  uint32_t *p = row + (x >> Shift);
  if (o + w <= PPW) return masked(p, pattern[0], M::StartPartial(o) & M::EndPartial((x + w) & (PPW - 1)));
  const uint32_t startMask = M::Start(o), endMask = M::End((x + w) & (PPW - 1));
  const int first = startMask ? 1 : 0, whole = startMask ? (w - (PPW - o)) >> Shift : w >> Shift;
  if (startMask) masked(p, pattern[0], startMask);
  if constexpr (General) {
    for (int k = first; k < first + whole; ++k) p[k] = rop.Merge(pattern[k], p[k]);
  } else {
    std::memcpy(p + first, pattern + first, size_t(whole) * 4);
  }
  if (endMask) masked(p + first + whole, pattern[first + whole], endMask);
}

template <class Boxes>
long Widest(int count, Boxes width) {
  long widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max<long>(widest, width(i));
  return widest;
}

// Each box a tile row at a time: the row's pattern is laid once and stored
// over the box's rows a tile height apart.
template <int PSZ, bool General>
void TileBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, int xOrigin,
               int yOrigin, int rop, uint32_t planeMask) {
  if (!tile->drawable.width || !tile->drawable.height) return;
  PatternRow<PSZ> pattern(tile, xOrigin, yOrigin);
  if (!pattern.Reserve(Widest(count, [&](int i) { return long(boxes[i].x2) - boxes[i].x1; }))) return;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  const int height = tile->drawable.height;
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    const int w = b.x2 - b.x1;
    if (w <= 0) continue;
    for (int y = b.y1; y < b.y2 && y < b.y1 + height; ++y) {
      const uint32_t *laid = pattern.Lay(b.x1, y, w);
      for (int r = y; r < b.y2; r += height) StoreRun<PSZ, General>(RowOf<PSZ>(t, r), b.x1, w, laid, merge);
    }
  }
}

template <int PSZ, bool General>
void TileSpans(DrawableHeader *drawable, int count, const ScreenPoint *points, const int32_t *widths,
               PixmapRecord *tile, int xOrigin, int yOrigin, int rop, uint32_t planeMask) {
  if (!tile->drawable.width || !tile->drawable.height) return;
  PatternRow<PSZ> pattern(tile, xOrigin, yOrigin);
  if (!pattern.Reserve(Widest(count, [&](int i) { return long(widths[i]); }))) return;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  for (int i = 0; i < count; ++i) {
    if (widths[i] <= 0) continue;
    StoreRun<PSZ, General>(RowOf<PSZ>(t, points[i].y), points[i].x, widths[i],
                           pattern.Lay(points[i].x, points[i].y, widths[i]), merge);
  }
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
