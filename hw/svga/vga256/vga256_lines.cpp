// Zero-width solid and dashed PolyLine and PolySegment on the banked screen:
// the shared clip-box walk over the composite clip with the banked run
// drawers, bank by bank; drawables in ordinary memory go to the 8-bit frame
// buffer.
#include <algorithm>

#include "drawable.h"
#include "mi_zero_line_walk.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_line_runs.h"

namespace {

miClipBoxes ClipOf(GCRecord *gc) { return miClipBoxesOf(vga256GCPrivateOf(gc)->compositeClip); }

// The screen box that points (relative to the drawable) reach.
template <class Points>
RegionBox BoundsOf(const DrawableHeader *drawable, int count, Points points) {
  // The arithmetic is done in long, so adding the drawable's origin cannot overflow 16 bits before
  // ClampedBox narrows the result. The far edges are exclusive, hence the + 1: points (2, 3) and
  // (10, 3) in a drawable at (100, 50) give the box 102, 53 to 111, 54.
  long x1 = RegionCoordinateMax, y1 = RegionCoordinateMax, x2 = RegionCoordinateMin, y2 = RegionCoordinateMin;
  points([&](long x, long y) {
    x1 = std::min(x1, x + drawable->x);
    y1 = std::min(y1, y + drawable->y);
    x2 = std::max(x2, x + drawable->x + 1);
    y2 = std::max(y2, y + drawable->y + 1);
  });
  // With no points the limits are still inverted, so an empty box is returned instead.
  return count > 0 ? ClampedBox(x1, y1, x2, y2) : RegionBox{0, 0, 0, 0};
}

// Draws the polyline once per bank pass: each pass walks the whole request against the boxes it is
// given, and the clipping alone limits what is written. The boxes of different passes must not
// overlap, or an xor line would flip the shared pixels twice.
void Lines(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points, bool dashed) {
  const miClipBoxes clip = ClipOf(gc);
  if (clip.count == 0) return;
  Vga256LineRuns runs = vga256LineRunsOf(drawable, gc);
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  auto bounds = [&] {
    return BoundsOf(drawable, count, [&](auto add) {
      // Relative points are summed in a local variable, because the walk below receives the same
      // array with the same mode and would add the offsets again if they were resolved in place.
      // Relative points (5, 5), (3, 0), (0, 2) reach (5, 5), (8, 5) and (8, 7).
      WirePoint at = count > 0 ? points[0] : WirePoint{};
      for (int i = 0; i < count; ++i) {
        if (i > 0) at = miAbsolutePoint(at, points[i], mode);
        add(at.x, at.y);
      }
    });
  };
  vga256::ForEachBank(runs.target, drawable->screen->height, clip.boxes, clip.count, bounds,
                      [&](const RegionBox *boxes, int boxCount) {
                        // A null dash pointer means a solid line. As every pass begins at the
                        // first point with the same unchanged pattern, the dashes line up across
                        // bank boundaries.
                        miZeroPolyLine<false>(runs, boxes, boxCount, drawable->x, drawable->y, mode, count, points,
                                              gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
                      });
}

void Segments(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments, bool dashed) {
  const miClipBoxes clip = ClipOf(gc);
  if (clip.count == 0) return;
  Vga256LineRuns runs = vga256LineRunsOf(drawable, gc);
  const miDashPattern dash = dashed ? miDashPatternOf(gc) : miDashPattern{};
  auto bounds = [&] {
    return BoundsOf(drawable, count, [&](auto add) {
      for (int i = 0; i < count; ++i) {
        // Both ends are added because a segment may run in either direction.
        add(segments[i].x1, segments[i].y1);
        add(segments[i].x2, segments[i].y2);
      }
    });
  };
  vga256::ForEachBank(runs.target, drawable->screen->height, clip.boxes, clip.count, bounds,
                      [&](const RegionBox *boxes, int boxCount) {
                        // Follows the same pass scheme as Lines, but the coordinates are already
                        // relative to the drawable, so no mode is involved.
                        miZeroPolySegment<false>(runs, boxes, boxCount, drawable->x, drawable->y, count, segments,
                                                 gc->capStyle == CapNotLast, dashed ? &dash : nullptr);
                      });
}

}  // namespace

void vga256PolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  // Only windows are drawn through the banks; other drawables are handed over with their arguments
  // unchanged.
  if (drawable->type != DrawableWindow) return cfb8PolyLineSolid(drawable, gc, mode, count, points);
  Lines(drawable, gc, mode, count, points, false);
}

void vga256PolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  if (drawable->type != DrawableWindow) return cfb8PolySegmentSolid(drawable, gc, count, segments);
  Segments(drawable, gc, count, segments, false);
}

// Chosen by ChooseLines for zero-width dashed lines with solid fill; the dash pattern is taken
// from the GC at each call.
void vga256PolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  if (drawable->type != DrawableWindow) return cfb8PolyLineDashed(drawable, gc, mode, count, points);
  Lines(drawable, gc, mode, count, points, true);
}

void vga256PolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  if (drawable->type != DrawableWindow) return cfb8PolySegmentDashed(drawable, gc, count, segments);
  Segments(drawable, gc, count, segments, true);
}
