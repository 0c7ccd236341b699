// Lighting of fill areas in world coordinates: one lit colour per area
// (flat) from its facet, or one per vertex from each vertex's colour and
// normal, with the facet or the surface colour standing in for what a
// vertex lacks.
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/lighting.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// A lit vertex is 16 bytes of homogeneous position and 12 of RGB float colour; a shaded one adds
// 12 bytes of normal. The fixed offsets 16 and 28 used below rest on these two layouts, so a
// change of type here means changing them too.
constexpr uint16_t LitType = DD_HOMOGENOUS_POINT | (DD_FACET_RGBFLOAT << DD_VERT_COLOUR_SHIFT);  // 134
constexpr uint16_t ShadedType = LitType | DD_VERT_NORMAL;                                      // 142
constexpr uint32_t FlatFacet = DD_FACET_RGBFLOAT | DD_FACET_NORM;

bool HasColours(uint16_t type) { return (type >> DD_VERT_COLOUR_SHIFT) & 7; }
bool HasNormals(uint16_t type) { return type & DD_VERT_NORMAL; }

// Points into the render attributes rather than at a copy, so the result is good only while those
// attributes stay in place.
const float *SurfaceColour(const miDDContext *context) {
  return context->renderAttrs->surfaceColour.value.components;
}

// A new set of the lists' shape with vertices of `type`, each made by
// `make`(input vertex, output vertex).
template <typename Make>
int MapVertices(miDDContext *context, const miVertexListSet *in, uint16_t type, miVertexListSet **out, Make make) {
  // Lists keep their order and vertex counts, so list i, vertex k of the result always comes from
  // list i, vertex k of the input. `out` is written only after every vertex has succeeded; on an
  // error the caller's pointer keeps its earlier value.
  miVertexListSet *set = miNextScratchList(context);
  if (int error = miReserveLists(set, in->numLists)) return error;
  const uint32_t inSize = miVertexTypeBytes(in->vertexType), size = miVertexTypeBytes(type);
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    miVertexList &to = set->lists[i];
    if (int error = miReservePoints(&to, CheckedSize(from.numPoints) * size)) return error;
    to.numPoints = from.numPoints;
    for (uint32_t k = 0; k < from.numPoints; k++)
      if (int error = make(from.points + uint64_t(k) * inSize, to.points + uint64_t(k) * size)) return error;
  }
  set->vertexType = type;
  set->flags = in->flags;
  set->numLists = in->numLists;
  *out = set;
  return ErrorSuccess;
}

