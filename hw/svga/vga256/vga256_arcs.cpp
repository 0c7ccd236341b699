// Zero-width solid PolyArc and solid PolyFillArc on the banked screen: arcs
// inside the composite clip through the shared arc walks with the banked run
// drawers (each store selects its bank), the rest through the generic code;
// drawables in ordinary memory go to the 8-bit frame buffer.
#include "cfb.h"
#include "mi_arc_paths.h"
#include "vga256.h"
#include "vga256_line_runs.h"

namespace {

void ZeroArcs(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyArcZeroThrough(drawable, gc, vga256GCPrivateOf(gc)->compositeClip, count, arcs,
                       [drawable, gc] { return vga256LineRunsOf(drawable, gc); });
}

void FilledArcs(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyFillArcThrough(drawable, gc, vga256GCPrivateOf(gc)->compositeClip, count, arcs,
                       [drawable, gc] { return vga256LineRunsOf(drawable, gc); });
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
