// Polylines (Polyline, Polyline2D, PolylineSet): vertex colours into the
// rendering colour model, model clipping, the view clip in homogeneous
// coordinates, depth cueing, device conversion, and the level-1 polylines
// slot.
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/depth_cue.h"
#include "ext/pex/mi/render_pipeline.h"
#include "x_protocol.h"

namespace {

// Replaces just the coordinate bits, so the colour, normal and edge bits carry over into the type
// asked of the next transformation.
uint16_t WithCoordinates(uint16_t type, uint16_t coordinates) {
  return uint16_t((type & ~DD_VERT_COORDINATES) | coordinates);
}

bool Empty(const miVertexListSet *set) { return set->numLists == 0; }

}  // namespace

int miRenderPolylines(ddRenderer *renderer, ddElement *element) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *node = context->stateTop;
  const ddPipelineAttributes *attrs = node->attrs;
  // Every polyline form begins with its vertex-list set.
  miVertexListSet *lists = miFormOf<miVertexListSet>(element);
  if ((lists->vertexType >> DD_VERT_COLOUR_SHIFT) & 7)
    if (int error = miConvertVertexColours(renderer, lists, attrs->rdrColourModel, &lists)) return error;
  // Zero is the value that turns model clipping on.
  if (attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    uint16_t type = WithCoordinates(lists->vertexType, DD_HOMOGENOUS_POINT);
    // The identity matrix moves nothing; this pass only widens the points to 4D, the one form the
    // clipper takes. Passing a normal matrix keeps any normals, which null would drop.
    if (int error = miTransformVertices(context, lists, &lists, PEXIdentityMatrix, PEXIdentityMatrix, type))
      return error;
    if (int error = miClipPolylines(context, lists, &lists, miClipMode::Model)) return error;
    if (Empty(lists)) return ErrorSuccess;
  }
  uint16_t type = WithCoordinates(lists->vertexType, DD_HOMOGENOUS_POINT);
  if (int error = miTransformVertices(context, lists, &lists, node->mcToCc, nullptr, type)) return error;
  // Clipping comes before device conversion, which divides by w and leaves out vertices whose w is
  // not positive.
  if (int error = miClipPolylines(context, lists, &lists, miClipMode::View)) return error;
  if (Empty(lists)) return ErrorSuccess;
  // Depth cueing has to run here, because the 2D device points made next no longer carry a depth.
  if (attrs->depthCueIndex != 0)
    if (int error = miDepthCuePolylines(renderer, lists, &lists)) return error;
  // Built from the current lists, as the stages above may have changed which parts a vertex has.
  type = WithCoordinates(lists->vertexType, DD_2D_SHORT);
  if (int error = miTransformVertices(context, lists, &lists, node->ccToDc, nullptr, type)) return error;
  return context->level1.polylines(renderer, context, lists);
}
