// Facet normals: the normal of a fill area from its first non-degenerate
// corner, facet normals carried through a transform's inverse transpose,
// and those inverse transposes, recomputed only when the state changed.
#include <cmath>
#include <cstring>

#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// Supplies facet normals in two ways: from the geometry of a fill area that has none, and by
// carrying existing ones through a matrix such as miNormalMatrix returns. Results go to scratch
// facet lists, and the input itself comes back when there is nothing to do. The inverse transposes
// are cached in the context, each guarded by its stale bit, so code that changes a state matrix
// must set that bit. A corner whose cross product is shorter than this constant counts as
// degenerate.
constexpr float MinimumLength = 1e-30f;

struct Vec3 {
  float x, y, z;
};

Vec3 Sub(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3 &a, const Vec3 &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vec3 PointOf(const uint8_t *vertex, uint16_t type) {
  float f[3] = {0, 0, 0};
  // 2D points have 8 bytes of coordinates, so z stays 0; other types give their first three
  // floats.
  std::memcpy(f, vertex, (type & DD_VERT_COORDINATES) == DD_2D_POINT ? 8 : 12);
  return {f[0], f[1], f[2]};
}

// (c - b) x (a - b), normalised; false when shorter than the minimum.
bool CornerNormal(const Vec3 &a, const Vec3 &b, const Vec3 &c, float normal[3]) {
  // Counterclockwise corners give +z: (0, 0, 0), (1, 0, 0), (1, 1, 0) yield (0, 1, 0) x (-1, 0, 0)
  // = (0, 0, 1).
  Vec3 n = Cross(Sub(c, b), Sub(a, b));
  float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // The negated test also refuses a NaN length. The output is then left untouched.
  if (!(length >= MinimumLength)) return false;
  normal[0] = n.x / length, normal[1] = n.y / length, normal[2] = n.z / length;
  return true;
}

void AreaNormal(const miVertexListSet *set, float normal[3]) {
  const uint32_t size = miVertexTypeBytes(set->vertexType);
  normal[0] = normal[1] = normal[2] = 0;
  for (uint32_t i = 0; i < set->numLists; i++) {
    const miVertexList &list = set->lists[i];
    // Adding 2 to k, not subtracting it from the count, keeps lists of fewer than three points
    // from wrapping. If no corner qualifies, the zero normal set above remains.
    for (uint32_t k = 0; k + 2 < list.numPoints; k++) {
      const uint8_t *v = list.points + uint64_t(k) * size;
      if (CornerNormal(PointOf(v, set->vertexType), PointOf(v + size, set->vertexType),
                       PointOf(v + 2 * uint64_t(size), set->vertexType), normal))
        return;
    }
  }
}

// Must pair each stale bit with the same transform as ContextMatrix does; the default stands for
// miInvCcToDcStale.
const ddMatrix &StateMatrix(const miDDStateNode *node, uint32_t staleBit) {
  switch (staleBit) {
    case miInvMcToWcStale: return node->mcToWc;
    case miInvWcToCcStale: return node->wcToCc;
    case miInvMcToCcStale: return node->mcToCc;
    default: return node->ccToDc;
  }
}

ddMatrix &ContextMatrix(miDDContext *context, uint32_t staleBit) {
  switch (staleBit) {
    case miInvMcToWcStale: return context->invMcToWc;
    case miInvWcToCcStale: return context->invWcToCc;
    case miInvMcToCcStale: return context->invMcToCc;
    default: return context->invCcToDc;
  }
}

}  // namespace

// The colour comes first in a facet record, so this is also the offset of the normal.
uint32_t miFacetColourBytes(uint32_t facetType) { return miFacetTypeBytes(facetType & 7); }

bool miFacetsHaveColour(const miFacetList *facets) { return facets && (facets->facetType & 7) != 0; }

bool miFacetsHaveNormal(const miFacetList *facets) { return facets && (facets->facetType & DD_FACET_NORM); }

// An inverse transpose keeps normals perpendicular to their surface under uneven scaling. It is
// computed in a copy, leaving the state's matrix alone. The result points into the context and
// changes at the next refresh.
const float (*miNormalMatrix(miDDContext *context, uint32_t staleBit))[4] {
  ddMatrix &m = ContextMatrix(context, staleBit);
  if (context->flags & staleBit) {
    PEXMatrixCopy(StateMatrix(context->stateTop, staleBit), m);
    PEXMatrixInverseTranspose(m);
    context->flags &= ~staleBit;
  }
  return m;
}

int miFillAreaNormal(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out) {
  *out = facets;
  if (miFacetsHaveNormal(facets)) return ErrorSuccess;
  bool colour = miFacetsHaveColour(facets) && facets->numFacets;
  miFacetList *result = miNextScratchFacets(context);
  // 24 bytes is the largest record made here: 12 of colour and 12 of normal.
  if (int error = miReserveFacets(result, CheckedSize(24))) return error;
  // The colour is labelled RGB float and copied as 12 bytes, so an incoming colour must already be
  // three floats.
  result->facetType = colour ? DD_FACET_RGBFLOAT | DD_FACET_NORM : DD_FACET_NORM;
  result->numFacets = 1;
  uint32_t colourBytes = colour ? 12 : 0;
  if (colour) std::memcpy(result->facets, facets->facets, 12);
  float normal[3];
  AreaNormal(set, normal);
  std::memcpy(result->facets + colourBytes, normal, 12);
  *out = result;
  return ErrorSuccess;
}

int miComputeFacetNormals(miDDContext *context, miFacetList *in, miFacetList **out, const float (*matrix)[4]) {
  *out = in;
  if (!miFacetsHaveNormal(in) || in->numFacets == 0) return ErrorSuccess;
  const uint32_t size = miFacetTypeBytes(in->facetType), colourBytes = miFacetColourBytes(in->facetType);
  miFacetList *result = miNextScratchFacets(context);
  if (int error = miReserveFacets(result, CheckedSize(in->numFacets) * size)) return error;
  result->facetType = in->facetType;
  result->numFacets = in->numFacets;
  for (uint32_t i = 0; i < in->numFacets; i++) {
    const uint8_t *from = in->facets + uint64_t(i) * size;
    uint8_t *to = result->facets + uint64_t(i) * size;
    std::memcpy(to, from, colourBytes);
    float n[3], m[3];
    std::memcpy(n, from + colourBytes, 12);
    // Just the upper 3x3 part is used, so translation has no effect. With 0.5, 1, 1 on the
    // diagonal, (1, 0, 0) becomes (0.5, 0, 0) and is scaled back to (1, 0, 0).
    for (int r = 0; r < 3; r++) m[r] = matrix[r][0] * n[0] + matrix[r][1] * n[1] + matrix[r][2] * n[2];
    float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // A zero normal, as a wholly degenerate area gets, stays zero where dividing would turn it
    // into NaN.
    if (length != 0 && std::isfinite(length))
      for (float &c : m) c /= length;
    std::memcpy(to + colourBytes, m, 12);
  }
  *out = result;
  return ErrorSuccess;
}
