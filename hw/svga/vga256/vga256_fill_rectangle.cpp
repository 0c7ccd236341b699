// PolyFillRectangle of every 8-bit GC of the banked screen: the box
// procedure is chosen by fill style and reduced raster op; the clipping to
// the composite clip is the one every frame buffer shares.
#include "drawable.h"
#include "mi_fill_clip.h"
#include "vga256.h"

namespace {

vga256BoxFillProc SolidBoxProc(int rop) {
  switch (rop) {
    case Vga256FillCopy: return Vga256LowLevelProcs.fillBoxesSolidCopy;
    case Vga256FillXor: return vga256FillBoxesSolidXor;
    case Vga256FillAnd: return vga256FillBoxesSolidAnd;
    default: return vga256FillBoxesSolidGeneral;
  }
}

vga256BoxFillProc BoxProcOf(GCRecord *gc, cfbGCPrivate *priv) {
  // Solid first: the common fill takes one test.
  if (gc->fillStyle == FillSolid) return SolidBoxProc(priv->rrop);
  switch (gc->fillStyle) {
    case FillTiled:
      if (!priv->rotatedPixmap) return vga256FillBoxesAnyTile;
      if (gc->function == GXcopy && (gc->planeMask & 0xFF) == 0xFF) return vga256FillBoxesWordTileCopy;
      return vga256FillBoxesWordTileGeneral;
    case FillStippled:
      return priv->rotatedPixmap ? Vga256LowLevelProcs.fillBoxesStipple : vga256FillBoxesAnyStipple;
    default:
      return priv->rotatedPixmap ? Vga256LowLevelProcs.fillBoxesOpaqueStipple : vga256FillBoxesAnyStipple;
  }
}

}  // namespace

void vga256PolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  miFillRectanglesClipped(drawable, gc, priv->compositeClip, count, rectangles, BoxProcOf(gc, priv));
}
