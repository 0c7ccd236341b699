// Tile fills: boxes and spans from the GC's pre-rotated one-word tile, and
// the workers that lay a tile of any width over boxes or spans: each tile
// row is laid out once a request as an endless cycle from column 0, and a
// run's pattern is that row read from the run's column.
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

// The tile's rows laid out from column 0 as an endless cycle, long enough
// that a run of up to the widest width starting at any column reads within
// it: the pattern of a run from a word-aligned x is the laid row from that
// x's column.  Each row is laid on first use; all rows are kept when they fit
// the budget, else one slot is relaid as the row needed changes.
template <int PSZ>
class TileRows {
 public:
  static constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, Bytes = PSZ / 8;
  // Bytes for the laid rows and their held_ entries together; it decides between a slot for every
  // row and one shared slot, and is not a limit on the allocation.
  static constexpr long Budget = 256 * 1024;
  // Only records the tile and origin. Reserve must return true before Row is called, while RowAt
  // and Column depend on the tile and origin alone.
  TileRows(PixmapRecord *tile, int xOrigin, int yOrigin) : tile_(tile), xOrigin_(xOrigin), yOrigin_(yOrigin) {}
  // The held_ array lies in the same block as the rows, so this one free releases both.
  ~TileRows() { ServerFree(bytes_); }
  TileRows(const TileRows &) = delete;
  TileRows &operator=(const TileRows &) = delete;

  // Room for runs of up to `width` pixels; false without memory.
  bool Reserve(long width) {
    const long height = tile_->drawable.height;
    // A run is read in whole words from its aligned start, so beyond its width it can touch up to
    // PPW - 1 pixels before and as many after, and it starts at a column of at most the tile width
    // - 1. The sum bounds all of that.
    length_ = width + tile_->drawable.width + 2 * PPW;
    // Rounds up to 32 bytes, which also leaves held_ aligned for int behind the rows. At 8 bits
    // per pixel, a run of 100 and a tile 10 wide give length 100 + 10 + 8 = 118 and rowBytes_ 128.
    rowBytes_ = (length_ * Bytes + 31) & ~31L;
    // Either every row gets a slot or there is exactly one. With 128-byte rows and 4-byte ints a
    // slot costs 132 bytes, so tiles up to 1985 rows high keep all their rows.
    slots_ = height * (rowBytes_ + long(sizeof(int))) <= Budget ? int(height) : 1;
    const long bytes = slots_ * (rowBytes_ + long(sizeof(int)));
    // Only a single slot can reach this size, since several slots were chosen to fit the budget.
    if (bytes > long(INT32_MAX)) return false;
    bytes_ = static_cast<uint8_t *>(ServerAlloc(bytes));
    if (!bytes_) return false;
    held_ = reinterpret_cast<int *>(bytes_ + slots_ * rowBytes_);
    // Row numbers start at 0, so -1 matches no row and forces a Lay on the first use of each slot.
    std::fill(held_, held_ + slots_, -1);
    return true;
  }

  // True when every tile row has a slot of its own.
  bool AllRows() const { return slots_ == tile_->drawable.height; }
  // The result indexes the tile, so it has to land in 0 to height - 1 even for y above the origin:
  // with origin 5 and height 4, y = 3 gives -2, which is row 2.
  int RowAt(long y) const { return Modulo(y - yOrigin_, tile_->drawable.height); }
  // Takes the column of the word holding x, not of x itself, because Run pairs pattern word k with
  // destination word k. At 8 bits with origin 0 and tile width 10, x = 7 aligns to 4 and gives
  // column 4; Run's edge mask then drops pixels 4 to 6.
  int Column(int x) const { return Modulo(long(x & ~(PPW - 1)) - xOrigin_, tile_->drawable.width); }

  // The laid tile row `row`, read from pixel `column` on.
  const uint8_t *Row(int row, int column) {
    // With one slot, the returned pointer stays good only until Row is asked for a different row,
    // which overwrites the slot. Callers must finish storing from it first.
    const int slot = slots_ == 1 ? 0 : row;
    uint8_t *out = bytes_ + slot * rowBytes_;
    if (held_[slot] != row) {
      Lay(out, row);
      held_[slot] = row;
    }
    // The column is counted in pixels, so at 8 or 16 bits the pointer may fall inside a word;
    // Run::Word copes with that.
    return out + long(column) * Bytes;
  }

