// The storage of the rendering context's scratch vertex and facet lists:
// a step that writes into one makes its list array and each list's points
// big enough, keeping what the list had when memory runs out; storage only
// grows, and lives as long as the context.
#pragma once
#include <cstdint>

#include "client_values.h"
#include "ext/pex/mi/oc_forms.h"

// The list array holds at least n lists (rounded up to 16), the new
// entries zeroed.  0 or BadAlloc.
int miReserveLists(miVertexListSet *set, uint32_t n);
// A list's points take at least `bytes`.  0 or BadAlloc.
int miReservePoints(miVertexList *list, CheckedSize bytes);
// A facet list's storage takes at least `bytes`.  0 or BadAlloc.
int miReserveFacets(miFacetList *facets, CheckedSize bytes);
// Frees every list's points and the list array of a scratch set.
void miFreeScratchSet(miVertexListSet *set);

// Byte sizes of the parts of a vertex of a type: its point, its colour.
uint32_t miPointBytes(uint16_t vertexType);
uint32_t miVertexColourBytes(uint16_t vertexType);
