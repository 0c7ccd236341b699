// The frame buffers' PolyArc (zero width, solid) and PolyFillArc (solid):
// an arc the integer walks hold whose box lies wholly inside the composite
// clip is drawn by the shared walks straight through the layer's run
// drawers (Point for thin arcs, Horizontal for fills), in drawable
// coordinates plus the drawable's origin; every other arc goes to the
// generic code one arc at a time, which lights the same pixels.
#pragma once
#include "drawable.h"
#include "gc.h"
#include "mi_arcs.h"
#include "mi_drawing.h"

// runsOf() makes the layer's run drawers for one arc (the generic code may
// have drawn in between).
template <class RunsOf>
void miPolyArcZeroThrough(DrawableHeader *drawable, GCRecord *gc, BoxRegion *clip, int count, WireArc *arcs,
                          RunsOf runsOf) {
  // Leaving each arc's final point out is the generic code's work.
  if (gc->capStyle == CapNotLast) return miPolyArcZeroWidth(drawable, gc, count, arcs);
  for (int i = 0; i < count; ++i) {
    WireArc &arc = arcs[i];
    if (!miArcFitsIntegers(arc)) {
      miPolyArcWide(drawable, gc, 1, &arc);
    } else if (!miArcInsideClip(arc, drawable->x, drawable->y, clip)) {
      miPolyArcZeroWidth(drawable, gc, 1, &arc);
    } else {
      auto runs = runsOf();
      miZeroArcWalk(arc, drawable->x, drawable->y, [&runs](int64_t x, int64_t y) { runs.Point(0, int(x), int(y)); });
    }
  }
}

template <class RunsOf>
void miPolyFillArcThrough(DrawableHeader *drawable, GCRecord *gc, BoxRegion *clip, int count, WireArc *arcs,
                          RunsOf runsOf) {
  for (int i = 0; i < count; ++i) {
    WireArc &arc = arcs[i];
    if (miFillArcEmpty(arc)) continue;
    if (!miArcFitsIntegers(arc) || !miArcInsideClip(arc, drawable->x, drawable->y, clip)) {
      miPolyFillArcGeneric(drawable, gc, 1, &arc);
      continue;
    }
    auto runs = runsOf();
    auto span = [&runs](int64_t x1, int64_t x2, int64_t y) { runs.Horizontal(int(x1), int(y), int(x2 - x1 + 1)); };
    miFillArcState s;
    miFillArcPrepare(arc, &s);
    if (miFillArcWhole(arc)) {
      miFillEllipseRows(s, drawable->x, drawable->y, span);
    } else {
      miArcSliceState slice;
      miFillArcSlicePrepare(arc, &slice, gc);
      miFillArcSliceRows(s, slice, drawable->x, drawable->y, span);
    }
  }
}
