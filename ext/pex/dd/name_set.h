// PEX name sets: sets of the names 0 to 255, the resource with the users
// that keep it alive after its client frees it, the device layer's
// operations on sets, and the filter test that decides whether primitives
// under a current name set are highlighted, invisible or pickable.
#pragma once
#include <cstdint>

#include "resource.h"

struct PEXTypedList;
struct PEXReplyBuffer;

constexpr uint32_t PEXNameCount = 256;

// Name n is bit n mod 32 of word n / 32.
struct ddNameBits {
  uint32_t words[PEXNameCount / 32];
  bool has(uint32_t name) const { return name < PEXNameCount && (words[name / 32] >> (name % 32)) & 1; }
  bool empty() const;
  // Whether the two sets share a name.
  bool meets(const ddNameBits &other) const;
};

struct ddNameSet {
  PEXTypedList *wksRefs;   // workstation handles, one entry per use
  PEXTypedList *rendRefs;  // renderers, one entry per use
  uint32_t refCount;       // counted references (pick devices, pick measures, pipeline contexts)
  uint32_t nameCount;
  ddNameBits names;
  uint8_t freed;  // the resource was freed
};

// The value registered under PEX.nameSetType.
struct ddNameSetHandle {
  uint32_t id;  // PEXAlreadyFreed once freed while still used
  ddNameSet *nameSet;
};

// The id a reply reports for a name set slot: 0 for none.
inline uint32_t ddIdOf(const ddNameSetHandle *set) { return set ? set->id : 0; }

enum ddNameSetAction : uint16_t { PEXNameSetAdd = 0, PEXNameSetRemove = 1, PEXNameSetReplace = 2 };

// 0, BadAlloc (nothing kept) or BadValue.
int ddCreateNameSet(ddNameSetHandle *handle);
int ddCopyNameSet(ddNameSetHandle *source, ddNameSetHandle *destination);
// Appends the names in increasing order, 32 bits each.
int ddGetNameSet(ddNameSetHandle *handle, uint32_t *count, PEXReplyBuffer *reply);
// count names of 32 bits in the server's byte order; names of 256 and
// above are ignored.
int ddChangeNameSet(ddNameSetHandle *handle, uint16_t action, uint32_t count, const uint8_t *names);
int ddDeleteNameSetResource(void *handle, ResourceId id);
// kind PEXRefWorkstation or PEXRefRenderer: one use more or (remove) one
// less; PEXRefCounted or PEXRefPickCounted: a counted reference.  A freed
// set goes with its last user.  0, BadAlloc or BadValue.
int ddUpdateNameSetRefs(ddNameSetHandle *handle, void *referrer, int kind, bool remove);

// What the filter test reads: the renderer's purpose and name-set filters
// (null: no set) and its rendering context's pick and search sets.
enum ddTraversalPurpose : uint16_t { PEXTraverseRender = 0, PEXTraversePick = 1, PEXTraverseSearch = 2 };
struct ddNameFilters {
  uint16_t traversalPurpose;
  const ddNameBits *highlightIncl, *highlightExcl;
  const ddNameBits *invisibilityIncl, *invisibilityExcl;
  ddNameBits pickIncl, pickExcl;
  ddNameBits searchNormalIncl, searchNormalExcl, searchInvertedIncl, searchInvertedExcl;
};
// Filter flags of a current name set: bit 0 highlighted, bit 1 invisible,
// bit 2 passes the pick or search filter.
enum ddFilterFlag : uint16_t { PEXHighlighted = 1, PEXInvisible = 2, PEXPassesFilter = 4 };
uint16_t ddComputeFilterFlags(const ddNameFilters &filters, const ddNameBits &current);
