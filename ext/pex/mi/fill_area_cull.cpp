// Face culling of fill areas: an area and all its boundaries (holes
// included) survive or go together, by the z of its one facet normal in
// clip coordinates.
#include <cstring>

#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/surface_stages.h"
#include "x_protocol.h"

int miCullFillAreas(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                    miFacetList **outFacets) {
  *out = in;
  *outFacets = facets;
  bool given = facets && facets->numFacets > 0;
  miFacetList *tested = facets;
  if (!given || !miFacetsHaveNormal(facets))
    if (int error = miFillAreaNormal(context, in, given ? facets : nullptr, &tested)) return error;
  if (given) *outFacets = tested;
  float normal[3];
  std::memcpy(normal, tested->facets + miFacetColourBytes(tested->facetType), sizeof normal);
  if (!miFacetCulled(context->stateTop->attrs->cullMode, normal[2])) return ErrorSuccess;
  miVertexListSet *none = miNextScratchList(context);
  none->vertexType = in->vertexType;
  none->flags = in->flags;
  none->numLists = 0;
  *out = none;
  return ErrorSuccess;
}
