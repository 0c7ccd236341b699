// The geometry that wide lines, wide dashed lines and their joins and caps
// share: outline edges stepped row by row from their exact slope, polygons
// built from such edges, round pieces, and the span groups that keep each
// pixel painted once when the raster op would show a second coat.
#pragma once
#include <cstdint>

#include "gc.h"
#include "mi_spans.h"
#include "mi_zero_line_walk.h"

struct DrawableHeader;

namespace mi_wide {

// The direction of an outline edge and the value x dy - y dx that all its
// points share.
struct EdgeSlope {
  int dx, dy;
  double k;
};

// An edge stepped one row at a time: x += stepx, e += dx, and when e > 0
// one more column toward signdx, e -= dy.
struct Edge {
  int height;
  int x, stepx, signdx;
  int e, dy, dx;
};

inline void StepEdge(Edge &e) {
  e.x += e.stepx;
  e.e += e.dx;
  if (e.e > 0) {
    e.x += e.signdx;
    e.e -= e.dy;
  }
}

// One end of a wide segment: the end point, the direction pointing away
// from it into the segment, and the offset from the end point to the
// outline's corner on one side.
struct Face {
  double xa, ya;
  int dx, dy;
  int x, y;
  double k;
};

// The foreground and background span groups of a polyline whose raster op
// would show pixels painted twice.
struct SpanGroups {
  SpanListGroup foreground;
  SpanListGroup background;
  bool doubleDash;
};

// Where pieces go: painted at once (groups null) in `pixel`, or collected.
struct Target {
  DrawableHeader *drawable;
  GCRecord *gc;
  SpanGroups *groups;
};

// The smallest integer not below v.
int64_t Ceil(double v);

// Returns the edge's first row (absolute); `left` edges start one column
// further right than the same edge built as a right edge.
int BuildEdge(double x0, double y0, double k, int dx, int dy, int xi, int yi, bool left, Edge *edge);
// The left and right edge chains of a convex polygon of fractional
// vertices (offsets from xi, yi); returns the first row.
int BuildPolygon(const FloatPoint *vertices, const EdgeSlope *slopes, int count, int xi, int yi, Edge *left,
                 Edge *right, int *leftCount, int *rightCount, int *height);
// The rows from y down for height rows between the two chains, each row
// from the left x to the right x inclusive.
void FillEdgePair(const Target &t, uint32_t pixel, int y, int height, Edge *left, Edge *right, int leftCount,
                  int rightCount);
void FillRect(const Target &t, uint32_t pixel, int64_t x, int64_t y, int64_t width, int64_t height);
void OnePoint(const Target &t, uint32_t pixel, int x, int y);

// A round piece (disc, cap or join) of diameter line width: on one face or
// both, or at a fractional centre with none.
void RoundPiece(const Target &t, uint32_t pixel, Face *left, Face *right, double cx, double cy, bool isInt);
// A projecting cap on the start face of a segment.
void ProjectingCap(const Target &t, uint32_t pixel, const Face *face);

void DrawSegment(const Target &t, uint32_t pixel, int x1, int y1, int x2, int y2, bool projectLeft,
                 bool projectRight, Face *leftFace, Face *rightFace);
// Joins a segment's left face to the previous segment's right face.
void Join(const Target &t, uint32_t pixel, Face *left, Face *right);

// Span groups when the line needs them (null otherwise), and their paint.
SpanGroups *SetUpGroups(GCRecord *gc, SpanGroups *groups, int pointCount);
void FlushGroups(DrawableHeader *drawable, GCRecord *gc, SpanGroups *groups);

// Whether the polyline ends where it starts (relative points summed).
bool Closed(int mode, int count, const WirePoint *points);

// Calls segment(p1, p2, isLast) for each pair of consecutive points that
// differ (CoordModePrevious summed), and returns the last point.  Lines of
// no length are no part of the path: isLast marks the last line that has a
// length, so that the path's end cap goes on it.
template <class Segment>
WirePoint ForEachSegment(int mode, int count, const WirePoint *points, Segment segment) {
  const auto repeats = [&](int i) {
    return mode == CoordModePrevious ? points[i].x == 0 && points[i].y == 0
                                     : points[i].x == points[i - 1].x && points[i].y == points[i - 1].y;
  };
  int last = count - 1;
  while (last > 0 && repeats(last)) --last;
  WirePoint p2 = points[0];
  for (int i = 1; i < count; ++i) {
    const WirePoint p1 = p2;
    p2 = miAbsolutePoint(p1, points[i], mode);
    if (p1.x != p2.x || p1.y != p2.y) segment(p1, p2, i == last);
  }
  return p2;
}

// Sets the GC's foreground (validated for the drawable).
void SetForeground(DrawableHeader *drawable, GCRecord *gc, uint32_t pixel);

// Runs `paint` with the GC's foreground set to `pixel`, restoring it after.
template <class Paint>
void WithForeground(const Target &t, uint32_t pixel, Paint paint) {
  const uint32_t old = t.gc->foreground;
  if (pixel != old) SetForeground(t.drawable, t.gc, pixel);
  paint();
  if (pixel != old) SetForeground(t.drawable, t.gc, old);
}

}  // namespace mi_wide
