// Sets of fill-area sets, drawn as one fill-area set per set: each contour
// becomes a boundary of the vertices its indices name, with the next edge
// flags of the command, and the set's facet as the area's only facet.
#include <cstring>

#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/surface_stages.h"
#include "ext/pex/mi/temporary_element.h"
#include "x_protocol.h"

namespace {

struct EdgeCursor {
  const uint8_t *edges;
  uint32_t count, next;
};

// The boundaries of one set; 1 when an index or an edge flag lies beyond
// its array.
int BuildSet(const miSOFASForm &sofas, const miSOFASSet &set, uint16_t type, EdgeCursor &edges,
             miVertexListSet *out) {
  const miVertexList &points = sofas.points.lists[0];
  const uint32_t fromSize = miVertexTypeBytes(sofas.points.vertexType), size = miVertexTypeBytes(type);
  const bool withEdges = sofas.edgeAttributes != 0;
  out->numLists = 0;
  if (int error = miReserveLists(out, set.numContours)) return error;
  for (uint32_t k = 0; k < set.numContours; k++) {
    const miSOFASContour &contour = set.contours[k];
    miVertexList &boundary = out->lists[k];
    boundary.numPoints = 0;
    if (int error = miReservePoints(&boundary, (CheckedSize(contour.numIndices) + 1) * size)) return error;
    for (uint32_t i = 0; i < contour.numIndices; i++) {
      uint16_t index = contour.indices[i];
      if (index >= points.numPoints) return miMalformed;
      uint8_t *to = boundary.points + uint64_t(i) * size;
      std::memcpy(to, points.points + uint64_t(index) * fromSize, fromSize);
      if (withEdges) {
        if (edges.next >= edges.count) return miMalformed;
        uint32_t word = edges.edges[edges.next++];
        std::memcpy(to + fromSize, &word, 4);
      }
    }
    boundary.numPoints = contour.numIndices;
  }
  out->numLists = set.numContours;
  return ErrorSuccess;
}

}  // namespace

int miRenderSetOfFillAreaSets(ddRenderer *renderer, ddElement *element) {
  const auto *sofas = miFormOf<miSOFASForm>(element);
  if (sofas->points.numLists == 0 || !sofas->sets) return ErrorSuccess;
  const uint16_t type = uint16_t(sofas->points.vertexType | (sofas->edgeAttributes ? DD_VERT_EDGE : 0));
  miTemporaryElement<miFillAreaSetForm> area(miOCFillAreaSet);
  area.form.shape = sofas->shape;
  area.form.contourHint = sofas->contourHint;
  area.form.colourType = sofas->colourType;
  const uint32_t facetSize = miFacetTypeBytes(sofas->facets.facetType);
  const bool withFacets = sofas->facets.numFacets >= sofas->setCount;
  miFacetList facet = {withFacets ? sofas->facets.facetType : uint32_t(DD_FACET_NONE), 1, facetSize, nullptr};
  area.form.facets = &facet;
  EdgeCursor edges = {sofas->edges, sofas->edges ? sofas->numEdges : 0u, 0};
  for (uint32_t s = 0; s < sofas->setCount; s++) {
    area.form.points.vertexType = type;
    if (int error = BuildSet(*sofas, sofas->sets[s], type, edges, &area.form.points)) return error;
    facet.facets = withFacets ? sofas->facets.facets + uint64_t(s) * facetSize : nullptr;
    if (int error = area.Render(renderer)) return error;
  }
  return ErrorSuccess;
}
