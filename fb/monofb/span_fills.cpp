// The PaintSpans procedures of depth-1 GCs: spans clipped to the composite
// clip and painted a word at a time, solid (set, clear, invert), through a
// rotated one-word pattern (stipples and tiles), or through a pattern of any
// size walked in pieces that never cross the end of a pattern row.
#include <algorithm>

#include "bit_rows.h"
#include "clipped_spans.h"
#include "monofb.h"
#include "rop_merge.h"

using monofb::ForRunWords;
using monofb::RowOf;

namespace {

// The frame of every span painter: nothing without plane 0, the spans
// clipped, and paint(row, x, width, y) for each span left.
template <typename Paint>
void PaintClipped(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                  bool sorted, Paint paint) {
  if (!(gc->planeMask & 1)) return;
  miClippedSpans spans;
  if (!spans.Clip(monofbPrivateOf(gc)->compositeClip, count, points, widths, sorted)) return;
  PixmapRecord *pixmap = monofb::PixmapOf(drawable);
  for (int i = 0; i < spans.count; ++i) {
    const int y = spans.points[i].y;
    paint(RowOf(pixmap, y), spans.points[i].x, spans.widths[i], y);
  }
}

// What set, clear and invert do under a mask of bits m.
struct SetBits {
  void operator()(uint32_t *d, uint32_t m) const { *d |= m; }
};
struct ClearBits {
  void operator()(uint32_t *d, uint32_t m) const { *d &= ~m; }
};
struct InvertBits {
  void operator()(uint32_t *d, uint32_t m) const { *d ^= m; }
};

template <typename Op>
void PaintSolid(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                bool sorted) {
  PaintClipped(drawable, gc, count, points, widths, sorted, [](uint32_t *row, int x, int w, int) {
    ForRunWords(row, x, w, [](uint32_t *d, uint32_t m) { Op()(d, m); });
  });
}

// The rotated pattern's word for absolute row y.
uint32_t PatternRow(PixmapRecord *pattern, int y) {
  const int h = pattern->drawable.height;
  return *RowOf(pattern, ((y % h) + h) % h);
}

template <typename Op>
void PaintRotatedStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                         bool sorted) {
  PixmapRecord *pattern = monofbPrivateOf(gc)->rotatedPixmap;
  if (!pattern) return;
  PaintClipped(drawable, gc, count, points, widths, sorted, [pattern](uint32_t *row, int x, int w, int y) {
    const uint32_t p = PatternRow(pattern, y);
    ForRunWords(row, x, w, [p](uint32_t *d, uint32_t m) { Op()(d, p & m); });
  });
}

// The raster op of a tile or opaque stipple fill.
unsigned PatternRop(GCRecord *gc) {
  return gc->fillStyle == FillTiled ? gc->function : monofbPrivateOf(gc)->ropOpaqueStipple;
}

// The pattern of the fill as it is, tile or stipple.
PixmapRecord *FillPattern(GCRecord *gc) {
  if (gc->fillStyle == FillTiled) return gc->tileHoldsPixel ? nullptr : gc->tile.pixmap;
  return gc->stipple;
}

int64_t Modulo(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// Walks span [x, x + w) of row y against a pattern of any size: f(word,
// mask, pattern bits shifted to the word's bit offset), each piece inside
// one destination word and one pattern row.
template <typename Piece>
void WalkPattern(PixmapRecord *pattern, const DrawableHeader *drawable, WirePoint origin, uint32_t *row, int x,
                 int w, int y, Piece piece) {
  const int pw = pattern->drawable.width, ph = pattern->drawable.height;
  const uint32_t *prow =
      RowOf(pattern, int(Modulo(int64_t(y) - monofb::OriginY(drawable) - origin.y, ph)));
  int64_t column = Modulo(int64_t(x) - monofb::OriginX(drawable) - origin.x, pw);
  for (int done = 0; done < w;) {
    const int at = x + done, offset = at & 31;
    const int n = int(std::min<int64_t>({int64_t(w - done), pw - column, int64_t(32 - offset)}));
    piece(row + (at >> 5), monofb::PartMask(offset, n), monofb::FetchBits(prow, column, n) << offset);
    done += n;
    column += n;
    if (column == pw) column = 0;
  }
}

}  // namespace

void monofbPaintSpansSet(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                         bool sorted) {
  PaintSolid<SetBits>(drawable, gc, count, points, widths, sorted);
}

void monofbPaintSpansClear(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                           int32_t *widths, bool sorted) {
  PaintSolid<ClearBits>(drawable, gc, count, points, widths, sorted);
}

void monofbPaintSpansInvert(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                            int32_t *widths, bool sorted) {
  PaintSolid<InvertBits>(drawable, gc, count, points, widths, sorted);
}

void monofbPaintSpansStippleSet(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                int32_t *widths, bool sorted) {
  PaintRotatedStipple<SetBits>(drawable, gc, count, points, widths, sorted);
}

void monofbPaintSpansStippleClear(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted) {
  PaintRotatedStipple<ClearBits>(drawable, gc, count, points, widths, sorted);
}

void monofbPaintSpansStippleInvert(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                   int32_t *widths, bool sorted) {
  PaintRotatedStipple<InvertBits>(drawable, gc, count, points, widths, sorted);
}

void monofbPaintSpansTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                          int32_t *widths, bool sorted) {
  PixmapRecord *pattern = monofbPrivateOf(gc)->rotatedPixmap;
  if (!pattern) return;
  const unsigned rop = PatternRop(gc) & 15;
  const monofb::MergeTerms &terms = monofb::MergeTermsOf(rop);
  PaintClipped(drawable, gc, count, points, widths, sorted, [&](uint32_t *row, int x, int w, int y) {
    uint32_t p = PatternRow(pattern, y);
    if (rop == GXcopyInverted) p = ~p;
    if (rop == GXcopy || rop == GXcopyInverted)
      ForRunWords(row, x, w, [p](uint32_t *d, uint32_t m) { *d = (*d & ~m) | (p & m); });
    else
      ForRunWords(row, x, w, [&](uint32_t *d, uint32_t m) { *d = monofb::MergeMasked(terms, p, *d, m); });
  });
}

void monofbPaintSpansAnyTile(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                             int32_t *widths, bool sorted) {
  PixmapRecord *pattern = FillPattern(gc);
  if (!pattern || pattern->drawable.width == 0 || pattern->drawable.height == 0) return;
  const monofb::MergeTerms &terms = monofb::MergeTermsOf(PatternRop(gc));
  PaintClipped(drawable, gc, count, points, widths, sorted, [&](uint32_t *row, int x, int w, int y) {
    WalkPattern(pattern, drawable, gc->patternOrigin, row, x, w, y,
                [&](uint32_t *d, uint32_t m, uint32_t s) { *d = monofb::MergeMasked(terms, s, *d, m); });
  });
}

void monofbPaintSpansAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                int32_t *widths, bool sorted) {
  PixmapRecord *pattern = gc->stipple;
  const uint8_t rop = monofbPrivateOf(gc)->rop;
  if (!pattern || rop == monofbRopLeave || pattern->drawable.width == 0 || pattern->drawable.height == 0) return;
  PaintClipped(drawable, gc, count, points, widths, sorted, [&](uint32_t *row, int x, int w, int y) {
    WalkPattern(pattern, drawable, gc->patternOrigin, row, x, w, y, [rop](uint32_t *d, uint32_t m, uint32_t s) {
      if (rop == monofbRopSet) SetBits()(d, s & m);
      if (rop == monofbRopClear) ClearBits()(d, s & m);
      if (rop == monofbRopInvert) InvertBits()(d, s & m);
    });
  });
}
