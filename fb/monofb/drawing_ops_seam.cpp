// SEAM: the 1-bit points, zero-width lines, arcs, polygons and rectangles are
// not built yet.  Where the generic code covers an operation its
// stand-in hands the call there; points draw nothing.  The 1-bit drawing
// work deletes this file.
#include "mi_drawing.h"
#include "monofb.h"

void monofbPolyPoint(DrawableHeader *, GCRecord *, int, int, WirePoint *) {}

void monofbPolyLineSolid(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  miPolyLineZeroWidth(drawable, gc, mode, count, points);
}
void monofbPolyLineDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  miPolyLineWideDashed(drawable, gc, mode, count, points);
}
void monofbPolySegmentSolid(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  miPolySegmentByLines(drawable, gc, count, segments);
}
void monofbPolySegmentDashed(DrawableHeader *drawable, GCRecord *gc, int count, WireSegment *segments) {
  miPolySegmentByLines(drawable, gc, count, segments);
}
void monofbPolyArcZero(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyArcZeroWidth(drawable, gc, count, arcs);
}
void monofbFillPolySet(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  miFillPolyGeneric(drawable, gc, shape, mode, count, points);
}
void monofbFillPolyClear(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                         WirePoint *points) {
  miFillPolyGeneric(drawable, gc, shape, mode, count, points);
}
void monofbFillPolyInvert(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count,
                          WirePoint *points) {
  miFillPolyGeneric(drawable, gc, shape, mode, count, points);
}
void monofbPolyFillRectangle(DrawableHeader *drawable, GCRecord *gc, int count, WireRectangle *rectangles) {
  miPolyFillRectangleBySpans(drawable, gc, count, rectangles);
}
void monofbPolyFillArc(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *arcs) {
  miPolyFillArcGeneric(drawable, gc, count, arcs);
}
