// The two vertex-list steps of surface edges: giving every vertex an edge
// flag that shows its edge, and splitting boundaries into the runs of
// edges whose flags show them (the flag of vertex i is the edge from i to
// i + 1).
#include <cstring>

#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/scratch_lists.h"
#include "x_protocol.h"

namespace {

constexpr uint32_t EdgeBytes = 4;
constexpr uint32_t EveryEdge = 0xFFFFFFFF;

uint32_t EdgeFlagOf(const uint8_t *vertex, uint32_t vertexBytes) {
  uint32_t flag;
  std::memcpy(&flag, vertex + vertexBytes - EdgeBytes, EdgeBytes);
  return flag;
}

// Appends a run of n vertices as the next list of the set.
int AppendRun(miVertexListSet *set, const uint8_t *first, uint32_t n, uint32_t vertexBytes) {
  if (int error = miReserveLists(set, set->numLists + 1)) return error;
  miVertexList &run = set->lists[set->numLists];
  if (int error = miReservePoints(&run, (CheckedSize(n) + 1) * vertexBytes)) return error;
  std::memcpy(run.points, first, uint64_t(n) * vertexBytes);
  run.numPoints = n;
  set->numLists++;
  return ErrorSuccess;
}

}  // namespace

int miAddEdgeFlags(miDDContext *context, miVertexListSet *in, miVertexListSet **out) {
  *out = in;
  if (in->vertexType & DD_VERT_EDGE) return ErrorSuccess;
  miVertexListSet *result = miNextScratchList(context);
  if (int error = miReserveLists(result, in->numLists)) return error;
  uint16_t outType = uint16_t(in->vertexType | DD_VERT_EDGE);
  uint32_t inBytes = miVertexTypeBytes(in->vertexType), outBytes = miVertexTypeBytes(outType);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    if (from.numPoints < 2) continue;
    miVertexList &to = result->lists[kept];
    if (int error = miReservePoints(&to, (CheckedSize(from.numPoints) + 1) * outBytes)) return error;
    for (uint32_t v = 0; v < from.numPoints; v++) {
      uint8_t *dst = to.points + uint64_t(v) * outBytes;
      std::memcpy(dst, from.points + uint64_t(v) * inBytes, inBytes);
      std::memcpy(dst + inBytes, &EveryEdge, EdgeBytes);
    }
    to.numPoints = from.numPoints;
    kept++;
  }
  result->vertexType = outType;
  result->numLists = kept;
  *out = result;
  return ErrorSuccess;
}

int miSplitAtInvisibleEdges(miDDContext *context, miVertexListSet *in, miVertexListSet **out) {
  *out = in;
  if (!(in->vertexType & DD_VERT_EDGE)) return ErrorSuccess;
  miVertexListSet *result = miNextScratchList(context);
  result->numLists = 0;
  result->vertexType = in->vertexType;
  uint32_t bytes = miVertexTypeBytes(in->vertexType);
  for (uint32_t i = 0; i < in->numLists; i++) {
    const miVertexList &from = in->lists[i];
    if (from.numPoints < 2) continue;
    const uint8_t *runStart = nullptr;
    uint32_t runLength = 0;
    for (uint32_t v = 0; v < from.numPoints; v++) {
      const uint8_t *vertex = from.points + uint64_t(v) * bytes;
      if (EdgeFlagOf(vertex, bytes)) {
        if (!runStart) runStart = vertex;
        runLength++;
        continue;
      }
      // A hidden edge ends the open run at this vertex.
      if (!runStart) continue;
      if (int error = AppendRun(result, runStart, runLength + 1, bytes)) return error;
      runStart = nullptr;
      runLength = 0;
    }
    if (runStart && runLength >= 2)
      if (int error = AppendRun(result, runStart, runLength, bytes)) return error;
  }
  *out = result;
  return ErrorSuccess;
}
