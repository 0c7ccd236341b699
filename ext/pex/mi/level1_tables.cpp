// The level-1 table: the drawing procedures a rendering context starts
// with, and the pick tests picking puts in their slots, which draw nothing
// and only record whether anything survived clipping to the pick aperture.
#include <cmath>

#include "ext/pex/mi/render_pipeline.h"
#include "x_protocol.h"

namespace {

int HitWhenAnyList(miDDContext *context, const miVertexListSet *device) {
  if (device->numLists) context->pickHit = 1;
  return ErrorSuccess;
}

}  // namespace

const miLevel1Procs miLevel1DrawProcs = {
    .polylines = miGCPolylines,
    .fillAreas = miGCFillAreas,
    .textStrokes = miGCTextStrokes,
    .markers = miGCMarkers,
    .triangles = miGCTriangles,
};

const miLevel1Procs miLevel1PickProcs = {
    .polylines = miPickTestPolylines,
    .fillAreas = miPickTestFillAreas,
    .textStrokes = miPickTestTextStrokes,
    .markers = miPickTestMarkers,
    .triangles = miPickTestTriangles,
};

int miPickTestPolylines(ddRenderer *, miDDContext *context, miVertexListSet *device) {
  return HitWhenAnyList(context, device);
}
int miPickTestTextStrokes(ddRenderer *, miDDContext *context, miVertexListSet *device) {
  return HitWhenAnyList(context, device);
}
int miPickTestMarkers(ddRenderer *, miDDContext *context, miVertexListSet *device) {
  return HitWhenAnyList(context, device);
}
int miPickTestTriangles(ddRenderer *, miDDContext *context, miVertexListSet *device, miFacetList *) {
  return HitWhenAnyList(context, device);
}

int miPickTestFillAreas(ddRenderer *, miDDContext *context, miVertexListSet *device, miFacetList *, uint16_t,
                        uint8_t) {
  if (miPickInsideTest(device)) context->pickHit = 1;
  return ErrorSuccess;
}

// Counts the boundary edges crossing the rays from the centre to the right
// (vertical edges) and upward (horizontal edges), boundary by boundary.
bool miPickInsideTest(const miVertexListSet *device) {
  const uint32_t stride = miVertexLayout::Of(device->vertexType).size;
  auto point = [stride](const miVertexList &list, uint32_t k) {
    return *reinterpret_cast<const WirePoint *>(list.points + uint64_t(k) * stride);
  };
  for (uint32_t i = 0; i < device->numLists; i++)
    for (uint32_t k = 0; k < device->lists[i].numPoints; k++)
      if (point(device->lists[i], k).x == 0 && point(device->lists[i], k).y == 0) return true;
  uint32_t vertical = 0, horizontal = 0;
  for (uint32_t i = 0; i < device->numLists; i++) {
    const miVertexList &boundary = device->lists[i];
    for (uint32_t k = 0; k + 1 < boundary.numPoints; k++) {
      WirePoint a = point(boundary, k), b = point(boundary, k + 1);
      if (std::fabs(float(a.x - b.x)) < 1e-30f && a.x > 0) vertical++;
      if (std::fabs(float(a.y - b.y)) < 1e-30f && a.y > 0) horizontal++;
    }
    if (vertical % 2 || (vertical == 0 && horizontal % 2)) return true;
  }
  return false;
}
