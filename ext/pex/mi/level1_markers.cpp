// Level-1 markers: each device point drawn as the marker type's shape in
// the marker GC: a pixel, a circle, or the segments of a cross, asterisk or
// X scaled by the marker scale and placed at the point.
#include <cmath>
#include <cstring>

#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"
#include "gc.h"
#include "mi_zero_line_walk.h"
#include "x_protocol.h"

namespace {

enum MarkerType : int16_t { Dot = 1, Cross = 2, Asterisk = 3, Circle = 4, MarkerX = 5 };

constexpr float D = 0.7071f;
float CrossSegments[2][4] = {{-1, 0, 1, 0}, {0, -1, 0, 1}};
float AsteriskSegments[4][4] = {{-1, 0, 1, 0}, {0, -1, 0, 1}, {-D, -D, D, D}, {D, -D, -D, D}};
float XSegments[2][4] = {{-1, -1, 1, 1}, {1, -1, -1, 1}};

// A shape as a set of 2D float lists, one per segment.
struct Shape {
  miVertexList lists[4];
  miVertexListSet set;
  template <int N>
  explicit Shape(float (&segments)[N][4]) {
    for (int i = 0; i < N; i++) lists[i] = {2, sizeof segments[i], reinterpret_cast<uint8_t *>(segments[i])};
    set = {DD_2D_FLOAT, 0, N, N, lists};
  }
};

Shape *ShapeOf(int16_t type) {
  static Shape cross(CrossSegments), asterisk(AsteriskSegments), x(XSegments);
  switch (type) {
    case Cross: return &cross;
    case Asterisk: return &asterisk;
    case MarkerX: return &x;
    default: return nullptr;
  }
}

const WirePoint *PointsOf(const miVertexList &list) { return reinterpret_cast<const WirePoint *>(list.points); }

int DrawDots(ddRenderer *renderer, const miVertexListSet *device, GCRecord *gc) {
  miValidateGC(renderer, gc);
  for (uint32_t i = 0; i < device->numLists; i++) {
    const miVertexList &list = device->lists[i];
    if (list.numPoints)
      gc->ops->PolyPoint(renderer->drawable, gc, CoordModeOrigin, int(list.numPoints),
                         reinterpret_cast<WirePoint *>(list.points));
  }
  return ErrorSuccess;
}

// The scale as a radius the core can draw: not a number is 0, the rest
// limited to what a 16-bit arc can hold.
float CircleScale(float scale) {
  return float(LimitFloat(scale, 0, miMaxMarkerScale, 0));
}

int DrawCircles(ddRenderer *renderer, miDDContext *context, const miVertexListSet *device, GCRecord *gc) {
  float scale = CircleScale(context->renderAttrs->markerScale);
  int32_t r = int32_t(scale), diameter = int32_t(2 * scale);
  for (uint32_t i = 0; i < device->numLists; i++) {
    const miVertexList &list = device->lists[i];
    if (!list.numPoints) continue;
    CheckedSize bytes = CheckedSize(list.numPoints) * sizeof(WireArc);
    auto *arcs = bytes.fits() ? static_cast<WireArc *>(ServerAlloc(long(bytes.value()))) : nullptr;
    if (!arcs) return ErrorBadAlloc;
    int count = 0;
    for (uint32_t k = 0; k < list.numPoints; k++) {
      int32_t x = int32_t(PointsOf(list)[k].x) - r, y = int32_t(PointsOf(list)[k].y) - r;
      if (x < -32768 || y < -32768) continue;  // an arc the protocol cannot hold
      arcs[count++] = {int16_t(x), int16_t(y), uint16_t(diameter), uint16_t(diameter), 0, 360 * 64};
    }
    miValidateGC(renderer, gc);
    if (count) gc->ops->PolyArc(renderer->drawable, gc, count, arcs);
    ServerFree(arcs);
  }
  return ErrorSuccess;
}

// The shape's segments at every point.  The transformer writes into the
// context's device list, so the points are moved aside first and put back
// afterwards (the shape's own small lists are what gets freed).
int DrawShapes(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, GCRecord *gc, Shape *shape) {
  miVertexListSet points = *device;
  bool moved = device == &context->deviceList;
  if (moved) context->deviceList = {};
  float scale = context->renderAttrs->markerScale;
  int status = ErrorSuccess;
  for (uint32_t i = 0; i < points.numLists && !status; i++) {
    const miVertexList &list = points.lists[i];
    for (uint32_t k = 0; k < list.numPoints && !status; k++) {
      ddMatrix m = {{scale, 0, 0, float(PointsOf(list)[k].x)}, {0, scale, 0, float(PointsOf(list)[k].y)},
                    {0, 0, 1, 0}, {0, 0, 0, 1}};
      miVertexListSet *segments;
      status = miTransformVertices(context, &shape->set, &segments, m, nullptr, DD_2D_SHORT);
      if (status) break;
      miValidateGC(renderer, gc);
      for (uint32_t s = 0; s < segments->numLists; s++)
        if (segments->lists[s].numPoints)
          gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, int(segments->lists[s].numPoints),
                            reinterpret_cast<WirePoint *>(segments->lists[s].points));
    }
  }
  if (moved) {
    miFreeScratchSet(&context->deviceList);
    context->deviceList = points;
  }
  return status;
}

}  // namespace

int miGCMarkers(ddRenderer *renderer, miDDContext *context, miVertexListSet *device) {
  GCRecord *gc = context->gc[miMarkerGC];
  if (!gc || !renderer->drawable) return ErrorSuccess;
  if (device->vertexType != DD_2D_SHORT)
    if (int error = miFilterVertexAttributes(context, device, &device, miKeepCoordinates)) return error;
  if (context->flags & miMarkerGCStale) miUpdateMarkerGC(renderer, context, gc);
  int16_t type = context->renderAttrs->markerType;
  if (type == Dot) return DrawDots(renderer, device, gc);
  if (type == Circle) return DrawCircles(renderer, context, device, gc);
  if (Shape *shape = ShapeOf(type)) return DrawShapes(renderer, context, device, gc, shape);
  return ErrorSuccess;  // an unknown type draws nothing
}
