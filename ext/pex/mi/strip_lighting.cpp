// Lighting of triangle strips in world coordinates: one lit colour per
// triangle (flat), or one per vertex; strips without vertex normals are
// split into separate triangles first, so that each vertex is lit with
// the normal of its own triangle.
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/lighting.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// Chooses by the surface interpolation method between LightFlat, which replaces the facets with
// lit colours, and LightVertices, which writes a new vertex set with lit colours. Both first
// complete their input, so that miApplyLighting gets a point, a colour and a normal on each call.
// Facets are matched to triangles by a number that runs through all strips, and the helpers have
// to keep that order. Results go to scratch lists, and the outputs are set only after the work has
// succeeded.
constexpr int16_t EmptyInterior = 5;
constexpr uint16_t LitType = DD_HOMOGENOUS_POINT | (DD_FACET_RGBFLOAT << DD_VERT_COLOUR_SHIFT);  // 134
constexpr uint16_t ShadedType = LitType | DD_VERT_NORMAL;                                      // 142

bool HasColours(uint16_t type) { return (type >> DD_VERT_COLOUR_SHIFT) & 7; }
bool HasNormals(uint16_t type) { return type & DD_VERT_NORMAL; }
bool HasEdges(uint16_t type) { return type & DD_VERT_EDGE; }

// Triangle j of every strip as a strip of its own, each facing the side
// of its strip's first triangle.
int SplitStrips(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                miFacetList **outFacets) {
  // Makes sure there are facet normals before the split. Output list t then holds the triangle of
  // facet t, which is how StripVertexColours later finds each triangle's own normal.
  if (int error = miStripFacetNormals(context, in, facets, &facets)) return error;
  const uint32_t size = miVertexTypeBytes(in->vertexType);
  uint64_t triangles = 0;
  for (uint32_t i = 0; i < in->numLists; i++)
    if (in->lists[i].numPoints > 2) triangles += in->lists[i].numPoints - 2;
  // List counts are 32 bits wide, so a larger total is refused before the cast below.
  if (!CheckedSize(triangles).fits(UINT32_MAX)) return ErrorBadAlloc;
  miVertexListSet *set = miNextScratchList(context);
  if (int error = miReserveLists(set, uint32_t(triangles))) return error;
  uint32_t t = 0;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &strip = in->lists[i];
    for (uint32_t j = 2; j < strip.numPoints; j++, t++) {
      miVertexList &to = set->lists[t];
      if (int error = miReservePoints(&to, CheckedSize(3) * size)) return error;
      to.numPoints = 3;
      for (uint32_t v = 0; v < 3; v++) {
        // A lone triangle is always the first of its strip, so the reversal that odd triangles
        // need is put into the vertex order. Points 0 to 3 give the lists 0, 1, 2 (j = 2) and 3,
        // 2, 1 (j = 3), which face the same side.
        uint32_t from = (j & 1) ? j - v : j - 2 + v;
        std::memcpy(to.points + uint64_t(v) * size, strip.points + uint64_t(from) * size, size);
      }
    }
  }
  set->vertexType = in->vertexType;
  set->flags = in->flags;
  set->numLists = t;
  *out = set;
  *outFacets = facets;
  return ErrorSuccess;
}

// Every vertex with a colour and a normal: its own, else its strip's
// first facet's, else the surface colour.
int StripVertexColours(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out) {
  *out = in;
  // The input set itself is returned here, with its own type, so the caller has to take its layout
  // from the returned set and not assume ShadedType.
  if (HasColours(in->vertexType) && HasNormals(in->vertexType)) return ErrorSuccess;
  if (!HasNormals(in->vertexType) && !miFacetsHaveNormal(facets))
    if (int error = miStripFacetNormals(context, in, facets, &facets)) return error;
  const bool edges = context->renderAttrs->edgeFlag && HasEdges(in->vertexType);
  const uint16_t type = uint16_t(ShadedType | (edges ? DD_VERT_EDGE : 0));
  const miVertexLayout from = miVertexLayout::Of(in->vertexType), to = miVertexLayout::Of(type);
  const uint32_t facetSize = facets ? miFacetTypeBytes(facets->facetType) : 0;
  const float *surface = context->renderAttrs->surfaceColour.value.components;
  miVertexListSet *set = miNextScratchList(context);
  if (int error = miReserveLists(set, in->numLists)) return error;
  // The number of the current strip's first facet. Strips of 5 and 4 points move it from 0 to 3
  // and then to 5.
  uint64_t first = 0;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &strip = in->lists[i];
    miVertexList &list = set->lists[i];
    if (int error = miReservePoints(&list, CheckedSize(strip.numPoints) * to.size)) return error;
    list.numPoints = strip.numPoints;
    // Null once the facets run out; the colour then falls back to the surface colour and a missing
    // normal to zero.
    const uint8_t *facet = facets && first < facets->numFacets ? facets->facets + first * facetSize : nullptr;
    for (uint32_t k = 0; k < strip.numPoints; k++) {
      const uint8_t *v = strip.points + uint64_t(k) * from.size;
      uint8_t *w = list.points + uint64_t(k) * to.size;
      // Copies x, y, z and w, so the input has to have 4D points.
      std::memcpy(w, v, 16);
      const void *colour = HasColours(in->vertexType)                ? v + from.colour
                           : facet && miFacetsHaveColour(facets)      ? facet
                                                                      : static_cast<const void *>(surface);
      std::memcpy(w + to.colour, colour, 12);
      if (HasNormals(in->vertexType))
        std::memcpy(w + to.normal, v + from.normal, 12);
      else if (facet)
        std::memcpy(w + to.normal, facet + miFacetColourBytes(facets->facetType), 12);
      else
        std::memset(w + to.normal, 0, 12);
      if (edges) std::memcpy(w + to.edge, v + from.edge, 4);
    }
    // Strips of two points or fewer own no facets and must not move the number on.
    if (strip.numPoints > 2) first += strip.numPoints - 2;
  }
  set->vertexType = type;
  set->flags = in->flags;
  set->numLists = in->numLists;
  *out = set;
  return ErrorSuccess;
}

