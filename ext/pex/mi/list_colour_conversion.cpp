// The colours vertex and facet lists carry, converted into the rendering
// colour model into the next scratch list of the renderer's context; the
// other parts of each vertex or facet are copied as they are.
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "x_protocol.h"

namespace {

// A vertex type keeps its three-bit colour code shifted up by DD_VERT_COLOUR_SHIFT, while a facet
// type keeps the same code in its lowest three bits. Zero in either place means the list carries
// no colours.
constexpr uint16_t ColourBits = 7 << DD_VERT_COLOUR_SHIFT;
constexpr uint32_t FacetColourBits = 7;
constexpr uint32_t NormalBytes = 12, EdgeBytes = 4;

// The colour code of a list converted under the model.
uint16_t ModelColourCode(int16_t model) {
  // The code comes back unshifted: the facet path uses it as it is and the vertex path shifts it.
  // Any model without its own case gets 4.
  switch (model) {
    case miModelCie: return 7;
    case miModelHsv: return 5;
    case miModelHls: return 6;
    default: return 4;
  }
}

// Moving the facet code to its vertex position lets one lookup serve both kinds of list.
int16_t FacetColourType(uint32_t facetType) { return miVertexColourType(uint16_t((facetType & FacetColourBits) << DD_VERT_COLOUR_SHIFT)); }

}  // namespace

// Callers must go on with *out, which is the input list itself when there are no colours or they
// need no conversion. A result of 1 means that no converter exists for this pair of model and
// colour type.
int miConvertVertexColours(ddRenderer *renderer, miVertexListSet *in, int16_t model, miVertexListSet **out) {
  uint16_t type = in->vertexType;
  *out = in;
  if (!(type & ColourBits)) return ErrorSuccess;
  miColourConverter convert = miColourConverterFor(model, miVertexColourType(type));
  if (!convert) return 1;
  if (convert == miNoColourConversion) return ErrorSuccess;
  miVertexListSet *result = miNextScratchList(renderer->ddContext);
  if (int error = miReserveLists(result, in->numLists)) return error;
  uint16_t outType = uint16_t((type & ~ColourBits) | ModelColourCode(model) << DD_VERT_COLOUR_SHIFT);
  uint32_t pointBytes = miPointBytes(type), inBytes = miVertexTypeBytes(type), outBytes = miVertexTypeBytes(outType);
  // What follows the colour in a vertex, a normal and an edge flag word, is copied in one block.
  uint32_t rest = (type & DD_VERT_NORMAL ? NormalBytes : 0) + (type & DD_VERT_EDGE ? EdgeBytes : 0);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    // Lists of fewer than two points are dropped here, so later lists move down and an index into
    // the result need not match one into the input.
    if (from.numPoints < 2) continue;
    miVertexList &to = result->lists[kept];
    // Room is reserved for one point more than is copied: 4 points of 28 bytes reserve 140 bytes,
    // of which the loop fills 112.
    if (int error = miReservePoints(&to, (CheckedSize(from.numPoints) + 1) * outBytes)) return error;
    const uint8_t *src = from.points;
    uint8_t *dst = to.points;
    for (uint32_t v = 0; v < from.numPoints; v++) {
      std::memcpy(dst, src, pointBytes);
      const uint8_t *colour = src + pointBytes;
      uint8_t *converted = dst + pointBytes;
      // The converter moves both cursors past the colour it read and the one it wrote, so the copy
      // below starts right after each, even when the two colours differ in size.
      convert(renderer, &colour, &converted);
      std::memcpy(converted, colour, rest);
      src += inBytes;
      dst += outBytes;
    }
    to.numPoints = from.numPoints;
    kept++;
  }
  result->vertexType = outType;
  result->numLists = kept;
  *out = result;
  return ErrorSuccess;
}

// This works like the vertex version, but a facet starts with its colour, so nothing is copied
// ahead of it, and every facet is kept.
int miConvertFacetColours(ddRenderer *renderer, miFacetList *in, int16_t model, miFacetList **out) {
  *out = in;
  uint32_t type = in->facetType;
  if ((type & FacetColourBits) == 0) return ErrorSuccess;
  miColourConverter convert = miColourConverterFor(model, FacetColourType(type));
  if (!convert) return 1;
  if (convert == miNoColourConversion) return ErrorSuccess;
  miFacetList *result = miNextScratchFacets(renderer->ddContext);
  // Only the colour code and the normal bit reach the new type, which matches the two parts the
  // loop writes.
  uint32_t outType = ModelColourCode(model) + (type & DD_FACET_NORM);
  uint32_t inBytes = miFacetTypeBytes(type), outBytes = miFacetTypeBytes(outType);
  uint32_t rest = type & DD_FACET_NORM ? NormalBytes : 0;
  if (int error = miReserveFacets(result, CheckedSize(in->numFacets) * outBytes)) return error;
  const uint8_t *src = in->facets;
  uint8_t *dst = result->facets;
  for (uint32_t f = 0; f < in->numFacets; f++) {
    const uint8_t *colour = src;
    uint8_t *converted = dst;
    convert(renderer, &colour, &converted);
    std::memcpy(converted, colour, rest);
    src += inBytes;
    dst += outBytes;
  }
  result->facetType = outType;
  result->numFacets = in->numFacets;
  *out = result;
  return ErrorSuccess;
}
