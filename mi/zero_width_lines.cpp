// The generic zero-width lines: solid PolyLine through spans (the shared
// clip-box walk over the drawable's rectangle, each row's pixels merged into
// one span for the GC's PaintSpans), dashed PolyLine through the wide dashed
// code at width 1, and PolySegment as two-point PolyLines.
#include <algorithm>

#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "mi_lines.h"
#include "mi_span_batch.h"
#include "mi_zero_line_walk.h"

namespace {

struct SpanRuns {
  miSpanBatch &batch;
  void Horizontal(int x, int y, int length) { batch.Add(x, int64_t(x) + length, y); }
  void Vertical(int x, int y, int length) {
    for (int i = 0; i < length; ++i) batch.Add(x, int64_t(x) + 1, int64_t(y) + i);
  }
  void Bresenham(int, const miZeroLineTerms &t, int x, int y, int e, int length) {
    e -= t.e1;
    for (int i = 0; i < length; ++i) {
      batch.AddPixel(x, y);
      const bool minor = (e += t.e1) >= 0;
      if (minor) e += t.e2 - t.e1;
      if (t.axis == AxisX || minor) x += t.signdx;
      if (t.axis == AxisY || minor) y += t.signdy;
    }
  }
  void Point(int, int x, int y) { batch.AddPixel(x, y); }
};

}  // namespace

RegionBox miDrawableSpanBox(const DrawableHeader *drawable, const GCRecord *gc) {
  const int64_t x = gc->translate ? drawable->x : 0, y = gc->translate ? drawable->y : 0;
  auto clamp = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
  return {clamp(x), clamp(y), clamp(x + drawable->width), clamp(y + drawable->height)};
}

void miPolyLineZeroWidth(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  const RegionBox box = miDrawableSpanBox(drawable, gc);
  if (box.x1 >= box.x2 || box.y1 >= box.y2) return;
  miSpanBatch batch(drawable, gc);
  SpanRuns runs{batch};
  const int originX = gc->translate ? drawable->x : 0, originY = gc->translate ? drawable->y : 0;
  miZeroPolyLine<true>(runs, &box, 1, originX, originY, mode, count, points, gc->capStyle == CapNotLast, nullptr);
}

namespace {

// A change of the GC like any other: validations while the line is drawn
// choose procedures for the width they see, so the next one must choose
// again.
void SetLineWidth(GCRecord *gc, uintptr_t width) { ApplyGCValueList(gc, GCLineWidth, &width, false); }

}  // namespace

void miPolyLineZeroDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  SetLineWidth(gc, 1);
  miPolyLineWideDashed(drawable, gc, mode, count, points);
  SetLineWidth(gc, 0);
}

void miPolySegmentByLines(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  for (int i = 0; i < count; ++i) {
    WirePoint line[2] = {{segments[i].x1, segments[i].y1}, {segments[i].x2, segments[i].y2}};
    gc->ops->PolyLine(drawable, gc, CoordModeOrigin, 2, line);
  }
}