// The flat facet: the given one when it has colour and normal, else a
// colour (the mean of the vertex colours, the facet's, or the surface
// colour) and a normal (the facet's or the area's).
int FillAreaFacet(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out) {
  *out = facets;
  // A null list and a list with no facets both count as no facet given.
  bool given = facets && facets->numFacets;
  // A complete list goes through uncopied and may hold several facets, which is why LightFlat
  // loops over them. On the other paths the result is exactly one facet.
  if (given && miFacetsHaveColour(facets) && miFacetsHaveNormal(facets)) return ErrorSuccess;
  float colour[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  const miVertexLayout layout = miVertexLayout::Of(set->vertexType);
  if (HasColours(set->vertexType)) {
    // One mean for the whole area, over the vertices of all its boundaries: channel values 1, 0
    // and 0.5 give 0.5. A closing vertex that repeats the first is counted as well.
    uint64_t n = 0;
    for (uint32_t i = 0; i < set->numLists; i++)
      for (uint32_t k = 0; k < set->lists[i].numPoints; k++, n++) {
        float c[3];
        std::memcpy(c, set->lists[i].points + uint64_t(k) * layout.size + layout.colour, 12);
        for (int j = 0; j < 3; j++) colour[j] += c[j];
      }
    // The test of n keeps an area without vertices from dividing by zero; its colour stays 0, 0,
    // 0.
    for (int j = 0; j < 3 && n; j++) colour[j] /= float(n);
  } else {
    // Only the first facet is read. Its colour lies at the start, ahead of any normal, so no
    // offset is needed.
    std::memcpy(colour, given && miFacetsHaveColour(facets) ? reinterpret_cast<const float *>(facets->facets)
                                                              : SurfaceColour(context), 12);
  }
  if (given && miFacetsHaveNormal(facets)) {
    std::memcpy(normal, facets->facets + miFacetColourBytes(facets->facetType), 12);
  } else {
    // With no facets passed in, the normal comes back at the very start of the facet, hence the
    // copy from offset 0.
    miFacetList *withNormal;
    if (int error = miFillAreaNormal(context, set, nullptr, &withNormal)) return error;
    std::memcpy(normal, withNormal->facets, 12);
  }
  miFacetList *flat = miNextScratchFacets(context);
  // 12 bytes of colour followed by 12 of normal, the order that FlatFacet describes.
  if (int error = miReserveFacets(flat, CheckedSize(24))) return error;
  flat->facetType = FlatFacet;
  flat->numFacets = 1;
  std::memcpy(flat->facets, colour, 12);
  std::memcpy(flat->facets + 12, normal, 12);
  *out = flat;
  return ErrorSuccess;
}

// Every vertex with a colour and a normal (type 142).
int FillAreaVertexData(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out) {
  *out = in;
  // Vertices that have both are passed on in their own type, so the caller must take the layout
  // from the returned set and not assume ShadedType.
  if (HasColours(in->vertexType) && HasNormals(in->vertexType)) return ErrorSuccess;
  bool given = facets && facets->numFacets;
  if (!HasNormals(in->vertexType) && !(given && miFacetsHaveNormal(facets))) {
    // This replaces `facets`, so the colour and normal pointers below must be taken after it. A
    // facet list that was given is handed over so that the new normal joins it.
    if (int error = miFillAreaNormal(context, in, given ? facets : nullptr, &facets)) return error;
    given = true;
  }
  const float *colour = given && miFacetsHaveColour(facets) ? reinterpret_cast<const float *>(facets->facets)
                                                           : SurfaceColour(context);
  // Null is left only when the vertices bring their own normals, and then the mapping below never
  // reads it.
  const float *normal = given && miFacetsHaveNormal(facets)
                            ? reinterpret_cast<const float *>(facets->facets + miFacetColourBytes(facets->facetType))
                            : nullptr;
  const miVertexLayout layout = miVertexLayout::Of(in->vertexType);
  return MapVertices(context, in, ShadedType, out, [&](const uint8_t *from, uint8_t *to) {
    // The position is copied as four floats, so the input must already be in homogeneous
    // coordinates.
    std::memcpy(to, from, 16);
    std::memcpy(to + 16, HasColours(in->vertexType) ? from + layout.colour : reinterpret_cast<const uint8_t *>(colour),
                12);
    std::memcpy(to + 28, HasNormals(in->vertexType) ? from + layout.normal : reinterpret_cast<const uint8_t *>(normal),
                12);
    return ErrorSuccess;
  });
}

// Lights each facet once and returns a list of bare RGB colours, with vertices that no longer
// carry colours or normals.
int LightFlat(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
              miVertexListSet **out, miFacetList **outFacets) {
  // The facet has to be made before the vertices are filtered: the mean needs the vertex colours
  // that the filter removes.
  if (int error = FillAreaFacet(context, in, facets, &facets)) return error;
  if (HasColours(in->vertexType) || HasNormals(in->vertexType))
    if (int error = miFilterVertexAttributes(context, in, &in, miKeepCoordinates | miKeepEdge)) return error;
  miFacetList *lit = miNextScratchFacets(context);
  if (int error = miReserveFacets(lit, CheckedSize(facets->numFacets) * 12)) return error;
  lit->facetType = DD_FACET_RGBFLOAT;
  lit->numFacets = facets->numFacets;
  const uint32_t size = miFacetTypeBytes(facets->facetType), colourBytes = miFacetColourBytes(facets->facetType);
  for (uint32_t i = 0; i < facets->numFacets; i++) {
    const uint8_t *facet = facets->facets + uint64_t(i) * size;
    float point[3] = {0, 0, 0};
    // Facet i is lit at the first vertex of list i, using x, y and z. For one facet over three
    // boundaries that is the first vertex of the first boundary. Where no such list or vertex
    // exists, the origin is used.
    if (i < in->numLists && in->lists[i].numPoints) std::memcpy(point, in->lists[i].points, 12);
    if (int error = miApplyLighting(renderer, context, point, reinterpret_cast<const float *>(facet),
                                    reinterpret_cast<const float *>(facet + colourBytes),
                                    reinterpret_cast<float *>(lit->facets + uint64_t(i) * 12)))
      return error;
  }
  *out = in;
  *outFacets = lit;
  return ErrorSuccess;
}

// Lights in two passes: the first fills in missing colours and normals, the second replaces each
// vertex's colour with the lit one and drops the normal. The facets come back null because the
// colours are now in the vertices.
int LightVertices(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
                  miVertexListSet **out, miFacetList **outFacets) {
  if (int error = FillAreaVertexData(context, in, facets, &in)) return error;
  // Taken from the set just returned, since its type may differ from that of the set passed in.
  const miVertexLayout layout = miVertexLayout::Of(in->vertexType);
  *outFacets = nullptr;
  return MapVertices(context, in, LitType, out, [&](const uint8_t *from, uint8_t *to) {
    std::memcpy(to, from, 16);
    return miApplyLighting(renderer, context, reinterpret_cast<const float *>(from),
                           reinterpret_cast<const float *>(from + layout.colour),
                           reinterpret_cast<const float *>(from + layout.normal), reinterpret_cast<float *>(to + 16));
  });
}

}  // namespace

// Interpolation 1 lights per facet and 2, 3 and 4 light per vertex; for other values the vertices
// and facets pass through unlit.
int miLightFillAreas(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
                     miVertexListSet **out, miFacetList **outFacets) {
  *out = in;
  *outFacets = facets;
  switch (context->renderAttrs->surfInterp) {
    case 1: return LightFlat(renderer, context, in, facets, out, outFacets);
    case 2:
    case 3:
    case 4: return LightVertices(renderer, context, in, facets, out, outFacets);
    default: return ErrorSuccess;
  }
}
