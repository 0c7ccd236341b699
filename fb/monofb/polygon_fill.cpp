// FillPoly of depth-1 GCs with solid fills: a Convex polygon inside a clip
// of one box is walked by the shared one-box polygon walk, its rows set,
// cleared or inverted a word at a time; anything else goes to the generic
// fill.
#include "bit_rows.h"
#include "mi_drawing.h"
#include "mi_poly_one_rect.h"
#include "monofb.h"

namespace {

template <typename Op>
void FillPoly(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points, Op op) {
  if (!(gc->planeMask & 1)) return;
  BoxRegion *clip = monofbPrivateOf(gc)->compositeClip;
  if (!clip || miRegionIsEmpty(clip)) return;
  miOneRectFill result = miOneRectFill::Generic;
  if (miRegionBoxCount(clip) == 1) {
    PixmapRecord *pixmap = monofb::PixmapOf(drawable);
    auto span = [&](int x1, int x2, int y) { monofb::ForRunWords(monofb::RowOf(pixmap, y), x1, x2 - x1, op); };
    result = miFillPolyOneRect(clip->extents, monofb::OriginX(drawable), monofb::OriginY(drawable), shape, mode,
                               count, points, false, span);
  }
  if (result == miOneRectFill::Generic) miFillPolyGeneric(drawable, gc, shape, mode, count, points);
}

}  // namespace

void monofbFillPolySet(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  FillPoly(drawable, gc, shape, mode, count, points, [](uint32_t *d, uint32_t m) { *d |= m; });
}

void monofbFillPolyClear(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                         WirePoint *points) {
  FillPoly(drawable, gc, shape, mode, count, points, [](uint32_t *d, uint32_t m) { *d &= ~m; });
}

void monofbFillPolyInvert(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                          WirePoint *points) {
  FillPoly(drawable, gc, shape, mode, count, points, [](uint32_t *d, uint32_t m) { *d ^= m; });
}
