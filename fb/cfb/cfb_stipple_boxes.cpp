// Stippled rectangle fills: clipped boxes painted a word at a time through
// the stipple tables, from the GC's rotated 32-pixel stipple (transparent or
// opaque) or from a stipple of any size, at every pixel size.
#include "cfb.h"
#include "cfb_stipple_rows.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"

using namespace cfb_stipple;

namespace {

// Shared by the transparent and opaque fillers, which differ only in the tables they ask for.
template <int PSZ>
void WordStippleBoxes(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes, bool opaque) {
  PixmapRecord *rotated = cfbGCPrivateOf(gc)->rotatedPixmap;
  // The height is the modulus that maps a screen row to a stipple row, so zero must not get
  // through.
  if (!rotated || !rotated->drawable.height) return;
  // The painter keeps a reference to these tables, which at 16 and 32 bits live inside this
  // object, so it has to outlive the fill.
  TablesFor<PSZ> tables;
  const StipplePainter<PSZ> paint{tables.Use(gc, opaque), true};
  FillBoxes(MemoryRowsAt<PSZ>{cfbTargetOf<PSZ>(drawable)}, WordStipple{rotated}, count, boxes, paint);
}

}  // namespace

template <int PSZ>
void cfbFillBoxesWordStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes<PSZ>(drawable, gc, count, boxes, false);
}

template <int PSZ>
void cfbFillBoxesWordOpaqueStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  WordStippleBoxes<PSZ>(drawable, gc, count, boxes, true);
}

template <int PSZ>
void cfbFillBoxesAnyStipple(DrawableHeader *drawable, GCRecord *gc, int count, const RegionBox *boxes) {
  PixmapRecord *stipple = gc->stipple;
  // Width and height both serve as divisors when a pixel is reduced into the stipple.
  if (!stipple || !stipple->drawable.width || !stipple->drawable.height) return;
  TablesFor<PSZ> own;
  // Both stipple styles arrive here, so the fill style decides which tables are built.
  const cfbStippleTables &tables = own.Use(gc, gc->fillStyle == FillOpaqueStippled);
  if (ChangesNothing<PSZ>(tables)) return;
  // The pattern origin is relative to the drawable. With drawable x = 100 and origin 5, the
  // pattern starts at 105, and pixel 107 shows column 2 of an 8-wide stipple.
  const AnyStipple pattern{stipple, long(drawable->x) + gc->patternOrigin.x, long(drawable->y) + gc->patternOrigin.y};
  FillBoxes(MemoryRowsAt<PSZ>{cfbTargetOf<PSZ>(drawable)}, pattern, count, boxes, StipplePainter<PSZ>{tables, true});
}

#define CFB_STIPPLE_BOXES(PSZ)                                                                            \
  template void cfbFillBoxesWordStipple<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);       \
  template void cfbFillBoxesWordOpaqueStipple<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *); \
  template void cfbFillBoxesAnyStipple<PSZ>(DrawableHeader *, GCRecord *, int, const RegionBox *);
CFB_STIPPLE_BOXES(8)
CFB_STIPPLE_BOXES(16)
CFB_STIPPLE_BOXES(32)
