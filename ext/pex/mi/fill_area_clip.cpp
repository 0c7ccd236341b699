// Clipping of fill-area boundaries: each boundary is closed first, then cut
// plane by plane so that it stays a closed polygon; the part of a new edge
// that runs along a clip plane carries a cleared edge flag, so surface
// edges show only what the client drew.
#include <cstring>

#include "ext/pex/mi/clip_planes.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "x_protocol.h"

namespace {

bool Homogeneous(const miVertexListSet *set) { return (set->vertexType & DD_VERT_COORDINATES) == DD_HOMOGENOUS_POINT; }

uint32_t CoordinateBytes(uint16_t type) {
  switch (type & DD_VERT_COORDINATES) {
    case DD_2D_FLOAT: return 8;
    case DD_3D_POINT: return 12;
    case DD_HOMOGENOUS_POINT: return 16;
    default: return miPointBytes(type);
  }
}

void ClearEdge(uint8_t *vertex, const miVertexLayout &layout) {
  if (layout.size > layout.edge) std::memset(vertex + layout.edge, 0, 4);
}

// One boundary against one plane, appended to `to` when at least two
// vertices are left.
int ClipBoundary(const miClipPlane &plane, const miVertexList &from, const miVertexLayout &layout, bool edges,
                 miVertexListSet *to) {
  if (int error = miReserveLists(to, to->numLists + 1)) return error;
  miVertexList &out = to->lists[to->numLists];
  out.numPoints = 0;
  uint32_t n = from.numPoints;
  // Each input vertex adds at most two, and the closing copy fits in the
  // room the first vertex leaves when it is outside.
  if (int error = miReservePoints(&out, (CheckedSize(n) * 2 + 1) * layout.size)) return error;
  auto next = [&]() { return out.points + uint64_t(out.numPoints++) * layout.size; };
  const uint8_t *p = from.points;
  float dp = plane.Distance(reinterpret_cast<const float *>(p));
  bool outside = miClipPlane::Outside(dp);
  if (!outside) std::memcpy(next(), p, layout.size);
  for (uint32_t k = 1; k < n; k++) {
    const uint8_t *q = from.points + uint64_t(k) * layout.size;
    float dq = plane.Distance(reinterpret_cast<const float *>(q));
    bool qOut = miClipPlane::Outside(dq);
    if (!outside && !qOut) {
      std::memcpy(next(), q, layout.size);
    } else if (outside && !qOut) {
      miWriteCrossing(p, q, dp, dq, layout, next());
      std::memcpy(next(), q, layout.size);
    } else if (!outside && qOut) {
      uint8_t *crossing = next();
      miWriteCrossing(q, p, dq, dp, layout, crossing);
      if (edges) ClearEdge(crossing, layout);
    }
    outside = qOut;
    p = q, dp = dq;
  }
  if (out.numPoints >= 2 && outside) std::memcpy(next(), out.points, layout.size);
  if (out.numPoints >= 2) to->numLists++;
  return ErrorSuccess;
}

}  // namespace

int miCloseFillAreas(miVertexListSet *set) {
  const uint32_t size = miVertexTypeBytes(set->vertexType);
  const uint32_t compared = CoordinateBytes(set->vertexType);
  for (uint32_t i = 0; i < set->numLists; i++) {
    miVertexList &list = set->lists[i];
    if (list.numPoints < 2) continue;
    const uint8_t *last = list.points + uint64_t(list.numPoints - 1) * size;
    if (std::memcmp(list.points, last, compared) == 0) continue;
    if (int error = miReservePoints(&list, (CheckedSize(list.numPoints) + 1) * size)) return error;
    std::memcpy(list.points + uint64_t(list.numPoints) * size, list.points, size);
    list.numPoints++;
  }
  return ErrorSuccess;
}

int miClipFillAreas(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                    miFacetList **outFacets, miClipMode mode) {
  *out = in;
  *outFacets = facets;
  if (mode == miClipMode::View && !Homogeneous(in)) return miMalformed;
  if (int error = miCloseFillAreas(in)) return error;
  const bool edges = context->renderAttrs->edgeFlag != 0;
  if (edges && !(in->vertexType & DD_VERT_EDGE))
    if (int error = miAddEdgeFlags(context, in, &in)) return error;
  const miClipPlaneSet planes = {context, mode};
  miVertexListSet *ab[2] = {miNextScratchList(context), miNextScratchList(context)};
  const miVertexLayout layout = miVertexLayout::Of(in->vertexType);
  miVertexListSet *from = in;
  for (uint32_t i = 0; i < planes.Count(); i++) {
    miVertexListSet *to = ab[i % 2];
    to->vertexType = from->vertexType;
    to->flags = from->flags;
    to->numLists = 0;
    if (int error = miReserveLists(to, from->numLists)) return error;
    const miClipPlane plane = planes[i];
    for (uint32_t l = 0; l < from->numLists; l++) {
      if (from->lists[l].numPoints == 0) continue;
      if (int error = ClipBoundary(plane, from->lists[l], layout, edges, to)) return error;
    }
    from = to;
  }
  *out = from;
  return ErrorSuccess;
}
