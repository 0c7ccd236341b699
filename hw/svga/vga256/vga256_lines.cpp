// Zero-width solid and dashed PolyLine and PolySegment on the banked screen:
// the shared clip-box walk over the composite clip with the banked run
// drawers; drawables in ordinary memory go to the 8-bit frame buffer.
#include "drawable.h"
#include "mi_zero_line_walk.h"
#include "vga256.h"
#include "vga256_line_runs.h"

namespace {

miClipBoxes ClipOf(GCRecord *gc) { return miClipBoxesOf(vga256GCPrivateOf(gc)->compositeClip); }

void Lines(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points, bool dashed) {
  const miClipBoxes clip = ClipOf(gc);
  if (clip.count == 0) return;
  Vga256LineRuns runs = vga256LineRunsOf(drawable, gc);
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  miZeroPolyLine<false>(runs, clip.boxes, clip.count, drawable->x, drawable->y, mode, count, points,
                        gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
}

void Segments(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments, bool dashed) {
  const miClipBoxes clip = ClipOf(gc);
  if (clip.count == 0) return;
  Vga256LineRuns runs = vga256LineRunsOf(drawable, gc);
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  miZeroPolySegment<false>(runs, clip.boxes, clip.count, drawable->x, drawable->y, count, segments,
                           gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
}

}  // namespace

void vga256PolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  if (drawable->type != DrawableWindow) return cfb8PolyLineSolid(drawable, gc, mode, count, points);
  Lines(drawable, gc, mode, count, points, false);
}

void vga256PolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  if (drawable->type != DrawableWindow) return cfb8PolySegmentSolid(drawable, gc, count, segments);
  Segments(drawable, gc, count, segments, false);
}

void vga256PolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  if (drawable->type != DrawableWindow) return cfb8PolyLineDashed(drawable, gc, mode, count, points);
  Lines(drawable, gc, mode, count, points, true);
}

void vga256PolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  if (drawable->type != DrawableWindow) return cfb8PolySegmentDashed(drawable, gc, count, segments);
  Segments(drawable, gc, count, segments, true);
}
