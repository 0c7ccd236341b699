// FillPoly with a composite clip of one box: the shared one-box polygon walk
// with this build's horizontal runs; every polygon it does not take goes to
// the generic fill unchanged.
#include "cfb.h"
#include "cfb_line_runs.h"
#include "drawable.h"
#include "mi_drawing.h"
#include "mi_poly_one_rect.h"

namespace {

// Only clip->extents reaches the walk, so the result is right just when the composite clip is a
// single box. The generic fill runs only when the walk answers Generic; any other answer ends the
// request here.
template <int PSZ>
void FillOneRect(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  cfbGCPrivate *priv = cfbGCPrivateOf(gc);
  BoxRegion *clip = priv->compositeClip;
  if (!clip || miRegionIsEmpty(clip)) return;
  const cfbPixelTarget t = cfbTargetOf<PSZ>(drawable);
  const cfbReducedRop rop = {priv->rrop, priv->andWord, priv->xorWord};
  // The end x2 is exclusive, since the run length is x2 - x1: a span from 3 to 7 paints the four
  // pixels 3 to 6.
  auto span = [&](int x1, int x2, int y) { cfbDrawHorizontalRun<PSZ>(rop, t.base, t.strideWords, x1, y, x2 - x1); };
  if (miFillPolyOneRect(clip->extents, drawable->x, drawable->y, shape, mode, count, points, true, span) ==
      miOneRectFill::Generic)
    miFillPolyGeneric(drawable, gc, shape, mode, count, points);
}

}  // namespace

// This entry and the general one run the same body. Copy and general drawing differ only through
// the reduced op and the and/xor words read from the GC private at run time.
template <int PSZ>
void cfbFillPolyOneRectCopy(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                            WirePoint *points) {
  FillOneRect<PSZ>(drawable, gc, shape, mode, count, points);
}

template <int PSZ>
void cfbFillPolyOneRectGeneral(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                               WirePoint *points) {
  FillOneRect<PSZ>(drawable, gc, shape, mode, count, points);
}

#define CFB_INSTANTIATE(PSZ)                                                                              \
  template void cfbFillPolyOneRectCopy<PSZ>(DrawableHeader *, GCRecord *, int, int, int, WirePoint *);    \
  template void cfbFillPolyOneRectGeneral<PSZ>(DrawableHeader *, GCRecord *, int, int, int, WirePoint *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
