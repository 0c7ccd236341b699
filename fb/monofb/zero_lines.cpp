// Points and zero-width solid and dashed lines of depth-1 GCs: the shared
// clip-box walk over the composite clip with bit-row run drawers that set,
// clear or invert (the reduced ops 15, 0 and 10; any other draws nothing).
#include "bit_runs.h"
#include "mi_zero_line_walk.h"
#include "monofb.h"

namespace {

using monofb::BitRuns;

struct Walk {
  BitRuns runs;
  const RegionBox *boxes;
  int boxCount;
  int originX, originY;
};

// Nothing to draw without plane 0 or a visible clip.
bool WalkOf(DrawableHeader *drawable, GCRecord *gc, Walk *walk) {
  const miClipBoxes clip = miClipBoxesOf(monofbPrivateOf(gc)->compositeClip);
  if (!(gc->planeMask & 1) || clip.count == 0) return false;
  *walk = {{monofb::PixmapOf(drawable), {monofbPrivateOf(gc)->rop, monofbSimplifyRop(gc->function, gc->background)}},
           clip.boxes,
           clip.count,
           monofb::OriginX(drawable),
           monofb::OriginY(drawable)};
  return true;
}

void Lines(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points, bool dashed) {
  Walk w;
  if (!WalkOf(drawable, gc, &w)) return;
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  miZeroPolyLine<false>(w.runs, w.boxes, w.boxCount, w.originX, w.originY, mode, count, points,
                        gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
}

void Segments(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments, bool dashed) {
  Walk w;
  if (!WalkOf(drawable, gc, &w)) return;
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  miZeroPolySegment<false>(w.runs, w.boxes, w.boxCount, w.originX, w.originY, count, segments,
                           gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
}

}  // namespace

void monofbPolyPoint(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  Walk w;
  if (!WalkOf(drawable, gc, &w)) return;
  miZeroPolyPoint(w.boxes, w.boxCount, w.originX, w.originY, mode, count, points,
                  [&w](int x, int y) { w.runs.Point(0, x, y); });
}

void monofbPolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  Lines(drawable, gc, mode, count, points, false);
}

void monofbPolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  Lines(drawable, gc, mode, count, points, true);
}

void monofbPolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  Segments(drawable, gc, count, segments, false);
}

void monofbPolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  Segments(drawable, gc, count, segments, true);
}
