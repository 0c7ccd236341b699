// Growing the scratch lists of a rendering context.
#include "ext/pex/mi/scratch_lists.h"

#include <cstring>

#include "allocator.h"
#include "ext/pex/mi/oc_layout.h"
#include "x_protocol.h"

namespace {

// The list array grows in steps of this many entries, so small increases seldom reallocate.
constexpr uint32_t ListStep = 16;

}  // namespace

int miReserveLists(miVertexListSet *set, uint32_t n) {
  if (n <= set->maxLists) return ErrorSuccess;
  // Rounds up to a multiple of ListStep: 17 becomes 32 and 16 stays 16.
  CheckedSize lists = (CheckedSize(n) + (ListStep - 1));
  lists = CheckedSize(lists.value() / ListStep * ListStep);
  CheckedSize bytes = lists * sizeof(miVertexList);
  if (!bytes.fits()) return ErrorBadAlloc;
  auto *grown = static_cast<miVertexList *>(ServerRealloc(set->lists, long(bytes.value())));
  if (!grown) return ErrorBadAlloc;
  // Zeroed entries have null points and no bytes, so miReservePoints can grow them and
  // miFreeScratchSet can free them even if they were never used.
  std::memset(grown + set->maxLists, 0, (lists.value() - set->maxLists) * sizeof(miVertexList));
  set->lists = grown;
  set->maxLists = uint32_t(lists.value());
  return ErrorSuccess;
}

int miReservePoints(miVertexList *list, CheckedSize bytes) {
  if (!bytes.fits()) return ErrorBadAlloc;
  if (bytes.value() <= list->bytesAllocated) return ErrorSuccess;
  // The list is changed only after success; when reallocation fails, the old block and its size
  // remain valid.
  auto *grown = static_cast<uint8_t *>(ServerRealloc(list->points, long(bytes.value())));
  if (!grown) return ErrorBadAlloc;
  list->points = grown;
  list->bytesAllocated = uint32_t(bytes.value());
  return ErrorSuccess;
}

int miReserveFacets(miFacetList *facets, CheckedSize bytes) {
  if (!bytes.fits()) return ErrorBadAlloc;
  if (bytes.value() <= facets->bytesAllocated) return ErrorSuccess;
  auto *grown = static_cast<uint8_t *>(ServerRealloc(facets->facets, long(bytes.value())));
  if (!grown) return ErrorBadAlloc;
  facets->facets = grown;
  facets->bytesAllocated = uint32_t(bytes.value());
  return ErrorSuccess;
}

void miFreeScratchSet(miVertexListSet *set) {
  // Runs to maxLists, not numLists, because entries past the current count may hold points from an
  // earlier, larger use.
  for (uint32_t i = 0; i < set->maxLists; i++) ServerFree(set->lists[i].points);
  ServerFree(set->lists);
  *set = {};
}

uint32_t miPointBytes(uint16_t vertexType) { return miVertexTypeBytes(vertexType & DD_VERT_COORDINATES); }

// Masks out all but the three colour bits, so the size excludes the point and any normal.
uint32_t miVertexColourBytes(uint16_t vertexType) {
  return miVertexTypeBytes(uint16_t(vertexType & (7 << DD_VERT_COLOUR_SHIFT)));
}
