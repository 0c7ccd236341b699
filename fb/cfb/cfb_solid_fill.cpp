// Solid fills: PolyFillRectangle, which clips a request's rectangles into
// boxes and hands them to the box filler of the GC's fill style, the solid
// box fillers, the solid span painters and the span clipping they share.
#include <algorithm>
#include <cstdint>

#include "allocator.h"
#include "cfb.h"
#include "cfb_rows.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "mi_fill_clip.h"
#include "region.h"

using namespace cfb_rows;

namespace {

// Above this many boxes or spans a request is dropped as if memory ran out:
// the byte count of its buffer must stay well inside 32 bits.
constexpr long MaxDrawCount = 1L << 26;

// Solid words: copy, xor, and the general and/xor form.
enum class SolidKind { Copy, Xor, General };

// Paints w pixels from x in one row. The kind is a template argument, so the choice of formula
// costs nothing inside the word loop.
template <int PSZ, SolidKind K>
inline void SolidRow(uint32_t *row, int x, int w, uint32_t andWord, uint32_t xorWord) {
  ForRun<PSZ>(row, x, w, [&](uint32_t *d, uint32_t m, int) {
    // Pixels outside the mask m must survive in each form. In the general one the and term is all
    // ones there and the xor term 0. With *d = 0x11223344, m = 0x0000FF00, andWord = 0 and xorWord
    // = 0xAAAAAAAA, the and gives 0x11220044 and the xor 0x1122AA44. Copy stores a full word
    // without reading the destination.
    if constexpr (K == SolidKind::Copy) {
      *d = m == 0xFFFFFFFFu ? xorWord : (*d & ~m) | (xorWord & m);
    } else if constexpr (K == SolidKind::Xor) {
      *d ^= xorWord & m;
    } else {
      *d = (*d & (andWord | ~m)) ^ (xorWord & m);
    }
  });
}

// Does no clipping, so the boxes must already lie inside the drawable's pixel memory. The x2 and
// y2 edges are exclusive: a box from (2, 1) to (6, 3) paints four pixels in each of rows 1 and 2.
template <int PSZ, SolidKind K>
void SolidBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  for (int i = 0; i < count; ++i) {
    const RegionBox &b = boxes[i];
    for (int y = b.y1; y < b.y2; ++y)
      SolidRow<PSZ, K>(RowOf<PSZ>(t, y), b.x1, b.x2 - b.x1, priv->andWord, priv->xorWord);
  }
}

template <int PSZ, SolidKind K>
void SolidSpans(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                bool sorted) {
  ScreenPoint *p;
  int32_t *w;
  int n;
  // A false return leaves nothing to draw and nothing to free; after a true one, both arrays
  // belong to this function.
  if (!cfbClipSpans(gc, count, points, widths, sorted, &p, &w, &n)) return;
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  // Spans left without width are passed over before a row address is formed.
  for (int i = 0; i < n; ++i)
    if (w[i] > 0) SolidRow<PSZ, K>(RowOf<PSZ>(t, p[i].y), p[i].x, w[i], priv->andWord, priv->xorWord);
  ServerFree(p);
  ServerFree(w);
}

// Picks the filler from the fill style and the reduced op. A rotated pixmap in the GC private
// selects the word-wide tile and stipple fillers; without one, the fillers for any size are used.
template <int PSZ>
cfbBoxFiller ChooseBoxFiller(GCRecord *gc, cfbGCPrivate *priv) {
  switch (gc->fillStyle) {
    case FillSolid:
      if (priv->rrop == 3) return cfbFillBoxesSolidCopy<PSZ>;
      if (priv->rrop == 6) return cfbFillBoxesSolidXor<PSZ>;
      return cfbFillBoxesSolidGeneral<PSZ>;
    case FillTiled:
      if (!priv->rotatedPixmap) return cfbFillBoxesAnyTile<PSZ>;
      // The plain tile copy overwrites whole pixels, so it needs GXcopy and a plane mask covering
      // every bit of a pixel. At 8 bits, a mask of 0xFF qualifies and 0x0F goes to the general
      // filler.
      if (gc->function == GXcopy && (gc->planeMask & cfbPixelWord<PSZ>::PixelMask) == cfbPixelWord<PSZ>::PixelMask)
        return cfbFillBoxesWordTileCopy<PSZ>;
      return cfbFillBoxesWordTileGeneral<PSZ>;
    case FillStippled:
      return priv->rotatedPixmap ? cfbFillBoxesWordStipple<PSZ> : cfbFillBoxesAnyStipple<PSZ>;
    default:
      // The any-size stipple filler serves both stipple styles, because it reads the fill style
      // from the GC itself.
      return priv->rotatedPixmap ? cfbFillBoxesWordOpaqueStipple<PSZ> : cfbFillBoxesAnyStipple<PSZ>;
  }
}

}  // namespace

