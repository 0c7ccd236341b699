// Zero-width solid PolyArc and solid PolyFillArc of depth-1 GCs: arcs inside
// the composite clip through the shared arc walks with the bit-row run
// drawers, the rest through the generic code; nothing without plane 0.
#include "bit_runs.h"
#include "mi_arc_paths.h"
#include "monofb.h"

namespace {

monofb::BitRuns RunsOf(DrawableHeader *drawable, GCRecord *gc) {
  return {monofb::PixmapOf(drawable), {monofbPrivateOf(gc)->rop, monofbRopLeave}};
}

}  // namespace

void monofbPolyArcZero(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (!(gc->planeMask & 1)) return;
  miPolyArcZeroThrough(drawable, gc, monofbPrivateOf(gc)->compositeClip, count, arcs,
                       [drawable, gc] { return RunsOf(drawable, gc); });
}

void monofbPolyFillArc(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  if (!(gc->planeMask & 1) || monofbPrivateOf(gc)->rop == monofbRopLeave) return;
  miPolyFillArcThrough(drawable, gc, monofbPrivateOf(gc)->compositeClip, count, arcs,
                       [drawable, gc] { return RunsOf(drawable, gc); });
}
