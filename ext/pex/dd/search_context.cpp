// The search context record: its defaults, its attribute list read from a
// request and written to a reply, copying between contexts, and the counted
// references its start path and filter pairs hold.
#include "ext/pex/dd/search_context.h"

#include <memory>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

namespace {

// Pair arrays are sized in multiples of this many pairs.
constexpr uint32_t PairGrowth = 20;
constexpr uint64_t WireEntrySize = 8;  // two 32-bit ids, or an id and an offset

struct ListFree {
  void operator()(PEXTypedList *list) const { PEXTypedListFree(list); }
};
using OwnedList = std::unique_ptr<PEXTypedList, ListFree>;

// Counts one reference per path element, so a structure that occurs twice in the path is counted
// twice. Taking and dropping must therefore see the same list contents.
void PathRefs(const PEXTypedList *path, bool remove) {
  for (uint32_t i = 0; i < path->count; i++)
    ddUpdateStructureRefs(PEXTypedListItems<ddElementRef>(path)[i].structure, nullptr, ddRefPickPath, remove);
}

// Each pair holds two references, one for each of its sets, recorded with the context as their
// owner.
void PairRefs(ddSearchContext *owner, const ddFilterPairList &list, bool remove) {
  for (uint32_t i = 0; i < list.count; i++)
    for (ddNameSetHandle *set : {list.items[i].incl, list.items[i].excl})
      ddUpdateNameSetRefs(set, owner, PEXRefCounted, remove);
}

// The context takes the new path (already referenced); the old one goes.
void ReplacePath(ddSearchContext *context, PEXTypedList *path) {
  // The old path may be null when ddFreeSearchContext cleans up a context whose creation failed
  // partway.
  if (context->startPath) {
    PathRefs(context->startPath, true);
    PEXTypedListFree(context->startPath);
  }
  context->startPath = path;
}

// The list takes count pairs in an array of capacity (at least count).
int ReplacePairs(ddSearchContext *context, ddFilterPairList *list, const ddFilterPair *pairs, uint32_t count,
                 uint32_t capacity) {
  // Allocated before anything else changes, so on failure the old list and its references stay as
  // they were.
  auto *items = static_cast<ddFilterPair *>(ServerAllocZeroed(uint64_t(capacity) * sizeof(ddFilterPair)));
  if (!items) return ErrorBadAlloc;
  for (uint32_t i = 0; i < count; i++) items[i] = pairs[i];
  ddFilterPairList fresh = {count, capacity, items};
  // New references are taken before the old ones are dropped. A name set that is in both lists
  // thus never loses its last reference in between.
  PairRefs(context, fresh, false);
  PairRefs(context, *list, true);
  ServerFree(list->items);
  *list = fresh;
  return ErrorSuccess;
}

// Rounds up to a multiple of 20, with 20 as the least: 0 gives 20, 20 gives 20 and 21 gives 40.
// The sum is done in 64 bits so that a count near the 32-bit limit does not wrap.
uint32_t CapacityFor(uint32_t count) {
  uint64_t rounded = (uint64_t(count) + PairGrowth - 1) / PairGrowth * PairGrowth;
  return rounded == 0 ? PairGrowth : uint32_t(rounded);
}

// The path is built aside and its references are taken only once every structure has been found.
// An unknown id or a failed allocation therefore leaves the old path in place with no references
// to undo.
int ReadStartPath(ddSearchContext *context, ddWireReader &data, uint32_t *badId) {
  uint32_t count = data.Card32();
  // The count comes from the request, so it is checked against the bytes that remain before any
  // entry is read.
  if (!data.Holds(count, WireEntrySize)) return ErrorBadLength;
  OwnedList path(PEXTypedListCreate(PEXListElementRefs));
  if (!path) return ErrorBadAlloc;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t sid = data.Card32(), offset = data.Card32();
    auto *structure = static_cast<ddStructureHandle *>(FindResourceByType(sid, PEX.structureType));
    if (!structure) {
      *badId = sid;
      return PEXErrorCode(PEXStructureError);
    }
    const ddElementRef entry = {structure, offset};
    if (PEXTypedListAdd(&entry, 1, path.get())) return ErrorBadAlloc;
  }
  // References come before the swap, as ReplacePath expects, and also keep structures shared by
  // both paths alive while the old path is dropped.
  PathRefs(path.get(), false);
  ReplacePath(context, path.release());
  return ddValidateStructurePath(context->startPath);
}