// Clips spans into two new arrays. A row meets at most as many boxes as the widest band holds,
// which bounds the output: 3 spans against a band of 4 boxes need room for 12 pieces. On true the
// caller must release both arrays with ServerFree; on false it must not use the output pointers.
bool cfbClipSpans(GCRecord *gc, int count, ScreenPoint *points, int32_t *widths, bool sorted,
                  ScreenPoint **pointsOut, int32_t **widthsOut, int *countOut) {
  BoxRegion *clip = cfbGCPrivateOf(gc)->compositeClip;
  long n = static_cast<long>(count) * miRegionWidestBand(clip);
  // No spans or a zero band width ends here, before any allocation. The product is formed in long,
  // so the limit is tested on the full value.
  if (n <= 0 || n > MaxDrawCount) return false;
  *pointsOut = static_cast<ScreenPoint *>(ServerAlloc(n * static_cast<long>(sizeof(ScreenPoint))));
  *widthsOut = static_cast<int32_t *>(ServerAlloc(n * static_cast<long>(sizeof(int32_t))));
  // One of the two allocations may have succeeded, so both pointers are released.
  if (!*pointsOut || !*widthsOut) {
    ServerFree(*pointsOut);
    ServerFree(*widthsOut);
    return false;
  }
  *countOut = miRegionClipSpans(clip, points, widths, count, *pointsOut, *widthsOut, sorted);
  return true;
}

// The filler is chosen once per request, so every box of it is painted by the same function.
template <int PSZ>
void cfbPolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  miFillRectanglesClipped(drawable, gc, priv->compositeClip, count, rectangles, ChooseBoxFiller<PSZ>(gc, priv));
}

// These thin wrappers give each solid kind an address with the common box filler signature, which
// ChooseBoxFiller can return.
template <int PSZ>
void cfbFillBoxesSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  SolidBoxes<PSZ, SolidKind::Copy>(drawable, gc, count, boxes);
}
template <int PSZ>
void cfbFillBoxesSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  SolidBoxes<PSZ, SolidKind::Xor>(drawable, gc, count, boxes);
}
template <int PSZ>
void cfbFillBoxesSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  SolidBoxes<PSZ, SolidKind::General>(drawable, gc, count, boxes);
}
// The span painters likewise expose SolidSpans once per kind; unlike the box fillers, they clip
// their own input.
template <int PSZ>
void cfbPaintSpansSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                            int32_t *widths, bool sorted) {
  SolidSpans<PSZ, SolidKind::Copy>(drawable, gc, count, points, widths, sorted);
}
template <int PSZ>
void cfbPaintSpansSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                           int32_t *widths, bool sorted) {
  SolidSpans<PSZ, SolidKind::Xor>(drawable, gc, count, points, widths, sorted);
}
template <int PSZ>
void cfbPaintSpansSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                               int32_t *widths, bool sorted) {
  SolidSpans<PSZ, SolidKind::General>(drawable, gc, count, points, widths, sorted);
}

#define CFB_INSTANTIATE(PSZ)                                                                                   \
  template void cfbPolyFillRectangle<PSZ>(DrawableHeader *, GCRecord *, int, WireRectangle *);                \
  template void cfbFillBoxesSolidCopy<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);             \
  template void cfbFillBoxesSolidXor<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);              \
  template void cfbFillBoxesSolidGeneral<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);          \
  template void cfbPaintSpansSolidCopy<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool); \
  template void cfbPaintSpansSolidXor<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);  \
  template void cfbPaintSpansSolidGeneral<PSZ>(DrawableHeader *, GCRecord *, int, ScreenPoint *, int32_t *, bool);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
