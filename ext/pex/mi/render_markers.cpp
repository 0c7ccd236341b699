// Markers (Marker, Marker2D): the positions are clipped as points (a marker
// whose position is inside is drawn whole), converted to device points and
// drawn by the level-1 markers slot.
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/render_pipeline.h"
#include "x_protocol.h"

int miRenderMarkers(ddRenderer *renderer, ddElement *element) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *node = context->stateTop;
  miVertexListSet *points = miFormOf<miVertexListSet>(element);
  if (node->attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    if (int error = miTransformVertices(context, points, &points, PEXIdentityMatrix, PEXIdentityMatrix,
                                        DD_HOMOGENOUS_POINT))
      return error;
    if (int error = miClipPointLists(context, points, &points, miClipMode::Model)) return error;
  }
  if (int error = miTransformVertices(context, points, &points, node->mcToCc, nullptr, DD_HOMOGENOUS_POINT))
    return error;
  if (int error = miClipPointLists(context, points, &points, miClipMode::View)) return error;
  if (points->numLists == 0) return ErrorSuccess;
  if (int error = miTransformVertices(context, points, &points, node->ccToDc, nullptr, DD_2D_SHORT)) return error;
  return context->level1.markers(renderer, context, points);
}
