// Clipping of triangle strips: each triangle is cut plane by plane and its
// pieces stay in one strip, joined by degenerate triangles, so that every
// output vertex after a strip's second has exactly one facet (the facet of
// the input triangle it came from).  Edges that run along a clip plane get
// their edge-flag bits cleared.
#include <cstring>

#include "ext/pex/mi/clip_planes.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

constexpr uint32_t ToNext = 1, ToTwoBack = 2;
// The most vertices one further input point appends.
constexpr uint32_t PerPoint = 4;

bool Homogeneous(const miVertexListSet *set) { return (set->vertexType & DD_VERT_COORDINATES) == DD_HOMOGENOUS_POINT; }

// Writes the strips of one plane's output and their facets.
class StripWriter {
 public:
  StripWriter(miVertexListSet *out, miFacetList *facets, const miVertexLayout &layout, uint32_t facetSize, bool edges)
      : out_(out), facets_(facets), layout_(layout), facetSize_(facetSize), edges_(edges) {}

  int Begin(uint32_t points) {
    if (int error = miReserveLists(out_, out_->numLists + 1)) return error;
    list_ = &out_->lists[out_->numLists];
    list_->numPoints = 0;
    return miReservePoints(list_, (CheckedSize(points) * PerPoint + 2) * layout_.size);
  }
  // Appends a vertex; once the strip has two, each vertex makes a
  // triangle and takes the facet.
  uint8_t *Copy(const uint8_t *vertex, const uint8_t *facet) {
    uint8_t *to = Next(facet);
    std::memcpy(to, vertex, layout_.size);
    return to;
  }
  uint8_t *Crossing(const uint8_t *from, const uint8_t *to, float dFrom, float dTo, const uint8_t *facet) {
    uint8_t *v = Next(facet);
    miWriteCrossing(from, to, dFrom, dTo, layout_, v);
    return v;
  }
  uint8_t *Last() { return list_->numPoints ? At(list_->numPoints - 1) : nullptr; }
  void Clear(uint8_t *vertex, uint32_t bits) {
    if (!edges_ || !vertex) return;
    uint32_t word;
    std::memcpy(&word, vertex + layout_.edge, 4);
    word &= ~bits;
    std::memcpy(vertex + layout_.edge, &word, 4);
  }
  // The strip becomes an output strip when it holds a triangle.
  void End() {
    if (list_->numPoints >= 3) out_->numLists++;
  }

 private:
  uint8_t *At(uint32_t i) { return list_->points + uint64_t(i) * layout_.size; }
  uint8_t *Next(const uint8_t *facet) {
    if (facets_ && list_->numPoints >= 2) {
      uint8_t *to = facets_->facets + uint64_t(facets_->numFacets++) * facetSize_;
      if (facet)
        std::memcpy(to, facet, facetSize_);
      else
        std::memset(to, 0, facetSize_);
    }
    return At(list_->numPoints++);
  }

  miVertexListSet *out_;
  miFacetList *facets_;
  const miVertexLayout &layout_;
  uint32_t facetSize_;
  bool edges_;
  miVertexList *list_ = nullptr;
};

float DistanceOf(const miClipPlane &plane, const uint8_t *v) { return plane.Distance(reinterpret_cast<const float *>(v)); }

// Points 0 and 1 of a strip.
void ClipStart(StripWriter &w, const uint8_t *a, const uint8_t *b, float da, float db) {
  bool aOut = miClipPlane::Outside(da), bOut = miClipPlane::Outside(db);
  if (!aOut) w.Copy(a, nullptr);
  if (aOut && !bOut) w.Crossing(a, b, da, db, nullptr);
  if (!bOut) w.Copy(b, nullptr);
  if (!aOut && bOut) w.Crossing(b, a, db, da, nullptr);
}

struct Triangle {
  const uint8_t *u, *v, *w;
  float du, dv, dw;
  const uint8_t *facet;
  bool odd;
};

// Appends the pieces of triangle (u, v, w); false when it lies wholly
// outside (the strip then ends).
bool ClipTriangle(StripWriter &s, const Triangle &t) {
  int outside = (miClipPlane::Outside(t.du) ? 1 : 0) | (miClipPlane::Outside(t.dv) ? 2 : 0) |
                (miClipPlane::Outside(t.dw) ? 4 : 0);
  uint8_t *last = s.Last();
  switch (outside) {
    case 0: s.Copy(t.w, t.facet); break;
    case 1: {  // U
      s.Clear(last, ToNext);
      uint8_t *i = s.Crossing(t.u, t.w, t.du, t.dw, t.facet);
      s.Clear(i, ToNext | ToTwoBack);
      s.Clear(s.Copy(t.v, t.facet), ToTwoBack);
      s.Copy(t.w, t.facet);
      break;
    }
    case 2: {  // V
      s.Clear(last, ToNext);
      s.Clear(s.Copy(t.w, t.facet), ToNext);
      s.Clear(s.Crossing(t.v, t.w, t.dv, t.dw, t.facet), ToTwoBack);
      s.Copy(t.w, t.facet);
      break;
    }
    case 3: {  // U and V
      if (t.odd) s.Crossing(t.v, t.w, t.dv, t.dw, t.facet);
      s.Clear(s.Crossing(t.u, t.w, t.du, t.dw, t.facet), ToNext);
      s.Crossing(t.v, t.w, t.dv, t.dw, t.facet);
      s.Copy(t.w, t.facet);
      break;
    }
    case 4: {  // W
      s.Clear(last, ToNext);
      s.Clear(s.Crossing(t.w, t.u, t.dw, t.du, t.facet), ToNext);
      s.Clear(s.Copy(t.v, t.facet), ToNext);
      s.Clear(s.Crossing(t.w, t.v, t.dw, t.dv, t.facet), ToTwoBack);
      break;
    }
    case 5: s.Clear(s.Crossing(t.w, t.v, t.dw, t.dv, t.facet), ToTwoBack); break;  // U and W
    case 6: {  // V and W
      s.Clear(last, ToNext);
      s.Crossing(t.w, t.u, t.dw, t.du, t.facet);
      break;
    }
    default: return false;
  }
  return true;
}

