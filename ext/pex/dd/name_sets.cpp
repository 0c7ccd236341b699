// Name sets in the device layer: making, copying, changing and reading
// sets, telling their users of a change, the users' references that keep a
// freed set alive, and the filter test.
#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// Repeats and names of 256 and above are passed over, which keeps nameCount equal to the number of
// bits set; ddGetNameSet sizes its reply by that. Name 37 is bit 5 of word 1.
void Add(ddNameSet *set, uint32_t name) {
  if (name >= PEXNameCount || set->names.has(name)) return;
  set->names.words[name / 32] |= 1u << (name % 32);
  set->nameCount++;
}

void Remove(ddNameSet *set, uint32_t name) {
  // has() is false for names out of range too, so the word index below stays inside the array.
  if (!set->names.has(name)) return;
  set->names.words[name / 32] &= ~(1u << (name % 32));
  set->nameCount--;
}

void FreeSet(ddNameSet *set) {
  PEXTypedListFree(set->wksRefs);
  PEXTypedListFree(set->rendRefs);
  ServerFree(set);
}

bool Unused(const ddNameSet *set) {
  return set->refCount == 0 && set->wksRefs->count == 0 && set->rendRefs->count == 0;
}

// Frees set and handle together once the resource is gone and no reference is left. The handle may
// be invalid afterwards, so callers do this last.
void FreeWhenDone(ddNameSetHandle *handle) {
  if (!handle->nameSet->freed || !Unused(handle->nameSet)) return;
  FreeSet(handle->nameSet);
  ServerFree(handle);
}

void TellUsers(ddNameSetHandle *handle) {
  ddTellNameSetUsers(handle, handle->nameSet->rendRefs, handle->nameSet->wksRefs);
}

}  // namespace

bool ddNameBits::empty() const {
  for (uint32_t word : words)
    if (word) return false;
  return true;
}

bool ddNameBits::meets(const ddNameBits &other) const {
  for (uint32_t i = 0; i < PEXNameCount / 32; i++)
    if (words[i] & other.words[i]) return true;
  return false;
}

int ddCreateNameSet(ddNameSetHandle *handle) {
  auto *set = static_cast<ddNameSet *>(ServerAllocZeroed(sizeof(ddNameSet)));
  if (!set) return ErrorBadAlloc;
  set->wksRefs = PEXTypedListCreate(PEXListWorkstations);
  set->rendRefs = PEXTypedListCreate(PEXListReferrers);
  // Either list may be missing here, so FreeSet gets a set made only in part; handle->nameSet is
  // assigned after all has succeeded.
  if (!set->wksRefs || !set->rendRefs) {
    FreeSet(set);
    return ErrorBadAlloc;
  }
  handle->nameSet = set;
  return ErrorSuccess;
}

int ddCopyNameSet(ddNameSetHandle *source, ddNameSetHandle *destination) {
  // Names and count are copied as a pair; the reference lists, refCount and freed stay the
  // destination's own.
  destination->nameSet->names = source->nameSet->names;
  destination->nameSet->nameCount = source->nameSet->nameCount;
  TellUsers(destination);
  return ErrorSuccess;
}

int ddGetNameSet(ddNameSetHandle *handle, uint32_t *count, PEXReplyBuffer *reply) {
  const ddNameSet *set = handle->nameSet;
  // Room for the whole set is taken at once, from nameCount. For {3, 200} that is 8 bytes, and the
  // scan stops after 200.
  uint8_t *at = PEXReplyAppend(reply, 4 * uint64_t(set->nameCount));
  if (!at) return ErrorBadAlloc;
  uint32_t written = 0;
  for (uint32_t name = 0; name < PEXNameCount && written < set->nameCount; name++)
    if (set->names.has(name)) PEXStore32(at + 4 * written++, name);
  *count = written;
  return ErrorSuccess;
}

