// Fill areas, fill-area sets and triangle strips take one stage sequence to
// level 1: colours into the rendering colour model, model clipping, lighting
// in world coordinates (or none), the view clip, face culling, depth cueing
// and device conversion, each stage by the primitive's own clipper, lighting,
// culling and depth cue; then the level-1 fill-area or triangles slot.
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/depth_cue.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// The reflection model value that skips lighting; ToClipCoordinates then goes from modelling to
// clip coordinates in one step.
constexpr int16_t NoShading = 1;

// The stages that differ between areas and strips.
struct SurfaceStages {
  // Callers pass the same pointer variables as input and output: the inputs are read by value
  // before the call, so a stage can redirect *out and *outFacets to its own result.
  int (*clip)(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
              miFacetList **outFacets, miClipMode mode);
  int (*light)(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
               miVertexListSet **out, miFacetList **outFacets);
  int (*cull)(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
              miFacetList **outFacets);
  // The facets are const and have no output here, so this stage hands back vertices only, and
  // level 1 gets the facet list as culling left it.
  int (*depthCue)(ddRenderer *renderer, miVertexListSet *in, const miFacetList *facets, miVertexListSet **out);
};

constexpr SurfaceStages FillAreaStages = {
    .clip = miClipFillAreas,
    .light = miLightFillAreas,
    .cull = miCullFillAreas,
    .depthCue = miDepthCueFillAreas,
};
constexpr SurfaceStages TriangleStripStages = {
    .clip = miClipTriangleStrips,
    .light = miLightTriangleStrips,
    .cull = miCullTriangleStrips,
    .depthCue = miDepthCueTriangleStrips,
};

uint16_t WithCoordinates(uint16_t type, uint16_t coordinates) {
  return uint16_t((type & ~DD_VERT_COORDINATES) | coordinates);
}

bool Empty(const miVertexListSet *set) { return set->numLists == 0; }

// To homogeneous coordinates by `matrix`, normals (when the vertices carry
// them) by the inverse transpose its stale bit names.
int Transform(miDDContext *context, miVertexListSet **lists, const ddMatrix matrix, uint32_t staleBit) {
  const float(*normals)[4] = ((*lists)->vertexType & DD_VERT_NORMAL) ? miNormalMatrix(context, staleBit) : nullptr;
  return miTransformVertices(context, *lists, lists, matrix, normals,
                             WithCoordinates((*lists)->vertexType, DD_HOMOGENOUS_POINT));
}

int FacetNormals(miDDContext *context, miFacetList **facets, uint32_t staleBit) {
  if (!miFacetsHaveNormal(*facets) || (*facets)->numFacets == 0) return ErrorSuccess;
  return miComputeFacetNormals(context, *facets, facets, miNormalMatrix(context, staleBit));
}

// Model clipping, then the transformation to clip coordinates with the
// lighting between world and clip coordinates.
int ToClipCoordinates(ddRenderer *renderer, miDDContext *context, const SurfaceStages &stages, miVertexListSet **lists,
                      miFacetList **facets) {
  const miDDStateNode *node = context->stateTop;
  // Zero is the value that turns model clipping on. The planes are refreshed first because a
  // change of the modelling transform or of the clip volume only marks them stale.
  if (node->attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    // The identity leaves positions and normals as they are; this pass gives the points
    // homogeneous form before they are clipped, still in modelling coordinates.
    if (int error = miTransformVertices(context, *lists, lists, PEXIdentityMatrix, PEXIdentityMatrix,
                                        WithCoordinates((*lists)->vertexType, DD_HOMOGENOUS_POINT)))
      return error;
    if (int error = stages.clip(context, *lists, *facets, lists, facets, miClipMode::Model)) return error;
    if (Empty(*lists)) return ErrorSuccess;
  }
  // Without lighting no stage needs world coordinates, so the composite mcToCc does the work of
  // mcToWc followed by wcToCc. Facet normals use the stale bit of the same matrix as the vertices.
  if (context->renderAttrs->reflModel == NoShading) {
    if (int error = Transform(context, lists, node->mcToCc, miInvMcToCcStale)) return error;
    return FacetNormals(context, facets, miInvMcToCcStale);
  }
  if (int error = Transform(context, lists, node->mcToWc, miInvMcToWcStale)) return error;
  // Facet normals have to reach world coordinates before the lighting stage, which takes them
  // together with the world-coordinate vertices.
  if (int error = FacetNormals(context, facets, miInvMcToWcStale)) return error;
  if (int error = stages.light(renderer, context, *lists, *facets, lists, facets)) return error;
  // The lit vertices are already in world coordinates, so only wcToCc is left to apply. The facet
  // normals follow, so that culling gets facets and vertices in one space.
  if (int error = Transform(context, lists, node->wcToCc, miInvWcToCcStale)) return error;
  return FacetNormals(context, facets, miInvWcToCcStale);
}

