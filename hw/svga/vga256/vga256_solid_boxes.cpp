// Solid box fills on the banked screen: the box walker that hands runs of
// whole rows to a row filler between window ends and splits the one row
// that crosses an end, and the per-raster-op wrappers around it.
#include "vga256.h"
#include "vga256_target.h"

namespace {

vga256RowFiller FillerOf(int kind) {
  switch (kind) {
    case Vga256FillAnd: return vga256FillRowsAnd;
    case Vga256FillCopy: return vga256FillRowsCopy;
    case Vga256FillXor: return vga256FillRowsXor;
    case Vga256FillOr: return vga256FillRowsOr;
    case Vga256FillGeneral: return vga256FillRowsGeneral;
    default: return nullptr;
  }
}

void FillBankedBox(vga256RowFiller fill, uint8_t *tagged, int stride, int width, int height, uint32_t a,
                   uint32_t b) {
  const int gap = stride - width;
  uint8_t *p = vgaBankSetReadWrite(tagged);
  for (int left = height; left > 0;) {
    long fit = (WriteWindowTop - p) / stride;
    if (fit > left) fit = left;
    if (fit > 0) {
      p = fill(p, a, b, int(fit), width, width, gap);
      left -= int(fit);
    } else {
      long room = WriteWindowTop - p;
      if (room >= width) {
        // Only the gap after the row crosses the window end.
        p = fill(p, a, b, 1, width, width, gap);
      } else {
        p = fill(p, a, b, 1, int(room), 0, 0);
        p = vgaBankNextReadWrite(p);
        p = fill(p, a, b, 1, width - int(room), 0, gap);
      }
      --left;
    }
    if (p >= WriteWindowTop) p = vgaBankNextReadWrite(p);
  }
}

}  // namespace

void vga256FillBoxesRop(DrawableHeader *drawable, int count, const RegionBox *boxes, uint32_t a, uint32_t b,
                        int kind) {
  vga256RowFiller fill = FillerOf(kind);
  if (!fill) return;
  const Vga256Target t = vga256TargetOf(drawable);
  a = vga256::Replicate(a);
  b = vga256::Replicate(b);
  for (int i = 0; i < count; ++i) {
    const RegionBox &box = boxes[i];
    const int width = box.x2 - box.x1, height = box.y2 - box.y1;
    if (width <= 0 || height <= 0) continue;
    uint8_t *address = t.base + long(box.y1) * t.stride + box.x1;
    if (t.banked)
      FillBankedBox(fill, address, t.stride, width, height, a, b);
    else
      fill(address, a, b, height, width, width, t.stride - width);
  }
}

void vga256FillBoxesSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  vga256FillBoxesRop(drawable, count, boxes, vga256GCPrivateOf(gc)->xorWord, 0, Vga256FillCopy);
}

void vga256FillBoxesSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  vga256FillBoxesRop(drawable, count, boxes, priv->andWord, priv->xorWord, Vga256FillGeneral);
}

void vga256FillBoxesSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  vga256FillBoxesRop(drawable, count, boxes, vga256GCPrivateOf(gc)->xorWord, 0, Vga256FillXor);
}

void vga256FillBoxesSolidAnd(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  vga256FillBoxesRop(drawable, count, boxes, vga256GCPrivateOf(gc)->andWord, 0, Vga256FillAnd);
}
