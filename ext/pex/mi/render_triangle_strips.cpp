// Triangle strips: colours into the rendering colour model, model
// clipping, lighting in world coordinates (or none), the view clip, face
// culling, device conversion and the level-1 triangles slot.
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/depth_cue.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

constexpr int16_t NoShading = 1;

// Replaces the coordinate bits only; the colour and normal bits stay, so later stages still find
// what each vertex carries.
uint16_t WithCoordinates(uint16_t type, uint16_t coordinates) {
  return uint16_t((type & ~DD_VERT_COORDINATES) | coordinates);
}

bool Empty(const miVertexListSet *set) { return set->numLists == 0; }

bool HoldsTriangle(const miVertexListSet *set) {
  for (uint32_t i = 0; i < set->numLists; i++)
    if (set->lists[i].numPoints > 2) return true;
  return false;
}

// The vertex type is read before the call that redirects *lists. Vertices without normals get a
// null normal matrix, so no inverse is asked for on their behalf.
int Transform(miDDContext *context, miVertexListSet **lists, const ddMatrix matrix, uint32_t staleBit) {
  const float(*normals)[4] = ((*lists)->vertexType & DD_VERT_NORMAL) ? miNormalMatrix(context, staleBit) : nullptr;
  return miTransformVertices(context, *lists, lists, matrix, normals,
                             WithCoordinates((*lists)->vertexType, DD_HOMOGENOUS_POINT));
}

// Facets without normals, or an empty facet list, keep their pointer and need no inverse matrix.
int FacetNormals(miDDContext *context, miFacetList **facets, uint32_t staleBit) {
  if (!miFacetsHaveNormal(*facets) || (*facets)->numFacets == 0) return ErrorSuccess;
  return miComputeFacetNormals(context, *facets, facets, miNormalMatrix(context, staleBit));
}

int ToClipCoordinates(ddRenderer *renderer, miDDContext *context, miVertexListSet **lists, miFacetList **facets) {
  const miDDStateNode *node = context->stateTop;
  if (node->attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    if (int error = miTransformVertices(context, *lists, lists, PEXIdentityMatrix, PEXIdentityMatrix,
                                        WithCoordinates((*lists)->vertexType, DD_HOMOGENOUS_POINT)))
      return error;
    if (int error = miClipTriangleStrips(context, *lists, *facets, lists, facets, miClipMode::Model)) return error;
    // Reported as success; miRenderTriangleStrip tests for the empty set after the call.
    if (Empty(*lists)) return ErrorSuccess;
  }
  if (context->renderAttrs->reflModel == NoShading) {
    if (int error = Transform(context, lists, node->mcToCc, miInvMcToCcStale)) return error;
    return FacetNormals(context, facets, miInvMcToCcStale);
  }
  if (int error = Transform(context, lists, node->mcToWc, miInvMcToWcStale)) return error;
  if (int error = FacetNormals(context, facets, miInvMcToWcStale)) return error;
  // Lighting sits between two transforms because it takes vertices and facet normals in world
  // coordinates; the clip stages that follow need clip coordinates.
  if (int error = miLightTriangleStrips(renderer, context, *lists, *facets, lists, facets)) return error;
  if (int error = Transform(context, lists, node->wcToCc, miInvWcToCcStale)) return error;
  return FacetNormals(context, facets, miInvWcToCcStale);
}

}  // namespace

int miRenderTriangleStrip(ddRenderer *renderer, ddElement *element) {
  miDDContext *context = renderer->ddContext;
  const ddPipelineAttributes *attrs = context->stateTop->attrs;
  auto *form = miFormOf<miTriangleStripForm>(element);
  miVertexListSet *lists = &form->points;
  miFacetList *facets = form->facets;
  // Tested before any stage, so an element whose lists all have 2 points or fewer costs no
  // conversion or matrix work.
  if (!HoldsTriangle(lists)) return ErrorSuccess;
  // A zero colour field means the vertices carry no colour. Converting first lets lighting and the
  // later stages work on colours in the one rendering model.
  if ((lists->vertexType >> DD_VERT_COLOUR_SHIFT) & 7)
    if (int error = miConvertVertexColours(renderer, lists, attrs->rdrColourModel, &lists)) return error;
  if (miFacetsHaveColour(facets))
    if (int error = miConvertFacetColours(renderer, facets, attrs->rdrColourModel, &facets)) return error;
  if (int error = ToClipCoordinates(renderer, context, &lists, &facets)) return error;
  if (Empty(lists)) return ErrorSuccess;
  if (int error = miClipTriangleStrips(context, lists, facets, &lists, &facets, miClipMode::View)) return error;
  if (Empty(lists)) return ErrorSuccess;
  // Zero means no culling. It comes after the view clip, so only strips that are still in view are
  // examined, and it may leave nothing to draw.
  if (attrs->cullMode != 0) {
    if (int error = miCullTriangleStrips(context, lists, facets, &lists, &facets)) return error;
    if (Empty(lists)) return ErrorSuccess;
  }
  // Has to precede the device conversion, which drops the depth of the points.
  if (attrs->depthCueIndex != 0)
    if (int error = miDepthCueTriangleStrips(renderer, lists, facets, &lists)) return error;
  if (int error = miTransformVertices(context, lists, &lists, context->stateTop->ccToDc, nullptr,
                                      WithCoordinates(lists->vertexType, DD_2D_SHORT)))
    return error;
  return context->level1.triangles(renderer, context, lists, facets);
}
