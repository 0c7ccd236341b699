// Fill areas and fill-area sets: colours into the rendering colour model,
// model clipping, lighting in world coordinates (or none), the view clip,
// face culling, device conversion and the level-1 fill-area slot.
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/depth_cue.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// The reflection model value that skips lighting and selects the single transformation from model
// to clip coordinates.
constexpr int16_t NoShading = 1;

// Swaps only the coordinate bits, so the flags for normals and colours survive each change of
// coordinate type.
uint16_t WithCoordinates(uint16_t type, uint16_t coordinates) {
  return uint16_t((type & ~DD_VERT_COORDINATES) | coordinates);
}

bool Empty(const miVertexListSet *set) { return set->numLists == 0; }

// The normal matrix a transform needs: only when the vertices carry normals.
const float (*VertexNormals(miDDContext *context, const miVertexListSet *set, uint32_t staleBit))[4] {
  // The stale bit has to belong to the matrix the points go through, as mcToCc is paired with
  // miInvMcToCcStale; otherwise normals and points end up in different spaces.
  return (set->vertexType & DD_VERT_NORMAL) ? miNormalMatrix(context, staleBit) : nullptr;
}

int FacetNormals(miDDContext *context, miFacetList **facets, uint32_t staleBit) {
  if (!miFacetsHaveNormal(*facets) || (*facets)->numFacets == 0) return ErrorSuccess;
  return miComputeFacetNormals(context, *facets, facets, miNormalMatrix(context, staleBit));
}

int Transform(miDDContext *context, miVertexListSet **lists, const ddMatrix matrix, uint32_t staleBit,
              uint16_t coordinates) {
  // The result replaces *lists, so the next stage reads this one's output.
  return miTransformVertices(context, *lists, lists, matrix, VertexNormals(context, *lists, staleBit),
                             WithCoordinates((*lists)->vertexType, coordinates));
}

// Model clipping, then the transformation to clip coordinates with the
// lighting between world and clip coordinates.
int ToClipCoordinates(ddRenderer *renderer, miDDContext *context, miVertexListSet **lists, miFacetList **facets) {
  const miDDStateNode *node = context->stateTop;
  // Zero is the value that turns model clipping on.
  if (node->attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    // The identity matrices leave positions and normals as they are; this pass is there to give
    // the clipper homogeneous points.
    if (int error = miTransformVertices(context, *lists, lists, PEXIdentityMatrix, PEXIdentityMatrix,
                                        WithCoordinates((*lists)->vertexType, DD_HOMOGENOUS_POINT)))
      return error;
    if (int error = miClipFillAreas(context, *lists, *facets, lists, facets, miClipMode::Model)) return error;
    // An empty result also returns ErrorSuccess, so the caller must test the lists itself before
    // going on.
    if (Empty(*lists)) return ErrorSuccess;
  }
  if (context->renderAttrs->reflModel == NoShading) {
    if (int error = Transform(context, lists, node->mcToCc, miInvMcToCcStale, DD_HOMOGENOUS_POINT)) return error;
    return FacetNormals(context, facets, miInvMcToCcStale);
  }
  // Lighting works on world coordinates, so the lit path takes two transformations, and facet
  // normals are brought along after each.
  if (int error = Transform(context, lists, node->mcToWc, miInvMcToWcStale, DD_HOMOGENOUS_POINT)) return error;
  if (int error = FacetNormals(context, facets, miInvMcToWcStale)) return error;
  if (int error = miLightFillAreas(renderer, context, *lists, *facets, lists, facets)) return error;
  if (int error = Transform(context, lists, node->wcToCc, miInvWcToCcStale, DD_HOMOGENOUS_POINT)) return error;
  // Both branches end with points and facet normals in clip coordinates, so later stages need not
  // know which one ran.
  return FacetNormals(context, facets, miInvWcToCcStale);
}

}  // namespace

// The local list and facet pointers start at the element's own data and are redirected to each
// stage's output. The first error ends the drawing, and so does a stage that leaves no lists, with
// success.
int miRenderFillAreas(ddRenderer *renderer, ddElement *element) {
  miDDContext *context = renderer->ddContext;
  const ddPipelineAttributes *attrs = context->stateTop->attrs;
  auto *form = miFormOf<miFillAreaForm>(element);
  miVertexListSet *lists = &form->points;
  miFacetList *facets = form->facets;
  // These three bits are zero when the vertices carry no colour. Conversion comes before lighting,
  // which then meets colours already in the rendering model.
  if ((lists->vertexType >> DD_VERT_COLOUR_SHIFT) & 7)
    if (int error = miConvertVertexColours(renderer, lists, attrs->rdrColourModel, &lists)) return error;
  if (miFacetsHaveColour(facets))
    if (int error = miConvertFacetColours(renderer, facets, attrs->rdrColourModel, &facets)) return error;
  if (int error = ToClipCoordinates(renderer, context, &lists, &facets)) return error;
  if (Empty(lists)) return ErrorSuccess;
  if (int error = miClipFillAreas(context, lists, facets, &lists, &facets, miClipMode::View)) return error;
  if (Empty(lists)) return ErrorSuccess;
  if (attrs->cullMode != 0) {
    if (int error = miCullFillAreas(context, lists, facets, &lists, &facets)) return error;
    if (Empty(lists)) return ErrorSuccess;
  }
  // Depth cueing has to precede the device conversion, whose 2D short points no longer hold a
  // depth.
  if (attrs->depthCueIndex != 0)
    if (int error = miDepthCueFillAreas(renderer, lists, facets, &lists)) return error;
  if (int error = miTransformVertices(context, lists, &lists, context->stateTop->ccToDc, nullptr,
                                      WithCoordinates(lists->vertexType, DD_2D_SHORT)))
    return error;
  return context->level1.fillAreas(renderer, context, lists, facets, form->shape, form->ignoreEdges);
}