 private:
  // Fills a slot with one tile row repeated to length_ pixels. The tile width must not be zero, or
  // the loop below would make no progress; TileBoxes and TileSpans return early for such tiles.
  void Lay(uint8_t *out, int row) const {
    const long tileBytes = long(tile_->drawable.width) * Bytes, total = length_ * Bytes;
    const uint8_t *from = static_cast<const uint8_t *>(tile_->pixels) + long(row) * tile_->stride;
    std::memcpy(out, from, size_t(std::min(tileBytes, total)));
    // Doubles the filled part by copying it onto its own end. Until the last copy, done is a
    // multiple of the tile row, so the cycle stays in phase, and n <= done keeps source and
    // destination apart. For 10 bytes in 118, done goes 10, 20, 40, 80, 118.
    for (long done = tileBytes; done < total;) {
      const long n = std::min(done, total - done);
      std::memcpy(out + done, out, size_t(n));
      done += n;
    }
  }

  // Borrowed: the tile must outlive this object, since rows are laid lazily from its pixels.
  PixmapRecord *tile_;
  int xOrigin_, yOrigin_;
  // length_ counts pixels, rowBytes_ counts bytes.
  long length_ = 0, rowBytes_ = 0;
  int slots_ = 0;
  uint8_t *bytes_ = nullptr;
  // For each slot, the tile row it now holds, or -1.
  int *held_ = nullptr;
};

// The run [x, x + w) of any row, split once into its edge words and whole
// words; Store lays it from a laid pattern (word k of the pattern, at any
// byte alignment, for word k of the run), the edge words first.  General
// merges with the raster op and plane mask; a plain copy stores the whole
// words as one block.
template <int PSZ, bool General>
class Run {
 public:
  static constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, Shift = cfbPixelWord<PSZ>::PixelShift;
  // Needs w > 0; callers skip the rest. At 8 bits, x = 6 and w = 11 give at_ 1, o_ 2, e_ 1, first_
  // 1 and whole_ 2: two pixels at the end of word 1, words 2 and 3 whole, then one pixel of word
  // 4.
  Run(int x, int w) : at_(x >> Shift), o_(x & (PPW - 1)) {
    // The run stays inside one word, including one that fills it exactly. whole_ keeps its -1,
    // which is how Store recognises this case.
    if (o_ + w <= PPW) {
      e_ = o_ + w;
      return;
    }
    // Zero here means the run ends on a word boundary and has no right edge word.
    e_ = (x + w) & (PPW - 1);
    first_ = o_ ? 1 : 0;
    whole_ = o_ ? (w - (PPW - o_)) >> Shift : w >> Shift;
  }

  // The row pointer must be the start of the scanline, as at_ is added here; the pattern pointer
  // must already be at the run's first word. The edge words and the middle are separate words, so
  // each destination word is written once. Without General, rop is ignored.
  [[gnu::always_inline]] void Store(uint32_t *row, const uint8_t *pattern, const cfbMergeRop &rop) const {
    uint32_t *p = row + at_;
    if (whole_ < 0) return Edge(p, Word(pattern, 0), o_, e_, rop);
    if (o_) Edge(p, Word(pattern, 0), o_, PPW, rop);
    if (e_) Edge(p + first_ + whole_, Word(pattern, first_ + whole_), 0, e_, rop);
    if constexpr (General) {
      for (int k = first_; k < first_ + whole_; ++k) p[k] = rop.Merge(Word(pattern, k), p[k]);
    } else {
      // Pattern and destination advance together, so skipping a left edge word skips 4 bytes of
      // pattern too. A run with no whole words copies nothing.
      std::memcpy(p + first_, pattern + long(first_) * 4, size_t(whole_) * 4);
    }
  }

