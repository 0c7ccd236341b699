// Zero-width solid PolyArc and solid PolyFillArc on the banked screen: arcs
// inside the composite clip through the shared arc walks with the banked run
// drawers, bank by bank (each walk's runs cut to one bank's stretch, so a
// call selects each bank once), the rest through the generic code; drawables
// in ordinary memory go to the 8-bit frame buffer.
#include <climits>

#include "cfb.h"
#include "mi_arc_paths.h"
#include "vga256.h"
#include "vga256_line_runs.h"

namespace {

using vga256::BankStretch;

// The run drawers of one bank's pass: only what its stretch holds is drawn.
struct StretchRuns {
  Vga256LineRuns &runs;
  BankStretch stretch;
  void Point(int which, int x, int y) {
    if (stretch.Holds(long(y) * runs.target.stride + x)) runs.Point(which, x, y);
  }
  void Horizontal(int x, int y, int length) {
    int x2 = x + length;
    stretch.Cut(long(y) * runs.target.stride, x, x2);
    if (x < x2) runs.Horizontal(x, y, x2 - x);
  }
};

// The offsets of the first and last pixel of the arc's box in the screen.
struct ArcOffsets {
  long first, last;
  ArcOffsets(const WireArc &arc, const DrawableHeader *drawable, long stride) {
    const long x = long(arc.x) + drawable->x, y = long(arc.y) + drawable->y;
    first = y * stride + x;
    last = (y + arc.height) * stride + x + arc.width;
  }
};

// The arcs of one call: skip(arc) for those that draw nothing, generic(arc)
// for those the walks do not take, then walk(arc, runs) for the rest, bank
// by bank.  Every arc applies the same raster op, so the order in which
// they reach a pixel does not change it.
template <class Skip, class Generic, class Walk>
void ArcsBankByBank(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs, Skip skip, Generic generic,
                    Walk walk) {
  BoxRegion *clip = vga256GCPrivateOf(gc)->compositeClip;
  const long stride = vga256TargetOf(drawable).stride;
  long low = LONG_MAX, high = LONG_MIN;
  for (int i = 0; i < count; ++i) {
    if (skip(arcs[i])) continue;
    if (!miArcDirect(arcs[i], drawable, clip)) {
      generic(arcs[i]);
      continue;
    }
    const ArcOffsets o(arcs[i], drawable, stride);
    low = std::min(low, o.first);
    high = std::max(high, o.last);
  }
  if (low > high) return;
  Vga256LineRuns runs = vga256LineRunsOf(drawable, gc);
  vga256::ForEachStretch(runs.target, low, high, [&](const BankStretch &stretch) {
    StretchRuns cut{runs, stretch};
    for (int i = 0; i < count; ++i) {
      if (skip(arcs[i]) || !miArcDirect(arcs[i], drawable, clip)) continue;
      const ArcOffsets o(arcs[i], drawable, stride);
      if (stretch.Meets(o.first, o.last)) walk(arcs[i], cut);
    }
  });
}

void ZeroArcs(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (!miZeroArcsWalkable(gc)) return miPolyArcZeroWidth(drawable, gc, count, arcs);
  ArcsBankByBank(
      drawable, gc, count, arcs, [](const WireArc &) { return false; },
      [&](WireArc &arc) { miZeroArcGeneric(drawable, gc, arc); },
      [&](const WireArc &arc, StretchRuns &runs) { miZeroArcRuns(arc, drawable, runs); });
}

void FilledArcs(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  ArcsBankByBank(
      drawable, gc, count, arcs, [](const WireArc &arc) { return miFillArcEmpty(arc); },
      [&](WireArc &arc) { miPolyFillArcGeneric(drawable, gc, 1, &arc); },
      [&](const WireArc &arc, StretchRuns &runs) { miFillArcRuns(arc, gc, drawable, runs); });
}

}  // namespace

void vga256PolyArcZeroCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (drawable->type != DrawableWindow) return cfb8PolyArcZeroCopy(drawable, gc, count, arcs);
  ZeroArcs(drawable, gc, count, arcs);
}

void vga256PolyArcZeroXor(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (drawable->type != DrawableWindow) return cfb8PolyArcZeroXor(drawable, gc, count, arcs);
  ZeroArcs(drawable, gc, count, arcs);
}

void vga256PolyArcZeroGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (drawable->type != DrawableWindow) return cfb8PolyArcZeroGeneral(drawable, gc, count, arcs);
  ZeroArcs(drawable, gc, count, arcs);
}

void vga256PolyFillArcCopy(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (drawable->type != DrawableWindow) return cfb8PolyFillArcCopy(drawable, gc, count, arcs);
  FilledArcs(drawable, gc, count, arcs);
}

void vga256PolyFillArcGeneral(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (drawable->type != DrawableWindow) return cfb8PolyFillArcGeneral(drawable, gc, count, arcs);
  FilledArcs(drawable, gc, count, arcs);
}
