// Copies of vertex lists into the next scratch header: unchanged (so that a
// later stage may consume the original), or with only some of each
// vertex's parts (level 1 draws bare coordinates).
#include <cstring>

#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"
#include "x_protocol.h"

namespace {

// The coordinates stay whether or not keep names them, and a part the input lacks is never added.
uint16_t TypeKeeping(uint16_t type, uint16_t keep) {
  uint16_t out = type & DD_VERT_COORDINATES;
  if (keep & miKeepColour) out |= type & uint16_t(7 << DD_VERT_COLOUR_SHIFT);
  if (keep & miKeepNormal) out |= type & DD_VERT_NORMAL;
  if (keep & miKeepEdge) out |= type & DD_VERT_EDGE;
  return out;
}

// Both layouts share the point type, so the point's size, in.colour, fits both. With a 12-byte
// point, colour and normal and a 4-byte edge, dropping the normal moves the edge from offset 36 to
// 24.
void CopyParts(const uint8_t *v, const miVertexLayout &in, uint8_t *o, const miVertexLayout &out, uint16_t type) {
  std::memcpy(o, v, in.colour);  // the point
  if (out.normal > out.colour) std::memcpy(o + out.colour, v + in.colour, out.normal - out.colour);
  if (type & DD_VERT_NORMAL) std::memcpy(o + out.normal, v + in.normal, 12);
  if (type & DD_VERT_EDGE) std::memcpy(o + out.edge, v + in.edge, 4);
}

}  // namespace

int miFilterVertexAttributes(miDDContext *context, miVertexListSet *in, miVertexListSet **out, uint16_t keep) {
  uint16_t type = TypeKeeping(in->vertexType, keep);
  const miVertexLayout inLayout = miVertexLayout::Of(in->vertexType), outLayout = miVertexLayout::Of(type);
  miVertexListSet *o = miNextScratchList(context);
  o->vertexType = type;
  o->flags = in->flags;
  // The lists are reserved before numLists is set, so a failure here leaves the old count
  // standing.
  if (int error = miReserveLists(o, in->numLists)) return error;
  o->numLists = in->numLists;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    miVertexList &to = o->lists[i];
    // An empty list keeps its place, so list i of the output matches list i of the input.
    to.numPoints = from.numPoints;
    if (!from.numPoints) continue;
    // CheckedSize carries the product, with room for one vertex beyond the list.
    if (int error = miReservePoints(&to, (CheckedSize(from.numPoints) + 1) * outLayout.size)) return error;
    for (uint32_t k = 0; k < from.numPoints; k++)
      CopyParts(from.points + uint64_t(k) * inLayout.size, inLayout, to.points + uint64_t(k) * outLayout.size,
                outLayout, type);
  }
  *out = o;
  return ErrorSuccess;
}

// Keeping every part leaves the type and layout unchanged, so the filter becomes a plain copy into
// separate blocks.
int miCopyVertexLists(miDDContext *context, miVertexListSet *in, miVertexListSet **out) {
  return miFilterVertexAttributes(context, in, out, miKeepCoordinates | miKeepColour | miKeepNormal | miKeepEdge);
}
