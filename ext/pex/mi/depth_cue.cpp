// Depth cueing: vertex colours faded towards the depth-cue colour by their
// clip-space z between the entry's front and back planes, for polylines,
// fill areas and triangle strips; a vertex without a colour starts from the
// colour its primitive would be drawn in.
#include <cmath>
#include <cstring>

#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/depth_cue.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// Blends vertex colours with the depth-cue colour by a weight taken from clip-space z. The three
// primitive entry points share Cue and differ in the function that supplies a colour to vertices
// without one. Cue first refreshes the cue values held in the context, then writes copies with RGB
// float colour to a scratch list. The incoming lists must already be in clip coordinates, and
// their colours already three floats.
constexpr uint16_t DepthCueTable = 11;
constexpr uint16_t RgbFloatColour = DD_FACET_RGBFLOAT << DD_VERT_COLOUR_SHIFT;

// The scaling at clip-space z; equal planes take the front scaling.
float Scaling(const miDDContext *context, float z) {
  const float front = context->depthCueFrontPlane, back = context->depthCueBackPlane;
  const float sF = context->depthCueFrontScaling, sB = context->depthCueBackScaling;
  if (z > front) return sF;
  if (z < back) return sB;
  float span = front - back;
  if (span == 0) return sF;
  // Linear between the planes: with front 1, back 0 and scalings 1 and 0.2, a z of 0.5 gives 0.5 *
  // 0.8 + 0.2 = 0.6.
  float s = (z - back) * ((sF - sB) / span) + sB;
  // A NaN z fails both plane tests and ends up here, taking the front scaling.
  return std::isfinite(s) ? s : sF;
}

// The colour a vertex without a colour of its own starts from.
using DefaultColour = const float *(*)(const miDDContext *, const miFacetList *, uint64_t firstTriangle, uint32_t vertex);

int Cue(ddRenderer *renderer, miVertexListSet *in, const miFacetList *facets, miVertexListSet **out,
        DefaultColour fallback) {
  miDDContext *context = renderer->ddContext;
  *out = in;
  if (in->numLists == 0) return ErrorSuccess;
  if (int error = miApplyDepthCue(renderer, context)) return error;
  if (context->depthCueMode == 0) return ErrorSuccess;
  // Just the colour field of the type is replaced, so the point, normal and edge parts keep their
  // form.
  const uint16_t type = uint16_t((in->vertexType & ~(7 << DD_VERT_COLOUR_SHIFT)) | RgbFloatColour);
  const miVertexLayout from = miVertexLayout::Of(in->vertexType), to = miVertexLayout::Of(type);
  const bool hasColour = (in->vertexType >> DD_VERT_COLOUR_SHIFT) & 7;
  const float *cue = context->depthCueColour.value.components;
  miVertexListSet *set = miNextScratchList(context);
  if (int error = miReserveLists(set, in->numLists)) return error;
  uint64_t firstTriangle = 0;  // of the list, counted across the lists
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &list = in->lists[i];
    miVertexList &result = set->lists[i];
    if (int error = miReservePoints(&result, CheckedSize(list.numPoints) * to.size)) return error;
    result.numPoints = list.numPoints;
    for (uint32_t k = 0; k < list.numPoints; k++) {
      const uint8_t *v = list.points + uint64_t(k) * from.size;
      uint8_t *w = result.points + uint64_t(k) * to.size;
      std::memcpy(w, v, from.colour);
      // Everything behind the colour moves as one piece. Its offset differs between source and
      // result when the source has no colour, since the result always makes room for 12 bytes.
      std::memcpy(w + to.normal, v + from.normal, from.size - from.normal);
      float colour[3], z;
      std::memcpy(colour, hasColour ? reinterpret_cast<const float *>(v + from.colour) : fallback(context, facets, firstTriangle, k),
                  12);
      // z is the third float of the vertex, so the points need at least three coordinates.
      std::memcpy(&z, v + 8, 4);
      float s = Scaling(context, z);
      for (int c = 0; c < 3; c++) {
        // Weight 1 keeps the vertex colour and 0 gives the cue colour: 0.5 with a cue of 1 at
        // weight 0.6 becomes 0.3 + 0.4 = 0.7.
        colour[c] = s * colour[c] + (1 - s) * cue[c];
        if (!std::isfinite(colour[c])) colour[c] = 0;
      }
      std::memcpy(w + to.colour, colour, 12);
    }
    // A strip of n vertices holds n - 2 triangles, so after strips of 5 and 4 vertices the count
    // is 3 + 2 = 5. The test keeps shorter lists from wrapping the unsigned subtraction.
    if (list.numPoints > 2) firstTriangle += list.numPoints - 2;
  }
  set->vertexType = type;
  set->flags = in->flags;
  set->numLists = in->numLists;
  *out = set;
  return ErrorSuccess;
}