int ReadPairs(ddSearchContext *context, ddFilterPairList *list, ddWireReader &data, uint32_t *badId) {
  uint32_t count = data.Card32();
  if (!data.Holds(count, WireEntrySize)) return ErrorBadLength;
  // The extra byte keeps the size above zero for an empty list, so a null result can only mean
  // that memory ran out.
  auto *pairs = static_cast<ddFilterPair *>(ServerAllocZeroed(uint64_t(count) * sizeof(ddFilterPair) + 1));
  if (!pairs) return ErrorBadAlloc;
  std::unique_ptr<ddFilterPair, void (*)(void *)> owned(pairs, ServerFree);
  for (uint32_t i = 0; i < count; i++) {
    // Each pair is read as inclusion set, then exclusion set. Both ids must name existing sets, so
    // stored pairs hold no null handles and WritePairs can read their ids without a test.
    for (ddNameSetHandle **set : {&pairs[i].incl, &pairs[i].excl}) {
      uint32_t id = data.Card32();
      *set = static_cast<ddNameSetHandle *>(FindResourceByType(id, PEX.nameSetType));
      if (!*set) {
        *badId = id;
        return PEXErrorCode(PEXNameSetError);
      }
    }
  }
  // ReplacePairs copies the pairs into its own array; the temporary one is freed on return.
  return ReplacePairs(context, list, pairs, count, CapacityFor(count));
}

// Takes exactly one item bit. The inverted list has no case of its own and is reached through the
// default. Plain values are stored without a check, so the caller has to test data.ok()
// afterwards.
int ReadItem(ddSearchContext *context, uint32_t item, ddWireReader &data, uint32_t *badId) {
  switch (item) {
    case PEXSCPosition: data.Floats(context->position, 3); break;
    case PEXSCDistance: context->distance = data.Float(); break;
    case PEXSCCeiling: context->ceiling = data.Card16Word(); break;
    case PEXSCModelClipFlag: context->modelClipFlag = uint8_t(data.Card32()); break;
    case PEXSCStartPath: return ReadStartPath(context, data, badId);
    case PEXSCNormalList: return ReadPairs(context, &context->normalList, data, badId);
    default: return ReadPairs(context, &context->invertedList, data, badId);
  }
  return ErrorSuccess;
}

void WritePairs(ddWireWriter &out, const ddFilterPairList &list) {
  out.Card32(list.count);
  for (uint32_t i = 0; i < list.count; i++) {
    out.Card32(list.items[i].incl->id);
    out.Card32(list.items[i].excl->id);
  }
}

}  // namespace

// The record starts zeroed, so distance, position, flags and both pair counts are 0. The lists
// start empty but with room for 20 pairs each.
ddSearchContext *ddCreateSearchContext(uint32_t id) {
  auto *context = static_cast<ddSearchContext *>(ServerAllocZeroed(sizeof(ddSearchContext)));
  if (!context) return nullptr;
  context->scId = id;
  context->scStatus = PEXNotFound;
  context->ceiling = 1;
  context->startPath = PEXTypedListCreate(PEXListElementRefs);
  context->normalList.items = static_cast<ddFilterPair *>(ServerAllocZeroed(PairGrowth * sizeof(ddFilterPair)));
  context->invertedList.items = static_cast<ddFilterPair *>(ServerAllocZeroed(PairGrowth * sizeof(ddFilterPair)));
  context->normalList.capacity = context->invertedList.capacity = PairGrowth;
  // One test covers all three allocations. The zero pair counts let ddFreeSearchContext run on the
  // half-built record without dropping references that were never taken.
  if (!context->startPath || !context->normalList.items || !context->invertedList.items) {
    ddFreeSearchContext(context);
    return nullptr;
  }
  return context;
}