 private:
  // Loads through memcpy because the pattern may start at any byte, where dereferencing a uint32_t
  // pointer would not be valid.
  static uint32_t Word(const uint8_t *pattern, int k) {
    uint32_t v;
    std::memcpy(&v, pattern + long(k) * 4, 4);
    return v;
  }
  // Pixels [i0, i1) of the word at d.
  static void Edge(uint32_t *d, uint32_t s, int i0, int i1, const cfbMergeRop &rop) {
    using M = cfbMaskTables<PSZ>;
    // An end of PPW wraps to index 0, so this relies on EndPartial(0) covering the word to its
    // end, as StartPartial(0) must cover it from the beginning. An empty range would therefore
    // look like a full word; Store avoids that by testing e_ before drawing the right edge.
    const uint32_t m = M::StartPartial(i0) & M::EndPartial(i1 & (PPW - 1));
    if constexpr (General) {
      *d = rop.MergeMasked(s, *d, m);
    } else {
      *d = (*d & ~m) | (s & m);
    }
  }

  // Index of the run's first word within a scanline.
  long at_;
  // o_ is the first pixel within the first word, e_ the end pixel within the last one; first_ is
  // the word where the whole words begin, and whole_ their count, or -1 for a run inside one word.
  int o_, e_ = 0, first_ = 0, whole_ = -1;
};

// Starts from zero, so negative widths and an empty list give 0 and never shrink the room
// reserved.
template <class Boxes>
long Widest(int count, Boxes width) {
  long widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max<long>(widest, width(i));
  return widest;
}

// Each box in address order when every tile row is kept laid, else a tile
// row at a time over the box's rows a tile height apart.
template <int PSZ, bool General>
void TileBoxes(DrawableHeader *drawable, int count, const RegionBox *boxes, PixmapRecord *tile, int xOrigin,
               int yOrigin, int rop, uint32_t planeMask) {
  // A zero dimension would mean a modulo by zero in RowAt or Column and an endless loop in Lay.
  if (!tile->drawable.width || !tile->drawable.height) return;
  TileRows<PSZ> rows(tile, xOrigin, yOrigin);
  // One reservation sized for the widest box serves the whole request. If it fails, nothing is
  // drawn.
  if (!rows.Reserve(Widest(count, [&](int i) { return long(boxes[i].x2) - boxes[i].x1; }))) return;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  const int height = tile->drawable.height;
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    const int w = b.x2 - b.x1;
    if (w <= 0 || b.y2 <= b.y1) continue;
    // The column and the word split depend only on x, so they are worked out once and shared by
    // all rows of the box.
    const int column = rows.Column(b.x1);
    const Run<PSZ, General> run(b.x1, w);
    if (rows.AllRows()) {
      // Steps the tile row along with y and wraps it by comparison, avoiding a modulo for each
      // scanline: height 4 starting at row 2 gives 2, 3, 0, 1.
      for (int y = b.y1, j = rows.RowAt(b.y1); y < b.y2; ++y, j = j + 1 == height ? 0 : j + 1)
        run.Store(RowOf<PSZ>(t, y), rows.Row(j, column), merge);
      continue;
    }
    // With one slot, going down in address order would relay the slot on nearly every scanline.
    // Instead each tile row is laid once and stored at all its scanlines: for y 10 to 19 and
    // height 4 the order is 10, 14, 18, then 11, 15, 19, then 12, 16, then 13, 17.
    for (int y = b.y1; y < b.y2 && y < b.y1 + height; ++y) {
      const uint8_t *laid = rows.Row(rows.RowAt(y), column);
      for (int r = y; r < b.y2; r += height) run.Store(RowOf<PSZ>(t, r), laid, merge);
    }
  }
}

// Does no clipping, so the spans must already be clipped. Spans are taken in the order given; with
// a single slot, neighbouring spans on the same tile row share one laying, and a change of row
// relays it.
template <int PSZ, bool General>
void TileSpans(DrawableHeader *drawable, int count, const ScreenPoint *points, const int32_t *widths,
               PixmapRecord *tile, int xOrigin, int yOrigin, int rop, uint32_t planeMask) {
  if (!tile->drawable.width || !tile->drawable.height) return;
  TileRows<PSZ> rows(tile, xOrigin, yOrigin);
  if (!rows.Reserve(Widest(count, [&](int i) { return long(widths[i]); }))) return;
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  cfbMergeRop merge(rop, cfbPixelWord<PSZ>::Replicate(planeMask));
  for (int i = 0; i < count; ++i) {
    if (widths[i] <= 0) continue;
    // The pattern is consumed by Store within this statement, before another span can relay the
    // slot.
    Run<PSZ, General>(points[i].x, widths[i])
        .Store(RowOf<PSZ>(t, points[i].y), rows.Row(rows.RowAt(points[i].y), rows.Column(points[i].x)), merge);
  }
}

