// The frame buffers' PolyArc (zero width, solid) and PolyFillArc (solid):
// an arc the integer walks hold whose box lies wholly inside the composite
// clip is drawn by the shared walks straight through the layer's run
// drawers (Point for thin arcs, Horizontal for fills), in drawable
// coordinates plus the drawable's origin; every other arc goes to the
// generic code one arc at a time, which lights the same pixels.  The
// pieces (which path an arc takes, the generic call, the walk) serve a
// layer that orders the direct arcs' runs its own way.
#pragma once
#include "drawable.h"
#include "gc.h"
#include "mi_arcs.h"
#include "mi_drawing.h"

// Whether the shared walks draw the arc (thin, or filled and not empty)
// straight through the run drawers.
inline bool miArcDirect(const WireArc &arc, const DrawableHeader *drawable, BoxRegion *clip) {
  return miArcFitsIntegers(arc) && miArcInsideClip(arc, drawable->x, drawable->y, clip);
}

// Whether the walks may draw a call's zero-width arcs at all: leaving each
// arc's final point out (CapNotLast) is the generic code's work.
inline bool miZeroArcsWalkable(const GCRecord *gc) { return gc->capStyle != CapNotLast; }

// A zero-width arc that is not direct, through the generic code.
inline void miZeroArcGeneric(DrawableHeader *drawable, GCRecord *gc, WireArc &arc) {
  if (!miArcFitsIntegers(arc))
    miPolyArcWide(drawable, gc, 1, &arc);
  else
    miPolyArcZeroWidth(drawable, gc, 1, &arc);
}

template <class Runs>
void miZeroArcRuns(const WireArc &arc, const DrawableHeader *drawable, Runs &runs) {
  miZeroArcWalk(arc, drawable->x, drawable->y, [&runs](int64_t x, int64_t y) { runs.Point(0, int(x), int(y)); });
}

template <class Runs>
void miFillArcRuns(const WireArc &arc, const GCRecord *gc, const DrawableHeader *drawable, Runs &runs) {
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

// runsOf() makes the layer's run drawers for one arc (the generic code may
// have drawn in between).
template <class RunsOf>
void miPolyArcZeroThrough(DrawableHeader *drawable, GCRecord *gc, BoxRegion *clip, int count, WireArc *arcs,
                          RunsOf runsOf) {
  if (!miZeroArcsWalkable(gc)) return miPolyArcZeroWidth(drawable, gc, count, arcs);
  for (int i = 0; i < count; ++i) {
    WireArc &arc = arcs[i];
    if (!miArcDirect(arc, drawable, clip)) {
      miZeroArcGeneric(drawable, gc, arc);
    } else {
      auto runs = runsOf();
      miZeroArcRuns(arc, drawable, runs);
    }
  }
}

template <class RunsOf>
void miPolyFillArcThrough(DrawableHeader *drawable, GCRecord *gc, BoxRegion *clip, int count, WireArc *arcs,
                          RunsOf runsOf) {
  for (int i = 0; i < count; ++i) {
    WireArc &arc = arcs[i];
    if (miFillArcEmpty(arc)) continue;
    if (!miArcDirect(arc, drawable, clip)) {
      miPolyFillArcGeneric(drawable, gc, 1, &arc);
      continue;
    }
    auto runs = runsOf();
    miFillArcRuns(arc, gc, drawable, runs);
  }
}
