// PolyFillRectangle of every 8-bit GC of the banked screen: the box
// procedure is chosen by fill style and reduced raster op, the rectangles
// are clipped to the composite clip into one box list, and the procedure
// is called once with all of it.
#include <algorithm>

#include "allocator.h"
#include "drawable.h"
#include "vga256.h"
#include "vga256_unbuilt.h"

namespace {

constexpr int StackBoxes = 1024;

vga256BoxFillProc SolidBoxProc(int rop) {
  switch (rop) {
    case Vga256FillCopy: return Vga256LowLevelProcs.fillBoxesSolidCopy;
    case Vga256FillXor: return vga256FillBoxesSolidXor;
    case Vga256FillAnd: return vga256FillBoxesSolidAnd;
    default: return vga256FillBoxesSolidGeneral;
  }
}

vga256BoxFillProc BoxProcOf(GCRecord *gc, cfbGCPrivate *priv) {
  switch (gc->fillStyle) {
    case FillSolid: return SolidBoxProc(priv->rrop);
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

// Keeps the part of a rectangle inside `clip`; the sums are formed in 32 bits.
bool ClipTo(const WireRectangle &r, const RegionBox &clip, RegionBox *out) {
  const int x1 = std::max<int>(r.x, clip.x1), y1 = std::max<int>(r.y, clip.y1);
  const int x2 = std::min<int>(r.x + int(r.width), clip.x2), y2 = std::min<int>(r.y + int(r.height), clip.y2);
  if (x1 >= x2 || y1 >= y2) return false;
  *out = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  return true;
}

bool Intersect(const RegionBox &a, const RegionBox &b, RegionBox *out) {
  const int16_t x1 = std::max(a.x1, b.x1), y1 = std::max(a.y1, b.y1);
  const int16_t x2 = std::min(a.x2, b.x2), y2 = std::min(a.y2, b.y2);
  if (x1 >= x2 || y1 >= y2) return false;
  *out = {x1, y1, x2, y2};
  return true;
}

int ClipRectangles(BoxRegion *clip, int count, const WireRectangle *rectangles, RegionBox *out) {
  int kept = 0;
  const int clipBoxes = miRegionBoxCount(clip);
  const RegionBox *boxes = miRegionBoxArray(clip);
  if (clipBoxes == 1) {
    for (int i = 0; i < count; ++i) kept += ClipTo(rectangles[i], boxes[0], &out[kept]);
    return kept;
  }
  const RegionBox &extents = *miRegionBounds(clip);
  for (int i = 0; i < count; ++i) {
    RegionBox bounded;
    if (!ClipTo(rectangles[i], extents, &bounded)) continue;
    for (int k = 0; k < clipBoxes; ++k) kept += Intersect(bounded, boxes[k], &out[kept]);
  }
  return kept;
}

}  // namespace

void vga256PolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  if (count <= 0) return;
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  vga256BoxFillProc fill = BoxProcOf(gc, priv);
  if (drawable->x || drawable->y)
    for (int i = 0; i < count; ++i) {
      rectangles[i].x = int16_t(rectangles[i].x + drawable->x);
      rectangles[i].y = int16_t(rectangles[i].y + drawable->y);
    }
  BoxRegion *clip = priv->compositeClip;
  if (miRegionIsEmpty(clip)) return;
  // The bound is formed in 64 bits so that a long list against a clip of
  // many boxes cannot wrap the buffer size.
  const int64_t bound = int64_t(count) * miRegionBoxCount(clip);
  RegionBox stackBoxes[StackBoxes];
  RegionBox *boxes = stackBoxes;
  if (bound > StackBoxes) {
    if (bound > INT32_MAX / int64_t(sizeof(RegionBox))) return;
    boxes = static_cast<RegionBox *>(ServerAlloc(long(bound * sizeof(RegionBox))));
    if (!boxes) return;
  }
  const int kept = ClipRectangles(clip, count, rectangles, boxes);
  if (kept > 0) fill(drawable, gc, kept, boxes);
  if (boxes != stackBoxes) ServerFree(boxes);
}