int ddChangeNameSet(ddNameSetHandle *handle, uint16_t action, uint32_t count, const uint8_t *names) {
  ddNameSet *set = handle->nameSet;
  // Refused before Replace clears the set, so a bad action leaves it as it was.
  if (action > PEXNameSetReplace) return ErrorBadValue;
  if (action == PEXNameSetReplace) {
    set->names = {};
    set->nameCount = 0;
  }
  // Replace adds into the emptied set: the names 5, 5, 300 leave one name and a nameCount of 1.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t name = PEXLoad32(names + 4 * uint64_t(i));
    action == PEXNameSetRemove ? Remove(set, name) : Add(set, name);
  }
  TellUsers(handle);
  return ErrorSuccess;
}

int ddDeleteNameSetResource(void *value, ResourceId) {
  auto *handle = static_cast<ddNameSetHandle *>(value);
  if (!handle) return 0;
  // freed must be set before FreeWhenDone looks at it. If users remain, the handle lives on and
  // ddIdOf gives them PEXAlreadyFreed.
  handle->nameSet->freed = 1;
  handle->id = PEXAlreadyFreed;
  FreeWhenDone(handle);
  return 0;
}

int ddUpdateNameSetRefs(ddNameSetHandle *handle, void *referrer, int kind, bool remove) {
  ddNameSet *set = handle->nameSet;
  switch (kind) {
    case PEXRefWorkstation:
    case PEXRefRenderer: {
      PEXTypedList *list = kind == PEXRefWorkstation ? set->wksRefs : set->rendRefs;
      if (remove)
        PEXTypedListRemove(&referrer, list);
      else if (PEXTypedListAdd(&referrer, 1, list))
        return ErrorBadAlloc;
      break;
    }
    // A removal at 0 is ignored; wrapping the unsigned count would keep a freed set for good.
    case PEXRefCounted:
    case PEXRefPickCounted:
      if (!remove)
        set->refCount++;
      else if (set->refCount > 0)
        set->refCount--;
      break;
    default: return ErrorBadValue;
  }
  FreeWhenDone(handle);
  return ErrorSuccess;
}

uint16_t ddComputeFilterFlags(const ddNameFilters &filters, const ddNameBits &current) {
  uint16_t flags = 0;
  // Search is decided before the empty test below because an empty current set can pass: two empty
  // normal sets admit anything, two empty inverted sets reject nothing. Otherwise the inverted
  // pair turns down what it selects: with normal and inverted inclusion {5} and no exclusions, {5}
  // fails; with 5 in the inverted exclusion as well, it passes.
  if (filters.traversalPurpose == PEXTraverseSearch) {
    bool normalEmpty = filters.searchNormalIncl.empty() && filters.searchNormalExcl.empty();
    bool normalIn = normalEmpty || filters.searchNormalIncl.meets(current);
    bool normalOut = !normalEmpty && filters.searchNormalExcl.meets(current);
    bool invertedEmpty = filters.searchInvertedIncl.empty() && filters.searchInvertedExcl.empty();
    bool invertedIn = !invertedEmpty && filters.searchInvertedIncl.meets(current);
    bool invertedOut = invertedEmpty || filters.searchInvertedExcl.meets(current);
    if (normalIn && !normalOut && (!invertedIn || invertedOut)) flags |= PEXPassesFilter;
  }
  // Without names nothing is highlighted, invisible or picked, and the render purpose gets 0 as
  // well.
  if (current.empty()) return flags;
  // A null inclusion set lets nothing through, a null exclusion set holds nothing back, and
  // exclusion wins when both are met.
  auto passes = [&](const ddNameBits *incl, const ddNameBits *excl) {
    return incl && incl->meets(current) && (!excl || !excl->meets(current));
  };
  if (passes(filters.highlightIncl, filters.highlightExcl)) flags |= PEXHighlighted;
  if (passes(filters.invisibilityIncl, filters.invisibilityExcl)) flags |= PEXInvisible;
  if (filters.traversalPurpose == PEXTraversePick && filters.pickIncl.meets(current) &&
      !filters.pickExcl.meets(current))
    flags |= PEXPassesFilter;
  if (filters.traversalPurpose == PEXTraverseRender) flags |= PEXPassesFilter;
  return flags;
}
