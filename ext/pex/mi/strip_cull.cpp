// Face culling of triangle strips: each triangle is kept or dropped by the
// z of its facet normal in clip coordinates; a dropped triangle ends the
// output strip and the next kept one starts a new strip.
#include <cstring>

#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

namespace {

// Walks the strips and their facets with one running triangle number, so facet t has to belong to
// triangle t counted over the whole set. miCullTriangleStrips decides triangle by triangle and
// drives RunWriter: Start seeds a run with two vertices, Extend adds a vertex and its facet, End
// closes the run. Facets computed just for the test are not handed to the caller.
class RunWriter {
 public:
  RunWriter(miVertexListSet *out, miFacetList *facets, uint32_t vertexSize, uint32_t facetSize)
      : out_(out), facets_(facets), vertexSize_(vertexSize), facetSize_(facetSize) {}
  bool Open() const { return list_ != nullptr; }
  // `first` points at two adjacent vertices and `remaining` counts the points from the run's third
  // onward. Extend checks no bound, so all the room is reserved here: a run that starts at j = 4
  // of a 6-point strip reserves 2 + 2 = 4 vertices, points 2 to 5.
  int Start(const uint8_t *first, uint32_t remaining) {
    if (int error = miReserveLists(out_, out_->numLists + 1)) return error;
    list_ = &out_->lists[out_->numLists];
    if (int error = miReservePoints(list_, (CheckedSize(remaining) + 2) * vertexSize_)) return error;
    std::memcpy(list_->points, first, 2 * uint64_t(vertexSize_));
    list_->numPoints = 2;
    return ErrorSuccess;
  }
  void Extend(const uint8_t *vertex, const uint8_t *facet) {
    std::memcpy(list_->points + uint64_t(list_->numPoints++) * vertexSize_, vertex, vertexSize_);
    if (facets_) std::memcpy(facets_->facets + uint64_t(facets_->numFacets++) * facetSize_, facet, facetSize_);
  }
  // Does nothing when no run is open, so culled triangles in a row may each call it.
  void End() {
    if (list_ && list_->numPoints > 2) out_->numLists++;
    list_ = nullptr;
  }

 private:
  miVertexListSet *out_;
  miFacetList *facets_;
  uint32_t vertexSize_, facetSize_;
  miVertexList *list_ = nullptr;
};

}  // namespace

int miCullTriangleStrips(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                         miFacetList **outFacets) {
  *out = in;
  *outFacets = facets;
  const bool given = facets && facets->numFacets;
  miFacetList *tested = facets;
  // An empty list goes in as null, because miStripFacetNormals returns a list that has normals
  // unchanged.
  if (!miFacetsHaveNormal(facets) || !given)
    if (int error = miStripFacetNormals(context, in, given ? facets : nullptr, &tested)) return error;
  const uint16_t mode = context->stateTop->attrs->cullMode;
  const uint32_t facetSize = miFacetTypeBytes(tested->facetType), normalAt = miFacetColourBytes(tested->facetType);
  miVertexListSet *result = miNextScratchList(context);
  result->vertexType = in->vertexType;
  result->flags = in->flags;
  result->numLists = 0;
  miFacetList *kept = nullptr;
  if (given) {
    kept = miNextScratchFacets(context);
    if (int error = miReserveFacets(kept, CheckedSize(tested->numFacets) * facetSize)) return error;
    kept->facetType = tested->facetType;
    kept->numFacets = 0;
  }
  const uint32_t vertexSize = miVertexTypeBytes(in->vertexType);
  RunWriter run(result, kept, vertexSize, facetSize);
  uint64_t t = 0;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &strip = in->lists[i];
    for (uint32_t j = 2; j < strip.numPoints && t < tested->numFacets; j++, t++) {
      const uint8_t *facet = tested->facets + t * facetSize;
      float z;
      std::memcpy(&z, facet + normalAt + 8, 4);
      // A zero normal (z = 0) stays under mode 1 but is culled under the front-face modes.
      if (miFacetCulled(mode, z)) {
        run.End();
        continue;
      }
      const uint8_t *vertex = strip.points + uint64_t(j) * vertexSize;
      if (!run.Open())
        if (int error = run.Start(vertex - 2 * uint64_t(vertexSize), strip.numPoints - j)) return error;
      run.Extend(vertex, facet);
    }
    run.End();
  }
  *out = result;
  if (given) *outFacets = kept;
  return ErrorSuccess;
}