// The whole sequence to device coordinates; `*lists` is left empty when
// nothing remains to draw.
int ToDevice(ddRenderer *renderer, const SurfaceStages &stages, miVertexListSet **lists, miFacetList **facets) {
  miDDContext *context = renderer->ddContext;
  const ddPipelineAttributes *attrs = context->stateTop->attrs;
  if (((*lists)->vertexType >> DD_VERT_COLOUR_SHIFT) & 7)
    if (int error = miConvertVertexColours(renderer, *lists, attrs->rdrColourModel, lists)) return error;
  if (miFacetsHaveColour(*facets))
    if (int error = miConvertFacetColours(renderer, *facets, attrs->rdrColourModel, facets)) return error;
  if (int error = ToClipCoordinates(renderer, context, stages, lists, facets)) return error;
  // Model clipping may have removed everything; ToClipCoordinates reports that as success with an
  // empty set, so it has to be tested here.
  if (Empty(*lists)) return ErrorSuccess;
  if (int error = stages.clip(context, *lists, *facets, lists, facets, miClipMode::View)) return error;
  if (Empty(*lists)) return ErrorSuccess;
  if (attrs->cullMode != 0) {
    if (int error = stages.cull(context, *lists, *facets, lists, facets)) return error;
    if (Empty(*lists)) return ErrorSuccess;
  }
  // Depth cueing comes before device conversion, while the points still have their depth:
  // DD_2D_SHORT keeps x and y only.
  if (attrs->depthCueIndex != 0)
    if (int error = stages.depthCue(renderer, *lists, *facets, lists)) return error;
  return miTransformVertices(context, *lists, lists, context->stateTop->ccToDc, nullptr,
                             WithCoordinates((*lists)->vertexType, DD_2D_SHORT));
}

// A strip of n points has n - 2 triangles, so 3 points give one and 2 give none. One long enough
// list makes the answer true; shorter lists beside it stay in the set.
bool HoldsTriangle(const miVertexListSet *set) {
  for (uint32_t i = 0; i < set->numLists; i++)
    if (set->lists[i].numPoints > 2) return true;
  return false;
}

}  // namespace

int miRenderFillAreas(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miFillAreaForm>(element);
  miVertexListSet *lists = &form->points;
  miFacetList *facets = form->facets;
  if (int error = ToDevice(renderer, FillAreaStages, &lists, &facets)) return error;
  if (Empty(lists)) return ErrorSuccess;
  miDDContext *context = renderer->ddContext;
  // The shape and ignoreEdges take no part in the stages and go straight from the form to level 1.
  return context->level1.fillAreas(renderer, context, lists, facets, form->shape, form->ignoreEdges);
}

int miRenderTriangleStrip(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miTriangleStripForm>(element);
  miVertexListSet *lists = &form->points;
  miFacetList *facets = form->facets;
  if (!HoldsTriangle(lists)) return ErrorSuccess;
  if (int error = ToDevice(renderer, TriangleStripStages, &lists, &facets)) return error;
  if (Empty(lists)) return ErrorSuccess;
  miDDContext *context = renderer->ddContext;
  return context->level1.triangles(renderer, context, lists, facets);
}