// One word per row of the rotated tile, row y using word y mod height.
template <int PSZ, bool General>
void WordTileRun(uint32_t *row, int x, int w, uint32_t s, const cfbMergeRop &rop) {
  // The same word s goes to every word of the run without shifting, so the pattern is tied to the
  // scanline's word boundaries and any horizontal offset must already be in the tile's pixels.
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
  // No origin is subtracted, so a vertical offset must also be in the pixmap already. The stride
  // is in bytes, hence the shift to words: with height 8 and stride 4, y = 19 reads row 3, word 3.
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
  // When this returns false there is nothing to paint or free here. When it returns true, p and w
  // belong to this function and are released after the loop.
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
  // Bits above the pixel size are ignored, so a mask with extra high bits still counts as full.
  return (planeMask & cfbPixelWord<PSZ>::PixelMask) == cfbPixelWord<PSZ>::PixelMask;
}

template <int PSZ>
bool OddWidth(PixmapRecord *tile) {
  // True when the width is not a multiple of the pixels in a word: at 8 bits, 10 is odd in this
  // sense and 8 is not. At 32 bits it is false for every width.
  return tile->drawable.width & (cfbPixelWord<PSZ>::PixelsPerWord - 1);
}

}  // namespace

// The Wide and Odd workers share one body, because TileRows handles any width; they remain
// separate entry points with the same signature. The Copy forms ignore rop and pm when storing, so
// they suit only GXcopy with all planes enabled.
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
// The span workers follow the same pairing as the box workers and expect clipped spans.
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
  // A plain store is right only if the old pixel has no influence, which takes both GXcopy and a
  // mask covering the whole pixel.
  bool copy = gc->function == GXcopy && FullMask<PSZ>(gc->planeMask);
  cfbTileBoxWorker worker = OddWidth<PSZ>(tile) ? (copy ? cfbTileBoxesOddCopy<PSZ> : cfbTileBoxesOddGeneral<PSZ>)
                                                : (copy ? cfbTileBoxesWideCopy<PSZ> : cfbTileBoxesWideGeneral<PSZ>);
  // The pattern origin is relative to the drawable, so the drawable's position is added to bring
  // it into the coordinates of the boxes.
  worker(drawable, count, boxes, tile, drawable->x + gc->patternOrigin.x, drawable->y + gc->patternOrigin.y,
         gc->function, gc->planeMask);
}

template <int PSZ>
void cfbPaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                          bool sorted) {
  // With no plane enabled no pixel can change, so the clipping is skipped as well.
  if (gc->planeMask == 0) return;
  PixmapRecord *tile = gc->tile.pixmap;
  bool copy = gc->function == GXcopy && FullMask<PSZ>(gc->planeMask);
  cfbTileSpanWorker worker = OddWidth<PSZ>(tile) ? (copy ? cfbTileSpansOddCopy<PSZ> : cfbTileSpansOddGeneral<PSZ>)
                                                 : (copy ? cfbTileSpansWideCopy<PSZ> : cfbTileSpansWideGeneral<PSZ>);
  ScreenPoint *p;
  int32_t *w;
  int n;
  // On success the clipped arrays are ours; the worker only reads them, and they are freed once it
  // returns.
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  worker(drawable, n, p, w, tile, drawable->x + gc->patternOrigin.x, drawable->y + gc->patternOrigin.y, gc->function,
         gc->planeMask);
  ServerFree(p);
  ServerFree(w);
}

// Needs no GC: the caller gives the origin in the same coordinates as the boxes, and the full mask
// with GXcopy meets the condition of the Copy workers.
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
// The templates are defined in this source file, so other files can link only to the
// instantiations listed here. A new public template needs its own entry in this list.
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
