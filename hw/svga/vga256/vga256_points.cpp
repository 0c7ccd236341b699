// PolyPoint on the banked screen: points relative to the drawable (or to the
// previous point) are tested against every clip box and written one byte
// each, the bank of every byte selected on its own.
#include "drawable.h"
#include "vga256.h"
#include "vga256_target.h"

void vga256PolyPoint(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  constexpr int CoordModePrevious = 1;
  if (mode == CoordModePrevious)
    for (int i = 1; i < count; ++i) {
      points[i].x = int16_t(points[i].x + points[i - 1].x);
      points[i].y = int16_t(points[i].y + points[i - 1].y);
    }
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  BoxRegion *clip = priv->compositeClip;
  if (miRegionIsEmpty(clip)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  const RegionBox *boxes = miRegionBoxArray(clip);
  const int boxCount = miRegionBoxCount(clip);
  const uint8_t andByte = uint8_t(priv->andWord), xorByte = uint8_t(priv->xorWord);
  for (int k = 0; k < boxCount; ++k) {
    const RegionBox &b = boxes[k];
    for (int i = 0; i < count; ++i) {
      const int x = points[i].x + drawable->x, y = points[i].y + drawable->y;
      if (x < b.x1 || x >= b.x2 || y < b.y1 || y >= b.y2) continue;
      uint8_t *p = vga256::Select(t.base + long(y) * t.stride + x, t.banked);
      *p = priv->rrop == Vga256FillCopy ? xorByte : uint8_t((*p & andByte) ^ xorByte);
    }
  }
}