// References are dropped while the lists that name them still exist; only then are the arrays and
// the record freed.
void ddFreeSearchContext(ddSearchContext *context) {
  ReplacePath(context, nullptr);
  for (ddFilterPairList *list : {&context->normalList, &context->invertedList}) {
    PairRefs(context, *list, true);
    ServerFree(list->items);
  }
  ServerFree(context);
}

int PEXDeleteSearchContextResource(void *context, ResourceId) {
  ddFreeSearchContext(static_cast<ddSearchContext *>(context));
  return 0;
}

// Values are packed in ascending order of their mask bits, with nothing in place of absent items.
// Items are stored as they are read, so those before a failing one keep their new values. badId
// stays 0 unless an id lookup fails.
int PEXParseSearchContextAttributes(ddSearchContext *context, uint32_t mask, const uint8_t *values, uint64_t size,
                                    uint32_t *badId) {
  ddWireReader data(values, size);
  *badId = 0;
  // Relies on PEXSCAllItems being a run of bits from bit 0 up: the loop ends at the first bit
  // outside it.
  for (uint32_t item = 1; item & PEXSCAllItems; item <<= 1) {
    if (!(mask & item)) continue;
    if (int error = ReadItem(context, item, data, badId)) return error;
    if (!data.ok()) return ErrorBadLength;
  }
  return ErrorSuccess;
}

// Structures and name sets are shared between the two contexts, not duplicated; the destination
// takes its own references to them. If memory runs out, items copied before that point stay
// copied.
int ddCopySearchContext(const ddSearchContext *source, ddSearchContext *destination, uint32_t mask) {
  if (source == destination) return ErrorSuccess;
  if (mask & PEXSCPosition)
    for (int i = 0; i < 3; i++) destination->position[i] = source->position[i];
  if (mask & PEXSCDistance) destination->distance = source->distance;
  if (mask & PEXSCCeiling) destination->ceiling = source->ceiling;
  if (mask & PEXSCModelClipFlag) destination->modelClipFlag = source->modelClipFlag;
  if (mask & PEXSCStartPath) {
    // The copy is completed before the destination is touched, so a failure here keeps its old
    // path.
    OwnedList path(PEXTypedListCreate(PEXListElementRefs));
    if (!path || PEXTypedListCopy(source->startPath, path.get())) return ErrorBadAlloc;
    PathRefs(path.get(), false);
    ReplacePath(destination, path.release());
  }
  // The two arrays run in parallel, and the shift below relies on the inverted list's bit directly
  // following that of the normal list.
  const ddFilterPairList *from[] = {&source->normalList, &source->invertedList};
  ddFilterPairList *to[] = {&destination->normalList, &destination->invertedList};
  for (int k = 0; k < 2; k++)
    if (mask & (PEXSCNormalList << k))
      if (ReplacePairs(destination, to[k], from[k]->items, from[k]->count, from[k]->capacity)) return ErrorBadAlloc;
  return ErrorSuccess;
}

// Lists are written as a count followed by pairs of 32-bit words, the same layout that
// ReadStartPath and ReadPairs take in.
int ddWriteSearchContextItems(const ddSearchContext *context, uint32_t mask, PEXReplyBuffer *reply) {
  ddWireWriter out(reply);
  if (mask & PEXSCPosition) out.Floats(context->position, 3);
  if (mask & PEXSCDistance) out.Float(context->distance);
  if (mask & PEXSCCeiling) out.Card16Word(context->ceiling);
  if (mask & PEXSCModelClipFlag) out.Card32(context->modelClipFlag);
  if (mask & PEXSCStartPath) {
    const PEXTypedList *path = context->startPath;
    out.Card32(path->count);
    for (uint32_t i = 0; i < path->count; i++) {
      const ddElementRef &entry = PEXTypedListItems<ddElementRef>(path)[i];
      out.Card32(entry.structure->sid);
      out.Card32(entry.offset);
    }
  }
  if (mask & PEXSCNormalList) WritePairs(out, context->normalList);
  if (mask & PEXSCInvertedList) WritePairs(out, context->invertedList);
  // Single writes are not checked; the writer's status is tested once, here, for all of them.
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}
