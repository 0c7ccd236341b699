// FillPoly on the banked screen with a composite clip of one box: the shared
// one-box polygon walk with the banked horizontal runs; every polygon it does
// not take goes to the generic fill unchanged.
#include "drawable.h"
#include "mi_drawing.h"
#include "mi_poly_one_rect.h"
#include "vga256.h"
#include "vga256_line_runs.h"

namespace {

void FillOneRect(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  BoxRegion *clip = priv->compositeClip;
  if (!clip || miRegionIsEmpty(clip)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  const cfbReducedRop rop = {priv->rrop, priv->andWord, priv->xorWord};
  auto span = [&](int x1, int x2, int y) { vga256DrawHorizontalRun(rop, t, x1, y, x2 - x1); };
  if (miFillPolyOneRect(clip->extents, drawable->x, drawable->y, shape, mode, count, points, true, span) ==
      miOneRectFill::Generic)
    miFillPolyGeneric(drawable, gc, shape, mode, count, points);
}

}  // namespace

void vga256FillPolyOneRectCopy(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                               WirePoint *points) {
  FillOneRect(drawable, gc, shape, mode, count, points);
}

void vga256FillPolyOneRectGeneral(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                                  WirePoint *points) {
  FillOneRect(drawable, gc, shape, mode, count, points);
}
