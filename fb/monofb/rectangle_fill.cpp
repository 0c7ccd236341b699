// PolyFillRectangle of depth-1 GCs: the rectangles cut to the boxes of the
// composite clip by the shared rectangle clipping, and handed in one list to
// the GC's area painter.
#include "mi_fill_clip.h"
#include "monofb.h"

namespace {

void PaintAreas(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  monofbGCPrivate *priv = monofbPrivateOf(gc);
  if (priv->fillArea)
    priv->fillArea(drawable, count, const_cast<RegionBox *>(boxes), priv->ropFillArea, priv->rotatedPixmap);
}

}  // namespace

void monofbPolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  BoxRegion *clip = monofbPrivateOf(gc)->compositeClip;
  if (!(gc->planeMask & 1) || !clip) return;
  miFillRectanglesClipped(drawable, gc, clip, count, rectangles, PaintAreas);
}
