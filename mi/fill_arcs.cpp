// The generic PolyFillArc: each arc's rows from the shared walks over its
// ellipse (and, for a slice, its two edges), in integers when the arc is a
// circle or at most 800 pixels both ways and in double precision beyond,
// cut to the drawable and handed to the GC's PaintSpans.
#include <algorithm>

#include "drawable.h"
#include "gc.h"
#include "mi_arcs.h"
#include "mi_drawing.h"
#include "mi_span_batch.h"
#include "mi_spans.h"

namespace {

template <class State>
void FillOne(DrawableHeader *drawable, GCRecord *gc, const WireArc &arc, const State &state) {
  const int ox = gc->translate ? drawable->x : 0, oy = gc->translate ? drawable->y : 0;
  miSpanBatch batch(drawable, gc);
  // Rows are cut to the drawable, however far the arc reaches beyond it.
  const RegionBox box = miDrawableSpanBox(drawable, gc);
  auto span = [&batch, &box](int64_t x1, int64_t x2, int64_t y) {
    if (y >= box.y1 && y < box.y2) batch.Add(std::max<int64_t>(x1, box.x1), std::min<int64_t>(x2 + 1, box.x2), y);
  };
  if (miFillArcWhole(arc)) {
    miFillEllipseRows(state, ox, oy, span);
    return;
  }
  miArcSliceState slice;
  miFillArcSlicePrepare(arc, &slice, gc);
  miFillArcSliceRows(state, slice, ox, oy, span);
}

}  // namespace

void miPolyFillArcGeneric(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  for (int i = 0; i < count; ++i) {
    const WireArc &arc = arcs[i];
    if (miFillArcEmpty(arc)) continue;
    if (miArcFitsIntegers(arc)) {
      miFillArcState s;
      miFillArcPrepare(arc, &s);
      FillOne(drawable, gc, arc, s);
    } else {
      miFillArcStateFloat s;
      miFillArcPrepareFloat(arc, &s);
      FillOne(drawable, gc, arc, s);
    }
  }
}