const float *LineColour(const miDDContext *context, const miFacetList *, uint64_t, uint32_t) {
  return context->renderAttrs->lineColour.value.components;
}

const float *AreaColour(const miDDContext *context, const miFacetList *facets, uint64_t, uint32_t) {
  // All vertices share the first facet's colour, which lies at the start of the facet record.
  if (miFacetsHaveColour(facets) && facets->numFacets) return reinterpret_cast<const float *>(facets->facets);
  return context->renderAttrs->surfaceColour.value.components;
}

// A strip vertex takes the facet of the triangle it completes (the first
// two take the strip's first triangle's), counting across the strips.
const float *StripColour(const miDDContext *context, const miFacetList *facets, uint64_t firstTriangle,
                         uint32_t vertex) {
  if (!miFacetsHaveColour(facets) || facets->numFacets == 0)
    return context->renderAttrs->surfaceColour.value.components;
  // With 3 triangles in earlier strips, vertex 4 completes triangle 3 + 2 = 5. An index past the
  // end takes the last facet, which keeps the read inside the list.
  uint64_t t = firstTriangle + (vertex >= 2 ? vertex - 2 : 0);
  if (t >= facets->numFacets) t = facets->numFacets - 1;
  return reinterpret_cast<const float *>(facets->facets + uint64_t(t) * miFacetTypeBytes(facets->facetType));
}

}  // namespace

int miApplyDepthCue(ddRenderer *renderer, miDDContext *context) {
  if (!(context->flags & miDepthCueStale)) return ErrorSuccess;
  void *entry = nullptr;
  uint16_t status;
  const miDDStateNode *node = context->stateTop;
  // A failed fetch returns with the stale bit still set, so the next call tries again.
  if (int error = ddLutEntryForRender(DepthCueTable, renderer->lut[DepthCueTable], node->attrs->depthCueIndex, &status,
                                      &entry))
    return error;
  const auto &cue = *static_cast<const miDepthCueEntry *>(entry);
  // Row 2 of the matrix gives clip z as zs * z + zo: with zs 2 and zo -1, a plane at 0.75 lands at
  // 0.5. The planes depend on this transform as well as on the entry, so a change of either must
  // set the stale bit.
  const float zs = node->npcToCc[2][2], zo = node->npcToCc[2][3];
  context->depthCueFrontPlane = zs * cue.frontPlane + zo;
  context->depthCueBackPlane = zs * cue.backPlane + zo;
  context->depthCueMode = cue.depthCueMode;
  context->depthCueFrontScaling = cue.frontScaling;
  context->depthCueBackScaling = cue.backScaling;
  context->flags &= ~miDepthCueStale;
  return miConvertColour(renderer, cue.depthCueColour, node->attrs->rdrColourModel, &context->depthCueColour);
}

int miDepthCuePolylines(ddRenderer *renderer, miVertexListSet *in, miVertexListSet **out) {
  // LineColour ignores its facet argument, so null will do here.
  return Cue(renderer, in, nullptr, out, LineColour);
}

int miDepthCueFillAreas(ddRenderer *renderer, miVertexListSet *in, const miFacetList *facets, miVertexListSet **out) {
  return Cue(renderer, in, facets, out, AreaColour);
}

int miDepthCueTriangleStrips(ddRenderer *renderer, miVertexListSet *in, const miFacetList *facets,
                             miVertexListSet **out) {
  return Cue(renderer, in, facets, out, StripColour);
}
