// Polygons as spans: the generic FillPoly (convex polygons by a two-chain
// walk, any other by an active edge list with the even-odd or the winding
// rule), and span lists collected into groups so that wide lines and their
// joins paint each pixel once.  A pixel is inside a polygon when its centre
// is, a centre on a left edge or a top edge counting as inside; every
// coordinate is held in 32 bits and every span row is cut to the drawable.
#pragma once
#include <cstdint>

#include "region.h"
#include "x_protocol.h"

struct DrawableHeader;
struct GCRecord;

constexpr int ShapeComplex = 0, ShapeNonconvex = 1, ShapeConvex = 2;

struct FloatPoint {
  double x, y;
};

// A point of the 32-bit plane (a protocol point plus a drawable origin).
struct miPoint32 {
  int32_t x, y;
};

// Spans all in increasing y, in arrays with room for `capacity`.
struct SpanList {
  int count;
  int capacity;
  ScreenPoint *points;
  int32_t *widths;
};

struct SpanListGroup {
  int capacity;
  int count;
  SpanList *lists;
  int ymin, ymax;
};

// The rectangle spans may reach, in span coordinates (screen coordinates
// when the GC translates): the drawable's own.
RegionBox miDrawableSpanBox(const DrawableHeader *drawable, const GCRecord *gc);
// The rectangle [x1, x2) x [y1, y2) of drawable coordinates cut to the
// drawable, so that it fits a protocol rectangle however far its corners
// lie; false when nothing is left.
bool miDrawableRectangle(const DrawableHeader *drawable, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                         WireRectangle *out);

// Absolute points in place (CoordModePrevious summed in 16 bits), then the
// fill by shape, with the drawable origin added when the GC translates.
void miFillPolyGeneric(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points);
// Both take absolute span-coordinate points.
void miFillPolyConvexSpans(DrawableHeader *drawable, GCRecord *gc, int count, const miPoint32 *points);
// False when memory ran out (nothing drawn).
bool miFillPolyAnyShape(DrawableHeader *drawable, GCRecord *gc, int count, const miPoint32 *points);
// A convex polygon of fractional vertices moved by (dx + fx, dy + fy) and,
// when the GC translates, by the drawable's origin.
void miFillPolyFloatConvex(DrawableHeader *drawable, GCRecord *gc, int count, const FloatPoint *points, int dx,
                           int dy, double fx, double fy);

void miSpanGroupInit(SpanListGroup *group);
// Takes the list's arrays (an empty list is freed); with another group the
// pixels the list covers are first cut out of that group's lists.
void miSpanGroupAdd(SpanListGroup *group, SpanListGroup *other, SpanList *list);
void miSpanGroupCutOverlap(SpanListGroup *group, const SpanList *list);
// Paints the group's pixels once each in one sorted PaintSpans call, and
// empties it.
void miSpanGroupPaint(DrawableHeader *drawable, GCRecord *gc, SpanListGroup *group);
void miSpanGroupFreeAll(SpanListGroup *group);
void miSpanGroupRelease(SpanListGroup *group);
void miSortSpansByX(ScreenPoint *points, int32_t *widths, int count);
// Merges the sorted spans of one row that overlap or touch; returns the count.
int miSpanListMerge(ScreenPoint *points, int32_t *widths, int count);
