// The level-1 table: the drawing procedures a rendering context starts
// with, and the pick tests picking puts in their slots, which draw nothing
// and only record whether anything survived clipping to the pick aperture.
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

// A fill area is picked, like the triangles of a surface, when anything of
// it is left inside the aperture.
int miPickTestFillAreas(ddRenderer *, miDDContext *context, miVertexListSet *device, miFacetList *, uint16_t,
                        uint8_t) {
  return HitWhenAnyList(context, device);
}