int LightFlat(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
              miVertexListSet **out, miFacetList **outFacets) {
  // Has to come before the filter below: miStripFacets may average the vertex colours, which the
  // filter removes. Afterwards each triangle has a colour and a normal, and a set without
  // triangles has returned an error.
  if (int error = miStripFacets(context, in, facets, &facets)) return error;
  miFacetList *given = facets;
  if (HasColours(in->vertexType) || HasNormals(in->vertexType))
    if (int error = miFilterVertexAttributes(context, in, &in, miKeepCoordinates | miKeepEdge)) return error;
  const uint32_t size = miFacetTypeBytes(given->facetType), colourBytes = miFacetColourBytes(given->facetType);
  const uint32_t vertexSize = miVertexTypeBytes(in->vertexType);
  miFacetList *lit = miNextScratchFacets(context);
  // A lit facet is three colour floats, 12 bytes, with no normal, hence the fixed stride of 12 in
  // the loop.
  if (int error = miReserveFacets(lit, CheckedSize(given->numFacets) * 12)) return error;
  lit->facetType = DD_FACET_RGBFLOAT;
  lit->numFacets = given->numFacets;
  uint64_t t = 0;
  for (uint32_t i = 0; i < in->numLists; i++)
    for (uint32_t j = 2; j < in->lists[i].numPoints && t < given->numFacets; j++, t++) {
      const uint8_t *facet = given->facets + t * size;
      // The whole triangle is lit at its first point: triangle j = 4 uses point 2 of its strip.
      const float *point = reinterpret_cast<const float *>(in->lists[i].points + uint64_t(j - 2) * vertexSize);
      if (int error = miApplyLighting(renderer, context, point, reinterpret_cast<const float *>(facet),
                                      reinterpret_cast<const float *>(facet + colourBytes),
                                      reinterpret_cast<float *>(lit->facets + t * 12)))
        return error;
    }
  *out = in;
  *outFacets = lit;
  return ErrorSuccess;
}

int LightVertices(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
                  miVertexListSet **out, miFacetList **outFacets) {
  // Neighbouring triangles share vertices, and one shared vertex cannot hold a different normal
  // for each of them. Splitting gives every triangle its own three vertices, so a strip of n
  // points becomes 3(n - 2) vertices.
  if (!HasNormals(in->vertexType))
    if (int error = SplitStrips(context, in, facets, &in, &facets)) return error;
  if (int error = StripVertexColours(context, in, facets, &in)) return error;
  // Edge flags are kept only when they are both enabled and present in the set that came back,
  // since that may still be the input set.
  const bool edges = context->renderAttrs->edgeFlag && HasEdges(in->vertexType);
  // The normals have served their purpose once lit, so the output type leaves them out.
  const uint16_t type = uint16_t(LitType | (edges ? DD_VERT_EDGE : 0));
  const miVertexLayout from = miVertexLayout::Of(in->vertexType), to = miVertexLayout::Of(type);
  miVertexListSet *set = miNextScratchList(context);
  if (int error = miReserveLists(set, in->numLists)) return error;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &strip = in->lists[i];
    miVertexList &list = set->lists[i];
    if (int error = miReservePoints(&list, CheckedSize(strip.numPoints) * to.size)) return error;
    list.numPoints = strip.numPoints;
    for (uint32_t k = 0; k < strip.numPoints; k++) {
      const uint8_t *v = strip.points + uint64_t(k) * from.size;
      uint8_t *w = list.points + uint64_t(k) * to.size;
      std::memcpy(w, v, 16);
      if (edges) std::memcpy(w + to.edge, v + from.edge, 4);
      // Position, colour and normal are read from the completed vertex; the lit colour goes
      // straight into the output vertex.
      if (int error = miApplyLighting(renderer, context, reinterpret_cast<const float *>(v),
                                      reinterpret_cast<const float *>(v + from.colour),
                                      reinterpret_cast<const float *>(v + from.normal),
                                      reinterpret_cast<float *>(w + to.colour)))
        return error;
    }
  }
  set->vertexType = type;
  set->flags = in->flags;
  // The facets returned with this set match its lists: after a split they are one per three-point
  // list, otherwise they are those passed in.
  set->numLists = in->numLists;
  *out = set;
  *outFacets = facets;
  return ErrorSuccess;
}

}  // namespace

// The outputs start as the inputs, so an empty interior, an interpolation value outside 1 to 4 and
// a failed stage all leave them pointing at the unlit lists.
int miLightTriangleStrips(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
                          miVertexListSet **out, miFacetList **outFacets) {
  *out = in;
  *outFacets = facets;
  if (context->renderAttrs->intStyle == EmptyInterior) return ErrorSuccess;
  switch (context->renderAttrs->surfInterp) {
    case 1: return LightFlat(renderer, context, in, facets, out, outFacets);
    case 2:
    case 3:
    case 4: return LightVertices(renderer, context, in, facets, out, outFacets);
    default: return ErrorSuccess;
  }
}
