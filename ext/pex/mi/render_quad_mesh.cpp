// Quadrilateral meshes, drawn as one triangle strip per pair of rows; with
// surface edges on, the strips' edge flags show the mesh lines and hide
// the diagonals.
#include <cstring>

#include "allocator.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/surface_stages.h"
#include "ext/pex/mi/temporary_element.h"
#include "x_protocol.h"

namespace {

// Low bytes of the edge words: the upper row's vertex shows its edge down
// and back along its row; the lower row's vertex only back along its row.
constexpr uint8_t UpperRowEdges = 255, LowerRowEdges = 254;

// The edge word is the last four bytes of the output vertex. With addEdge the source has none, so
// toSize must be fromSize + 4 and the new word starts as all ones. Only its low byte is then
// replaced: 0xFFFFFFFF with low 254 becomes 0xFFFFFFFE.
void CopyVertex(const uint8_t *from, uint32_t fromSize, bool addEdge, uint8_t low, bool edges, uint8_t *to,
                uint32_t toSize) {
  std::memcpy(to, from, fromSize);
  if (addEdge) std::memset(to + fromSize, 0xFF, 4);
  if (!edges) return;
  uint32_t word;
  std::memcpy(&word, to + toSize - 4, 4);
  word = (word & ~0xFFu) | low;
  std::memcpy(to + toSize - 4, &word, 4);
}

}  // namespace

int miRenderQuadMesh(ddRenderer *renderer, ddElement *element) {
  const auto *mesh = miFormOf<miQuadMeshForm>(element);
  const uint32_t m = mesh->mPts, n = mesh->nPts;
  // Besides skipping meshes without a single quad, this keeps m - 1 and n - 1 below from wrapping
  // around.
  if (n < 2 || m < 2 || mesh->points.numLists == 0) return ErrorSuccess;
  const miVertexList &grid = mesh->points.lists[0];
  // Multiplied in 64 bits so that large dimensions cannot wrap and pass; the row loop relies on m
  // * n vertices being present.
  if (uint64_t(m) * n > grid.numPoints) return miMalformed;
  const bool edges = renderer->ddContext->renderAttrs->edgeFlag != 0;
  const uint16_t fromType = mesh->points.vertexType;
  const bool addEdge = edges && !(fromType & DD_VERT_EDGE);
  const uint16_t type = uint16_t(fromType | (addEdge ? DD_VERT_EDGE : 0));
  const uint32_t fromSize = miVertexTypeBytes(fromType), size = miVertexTypeBytes(type);
  miTemporaryElement<miTriangleStripForm> strip(miOCTriangleStrip);
  strip.form.points.vertexType = type;
  strip.form.colourType = mesh->colourType;
  if (int error = miReserveLists(&strip.form.points, 1)) return error;
  strip.form.points.numLists = 1;
  miVertexList &list = strip.form.points.lists[0];
  // One buffer of two rows serves every strip and is refilled for each pair of rows.
  if (int error = miReservePoints(&list, CheckedSize(2) * m * size)) return error;
  list.numPoints = 2 * m;
  const miFacetList *meshFacets = mesh->facets;
  const uint32_t facetSize = meshFacets ? miFacetTypeBytes(meshFacets->facetType) : 0;
  // Facets are used only if there is one for each quad: a mesh with m = 4 and n = 3 needs 3 * 2 =
  // 6. With fewer, the strips go out without facet data.
  const bool withFacets = meshFacets && meshFacets->numFacets >= uint64_t(m - 1) * (n - 1);
  miFacetList facets = {withFacets ? meshFacets->facetType : uint32_t(DD_FACET_NONE), 2 * (m - 1), 0, nullptr};
  uint8_t *facetBlock = nullptr;
  if (withFacets && facetSize) {
    CheckedSize bytes = CheckedSize(2) * (m - 1) * facetSize;
    if (!bytes.fits() || !(facetBlock = static_cast<uint8_t *>(ServerAlloc(long(bytes.value())))))
      return ErrorBadAlloc;
  }
  facets.facets = facetBlock;
  strip.form.facets = &facets;
  int status = ErrorSuccess;
  // A failed strip ends the loop through status instead of returning, so the facet block is still
  // freed.
  for (uint32_t r = 1; r < n && status == ErrorSuccess; r++) {
    for (uint32_t c = 0; c < m; c++) {
      const uint8_t *upper = grid.points + (uint64_t(r - 1) * m + c) * fromSize;
      const uint8_t *lower = grid.points + (uint64_t(r) * m + c) * fromSize;
      // Upper and lower vertices alternate: with m = 3 and r = 1 the strip takes grid vertices 0,
      // 3, 1, 4, 2, 5.
      CopyVertex(upper, fromSize, addEdge, UpperRowEdges, edges, list.points + uint64_t(2 * c) * size, size);
      CopyVertex(lower, fromSize, addEdge, LowerRowEdges, edges, list.points + uint64_t(2 * c + 1) * size, size);
    }
    // Quad c becomes triangles 2c and 2c + 1 of the strip, so its facet is written twice.
    for (uint32_t c = 0; facetBlock && c + 1 < m; c++) {
      const uint8_t *quad = meshFacets->facets + (uint64_t(r - 1) * (m - 1) + c) * facetSize;
      std::memcpy(facetBlock + uint64_t(2 * c) * facetSize, quad, facetSize);
      std::memcpy(facetBlock + uint64_t(2 * c + 1) * facetSize, quad, facetSize);
    }
    status = strip.Render(renderer);
  }
  ServerFree(facetBlock);
  return status;
}
