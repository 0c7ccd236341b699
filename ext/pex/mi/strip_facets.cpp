// Facets of triangle strips, one per triangle: normals that face the side
// of the strip's first triangle (the winding alternates along a strip),
// and the flat colours lighting starts from.
#include <cmath>
#include <cstring>

#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// Builds a scratch list with one facet per triangle, numbered through all strips of the set, each
// facet an optional colour followed by a normal. The two public functions return the given list
// when it already serves; otherwise they call MakeStripFacets with a callable that supplies the
// colour. Normals are copied from the given facets or computed by TriangleNormal. A given list
// shorter than the triangle count contributes nothing to a new list.
constexpr float MinimumLength = 1e-30f;

void PointOf(const uint8_t *vertex, float p[3]) { std::memcpy(p, vertex, 12); }

// The normal of triangle j (points j-2, j-1, j), unit or zero.
void TriangleNormal(const uint8_t *a, const uint8_t *b, const uint8_t *c, bool odd, float n[3]) {
  float pa[3], pb[3], pc[3], e1[3], e2[3];
  PointOf(a, pa), PointOf(b, pb), PointOf(c, pc);
  // Swapping the two edges for odd triangles negates the cross product and so cancels the
  // alternating winding. With points (0,0,0), (1,0,0), (0,1,0), (1,1,0), the even triangle gives
  // (-1,1,0) x (-1,0,0) = (0,0,1) and the odd one (1,-1,0) x (1,0,0) = (0,0,1) too.
  for (int i = 0; i < 3; i++) {
    e1[i] = (odd ? pa[i] : pc[i]) - pb[i];
    e2[i] = (odd ? pc[i] : pa[i]) - pb[i];
  }
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negated comparison so that a NaN length also yields the zero normal, as a
  // degenerate triangle does, instead of being divided by.
  if (!(length >= MinimumLength)) {
    n[0] = n[1] = n[2] = 0;
    return;
  }
  for (int i = 0; i < 3; i++) n[i] /= length;
}

// The test keeps the unsigned subtraction from wrapping for strips of 0 or 1 points. Strips of 5,
// 2 and 3 points give 3 + 0 + 1 = 4.
uint64_t TrianglesOf(const miVertexListSet *set) {
  uint64_t t = 0;
  for (uint32_t i = 0; i < set->numLists; i++)
    if (set->lists[i].numPoints > 2) t += set->lists[i].numPoints - 2;
  return t;
}

bool Given(const miFacetList *facets, uint64_t triangles) { return facets && facets->numFacets >= triangles; }

// One facet per triangle of `type` (colour and/or normal), the colour made
// by `colour`(strip vertex pointers, triangle number, out).
template <typename Colour>
int MakeStripFacets(miDDContext *context, const miVertexListSet *set, const miFacetList *facets, uint32_t type,
                    miFacetList **out, Colour colour) {
  const uint64_t triangles = TrianglesOf(set);
  // A set without a triangle is an error here, so callers get a nonzero return and not an empty
  // list.
  if (triangles == 0) return miMalformed;
  miFacetList *result = miNextScratchFacets(context);
  const uint32_t size = miFacetTypeBytes(type), colourBytes = miFacetColourBytes(type);
  if (int error = miReserveFacets(result, CheckedSize(triangles) * size)) return error;
  result->facetType = type;
  result->numFacets = uint32_t(triangles);
  const uint32_t vertexSize = miVertexTypeBytes(set->vertexType);
  const bool givenNormals = miFacetsHaveNormal(facets) && Given(facets, triangles);
  const uint32_t givenSize = facets ? miFacetTypeBytes(facets->facetType) : 0;
  uint64_t t = 0;
  for (uint32_t i = 0; i < set->numLists; i++) {
    const miVertexList &strip = set->lists[i];
    for (uint32_t j = 2; j < strip.numPoints; j++, t++) {
      const uint8_t *c = strip.points + uint64_t(j) * vertexSize;
      uint8_t *to = result->facets + t * size;
      // The callable runs only when `type` has a colour; a caller asking for normals alone may
      // therefore pass one that would read absent facets.
      if (colourBytes) colour(c - 2 * uint64_t(vertexSize), c - vertexSize, c, t, reinterpret_cast<float *>(to));
      float n[3];
      if (givenNormals)
        std::memcpy(n, facets->facets + t * givenSize + miFacetColourBytes(facets->facetType), 12);
      else
        TriangleNormal(c - 2 * uint64_t(vertexSize), c - vertexSize, c, (j & 1) != 0, n);
      std::memcpy(to + colourBytes, n, 12);
    }
  }
  *out = result;
  return ErrorSuccess;
}

}  // namespace

int miStripFacetNormals(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out) {
  *out = facets;
  // The count is not compared with the triangles here, so a caller that indexes the result by
  // triangle has to check numFacets.
  if (miFacetsHaveNormal(facets)) return ErrorSuccess;
  const uint64_t triangles = TrianglesOf(set);
  const bool colour = miFacetsHaveColour(facets) && Given(facets, triangles);
  const uint32_t givenSize = colour ? miFacetTypeBytes(facets->facetType) : 0;
  return MakeStripFacets(context, set, facets, colour ? DD_FACET_RGBFLOAT | DD_FACET_NORM : DD_FACET_NORM, out,
                         [&](const uint8_t *, const uint8_t *, const uint8_t *, uint64_t t, float *to) {
                           std::memcpy(to, facets->facets + t * givenSize, 12);
                         });
}

int miStripFacets(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out) {
  *out = facets;
  const uint64_t triangles = TrianglesOf(set);
  // Only a complete list, with colour and normal for every triangle, is passed on; one with
  // normals but no colours still has its normals copied by MakeStripFacets.
  if (miFacetsHaveColour(facets) && miFacetsHaveNormal(facets) && Given(facets, triangles)) return ErrorSuccess;
  const bool vertexColours = (set->vertexType >> DD_VERT_COLOUR_SHIFT) & 7;
  const uint32_t colourAt = miVertexLayout::Of(set->vertexType).colour;
  const bool facetColours = miFacetsHaveColour(facets) && Given(facets, triangles);
  const uint32_t givenSize = facetColours ? miFacetTypeBytes(facets->facetType) : 0;
  const float *surface = context->renderAttrs->surfaceColour.value.components;
  return MakeStripFacets(context, set, facets, DD_FACET_RGBFLOAT | DD_FACET_NORM, out,
                         [&](const uint8_t *a, const uint8_t *b, const uint8_t *c, uint64_t t, float *to) {
                           // Vertex colours come first, then the given facet's colour, then the
                           // surface colour. The vertices' colours are averaged per component, so
                           // reds of 0, 0.5 and 1 give 0.5; they are read as three floats, which
                           // the vertex type must match.
                           if (vertexColours) {
                             for (int i = 0; i < 3; i++) {
                               float ca, cb, cc;
                               std::memcpy(&ca, a + colourAt + 4 * i, 4);
                               std::memcpy(&cb, b + colourAt + 4 * i, 4);
                               std::memcpy(&cc, c + colourAt + 4 * i, 4);
                               to[i] = (ca + cb + cc) / 3.0f;
                             }
                           } else {
                             std::memcpy(to, facetColours ? reinterpret_cast<const float *>(facets->facets + t * givenSize)
                                                          : surface,
                                         12);
                           }
                         });
}