int ClipStrip(const miClipPlane &plane, const miVertexList &strip, const miVertexLayout &layout,
              const uint8_t *facets, uint32_t facetSize, StripWriter &w) {
  const uint32_t n = strip.numPoints;
  auto at = [&](uint32_t k) { return strip.points + uint64_t(k) * layout.size; };
  if (int error = w.Begin(n - 2)) return error;
  float d0 = DistanceOf(plane, at(0)), d1 = DistanceOf(plane, at(1));
  ClipStart(w, at(0), at(1), d0, d1);
  float du = d0, dv = d1;
  for (uint32_t k = 2; k < n; k++) {
    float dw = DistanceOf(plane, at(k));
    const uint8_t *facet = facets ? facets + uint64_t(k - 2) * facetSize : nullptr;
    if (!ClipTriangle(w, {at(k - 2), at(k - 1), at(k), du, dv, dw, facet, (k & 1) != 0})) {
      w.End();
      if (int error = w.Begin(n - k)) return error;
    }
    du = dv, dv = dw;
  }
  w.End();
  return ErrorSuccess;
}

uint64_t TrianglesOf(const miVertexListSet *set) {
  uint64_t triangles = 0;
  for (uint32_t i = 0; i < set->numLists; i++)
    if (set->lists[i].numPoints > 2) triangles += set->lists[i].numPoints - 2;
  return triangles;
}

}  // namespace

int miClipTriangleStrips(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                         miFacetList **outFacets, miClipMode mode) {
  *out = in;
  *outFacets = facets;
  if (!Homogeneous(in) || in->numLists == 0) return miMalformed;
  const bool edges = context->renderAttrs->edgeFlag != 0;
  if (edges && !(in->vertexType & DD_VERT_EDGE))
    if (int error = miAddEdgeFlags(context, in, &in)) return error;
  const bool withFacets = facets && facets->numFacets && miFacetTypeBytes(facets->facetType);
  const uint32_t facetSize = withFacets ? miFacetTypeBytes(facets->facetType) : 0;
  const miClipPlaneSet planes = {context, mode};
  miVertexListSet *ab[2] = {miNextScratchList(context), miNextScratchList(context)};
  miFacetList *fab[2] = {nullptr, nullptr};
  if (withFacets) fab[0] = miNextScratchFacets(context), fab[1] = miNextScratchFacets(context);
  const miVertexLayout layout = miVertexLayout::Of(in->vertexType);
  miVertexListSet *from = in;
  miFacetList *fromFacets = withFacets ? facets : nullptr;
  for (uint32_t i = 0; i < planes.Count(); i++) {
    miVertexListSet *to = ab[i % 2];
    miFacetList *toFacets = fab[i % 2];
    to->vertexType = from->vertexType;
    to->flags = from->flags;
    to->numLists = 0;
    if (int error = miReserveLists(to, from->numLists)) return error;
    if (toFacets) {
      // Sized from this plane's input: at most PerPoint facets a triangle.
      if (int error = miReserveFacets(toFacets, CheckedSize(TrianglesOf(from)) * PerPoint * facetSize)) return error;
      toFacets->facetType = facets->facetType;
      toFacets->numFacets = 0;
    }
    StripWriter writer(to, toFacets, layout, facetSize, edges);
    const miClipPlane plane = planes[i];
    uint64_t first = 0;  // the facet of the strip's first triangle
    for (uint32_t l = 0; l < from->numLists; l++) {
      const miVertexList &strip = from->lists[l];
      if (strip.numPoints <= 2) continue;
      const uint8_t *stripFacets = fromFacets ? fromFacets->facets + first * facetSize : nullptr;
      if (fromFacets && first + (strip.numPoints - 2) > fromFacets->numFacets) stripFacets = nullptr;
      if (int error = ClipStrip(plane, strip, layout, stripFacets, facetSize, writer)) return error;
      first += strip.numPoints - 2;
    }
    from = to;
    fromFacets = toFacets;
  }
  *out = from;
  if (withFacets && fromFacets) *outFacets = fromFacets;
  return ErrorSuccess;
}
