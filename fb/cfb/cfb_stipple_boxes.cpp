// The 8-bit build's stippled rectangle fills: clipped boxes painted four
// pixels at a time through the stipple tables, from the GC's rotated
// 32-pixel stipple (transparent or opaque) or from a stipple of any size.
#include "cfb.h"
#include "cfb_stipple_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"

using namespace cfb_stipple;

namespace {

void WordStippleBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes, bool opaque) {
  PixmapRecord *rotated = cfbGCPrivateOf(gc)->rotatedPixmap;
  if (!rotated || !rotated->drawable.height) return;
  const Painter paint{cfbUseStippleTables(gc, opaque), true};
  FillBoxes(MemoryRows{cfbTargetOf<8>(drawable)}, WordStipple{rotated}, count, boxes, paint);
}

}  // namespace

void cfb8FillBoxesWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes(drawable, gc, count, boxes, false);
}

void cfb8FillBoxesWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes(drawable, gc, count, boxes, true);
}

void cfb8FillBoxesAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  PixmapRecord *stipple = gc->stipple;
  if (!stipple || !stipple->drawable.width || !stipple->drawable.height) return;
  const cfbStippleTables &tables = cfbUseStippleTables(gc, gc->fillStyle == FillOpaqueStippled);
  if (ChangesNothing(tables)) return;
  const AnyStipple pattern{stipple, long(drawable->x) + gc->patternOrigin.x, long(drawable->y) + gc->patternOrigin.y};
  FillBoxes(MemoryRows{cfbTargetOf<8>(drawable)}, pattern, count, boxes, Painter{tables, true});
}
