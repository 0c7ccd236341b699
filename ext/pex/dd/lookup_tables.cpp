// The device-independent layer of lookup tables: making, copying and
// freeing tables, their users' references, the per-generation defaults,
// the range checks of the entry operations and the dispatch to the table's
// own procedures, and the entry a renderer draws with.
#include <cstring>

#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

// Reply bytes reserved per entry before a multi-entry reply, by type.
constexpr uint32_t ReplySpace[PEXLutTypeCount + 1] = {0, 68, 52, 60, 268, 52, 16, 72, 20, 292, 72, 40, 44};
// Manages a table through two objects: the ddLutHandle that others point to and the header behind
// it. The handle's type selects a row of ddLutTypeProcs for making a table and releasing its
// entries; once it is made, entry work goes through the procedures stored in the header. A table
// dies when its resource id has been freed and both reference lists are empty, so
// ddDeleteLookupTableResource and ddUpdateLutRefs both test for this. Defaults are set up by the
// first creation or the first render lookup, whichever comes first.
constexpr uint32_t LastIndex = 65535;

int Reserve(PEXReplyBuffer *reply, uint16_t type, uint16_t count) {
  // Ten view entries (type 9) want 10 * 292 = 2920 bytes. The buffer is grown when less than that
  // remains behind writePosition, and the callers turn a nonzero result into BadAlloc.
  uint64_t wanted = uint64_t(count) * ReplySpace[type];
  uint64_t left = reply->size - uint64_t(reply->writePosition - reply->data);
  return left < wanted ? PEXGrowReplyBuffer(reply, wanted) : ErrorSuccess;
}

// Index 0 on a table that starts at 1, or a range past the last index.
bool BadRange(const ddLookupTable *header, uint16_t start, uint32_t count) {
  // The sum is taken in 32 bits, so start 65000 with count 1000 gives 66000 and is refused; in 16
  // bits it would wrap to 464 and pass. Start 0 is refused on a table that starts at 1 even when
  // count is 0.
  return (start == 0 && header->startIndex != 0) || uint32_t(start) + count > LastIndex;
}

// PEXTypedListFree has to accept null, since ddCreateLookupTable also comes here when it could
// make just one of the lists, or neither.
void FreeLists(ddLookupTable *header) {
  PEXTypedListFree(header->wksRefs);
  PEXTypedListFree(header->rendRefs);
  header->wksRefs = header->rendRefs = nullptr;
}

bool Unused(const ddLookupTable *header) { return header->wksRefs->count == 0 && header->rendRefs->count == 0; }

void FreeTableAndHandle(ddLutHandle *handle) {
  ddFreeLookupTable(handle);
  ServerFree(handle);
}

// Writes count entries from start through the table's getEntry.
int WriteEntries(ddLutHandle *handle, uint16_t start, uint16_t count, uint16_t valueType, PEXReplyBuffer *reply) {
  uint16_t status = 0;
  // The cast wraps past 65535: start 65534 with count 4 asks for 65534, 65535, 0 and 1.
  // ddGetTableEntries checks the range first, so this arises from ddGetPredefinedEntries alone.
  for (uint32_t i = 0; i < count; i++)
    if (int error = handle->header->procs.getEntry(handle, uint16_t(start + i), valueType, &status, reply))
      return error;
  return ErrorSuccess;
}

}  // namespace

int ddCreateLookupTable(DrawableHeader *drawable, ddLutHandle *handle) {
  handle->header = nullptr;
  auto *header = static_cast<ddLookupTable *>(ServerAllocZeroed(sizeof(ddLookupTable)));
  if (!header) return ErrorBadAlloc;
  header->drawType = drawable->type;
  header->drawClass = drawable->windowClass;
  header->drawDepth = drawable->depth;
  header->drawBitsPerPixel = drawable->bitsPerPixel;
  header->rootDepth = drawable->screen->rootDepth;
  header->rootVisual = drawable->screen->rootVisual;
  header->wksRefs = PEXTypedListCreate(PEXListWorkstations);
  header->rendRefs = PEXTypedListCreate(PEXListReferrers);
  if (!header->wksRefs || !header->rendRefs) {
    FreeLists(header);
    ServerFree(header);
    return ErrorBadAlloc;
  }
  ddInitLutDefaults();
  // The type's create procedure stores the header in the handle.
  if (int error = ddLutTypeProcs[handle->lutType].create(handle, header)) {
    FreeLists(header);
    // Frees the bare array without releaseEntries, so a create procedure that fails must leave no
    // entry owning anything. The header starts zeroed, so entries is null if the failure came
    // before the array was made.
    ServerFree(header->entries);
    ServerFree(header);
    handle->header = nullptr;
    return error;
  }
  return ErrorSuccess;
}

void ddFreeLookupTable(ddLutHandle *handle) {
  ddLookupTable *header = handle->header;
  if (!header) return;
  FreeLists(header);
  // Must run before the header is freed, since it reads the header to find the entries. Clearing
  // handle->header afterwards makes a second call do nothing.
  ddLutTypeProcs[handle->lutType].releaseEntries(header, handle->lutType);
  ServerFree(header);
  handle->header = nullptr;
}

int ddDeleteLookupTableResource(void *value, ResourceId) {
  auto *handle = static_cast<ddLutHandle *>(value);
  if (!handle) return 0;
  // With a renderer still attached, the handle stays valid under the id PEXAlreadyFreed, which is
  // what ddIdOf then reports, until that last reference is dropped.
  handle->header->freed = 1;
  handle->id = PEXAlreadyFreed;
  if (Unused(handle->header)) FreeTableAndHandle(handle);
  return 0;
}

int ddUpdateLutRefs(ddLutHandle *handle, void *referrer, int kind, int action) {
  ddLookupTable *header = handle->header;
  PEXTypedList *list = kind == PEXRefWorkstation ? header->wksRefs
                       : kind == PEXRefRenderer  ? header->rendRefs
                                                 : nullptr;
  if (!list) return ErrorBadValue;
  if (action == 0) {
    if (PEXTypedListAdd(&referrer, 1, list)) return ErrorBadAlloc;
  } else {
    // One occurrence: a user that took two references keeps the other.
    PEXTypedListRemove(&referrer, list);
  }
  // After a release both the handle and its header may be gone, so the caller must not touch them
  // again unless it knows of another reference.
  if (header->freed && Unused(header)) FreeTableAndHandle(handle);
  return ErrorSuccess;
}

int ddCopyLookupTable(ddLutHandle *source, ddLutHandle *destination) {
  if (source->lutType != destination->lutType || source->header->rootVisual != destination->header->rootVisual)
    return ErrorBadMatch;
  return source->header->procs.copy(source, destination);
}

int ddGetTableInfo(DrawableHeader *drawable, uint16_t type, ddLutInfo *info) {
  return ddLutTypeProcs[type].getInfo(drawable, info);
}

int ddGetPredefinedEntries(DrawableHeader *drawable, uint16_t type, uint16_t start, uint16_t count,
                           uint32_t *number, PEXReplyBuffer *reply) {
  if (Reserve(reply, type, count)) return ErrorBadAlloc;
  // A temporary table, never registered as a resource, supplies the predefined entries. It has to
  // be freed whether or not the writing succeeded, which is why error is tested after the free.
  ddLutHandle handle = {0, type, nullptr};
  if (int error = ddCreateLookupTable(drawable, &handle)) return error;
  // No range check: an index that is not predefined yields the default.
  int error = WriteEntries(&handle, start, count, PEXSetValue, reply);
  ddFreeLookupTable(&handle);
  if (error) return error;
  *number = count;
  return ErrorSuccess;
}

int ddGetDefinedIndices(ddLutHandle *handle, uint32_t *number, PEXReplyBuffer *reply) {
  *number = 0;
  return handle->header->procs.getIndices(handle, number, reply);
}

int ddGetTableEntry(ddLutHandle *handle, uint16_t index, uint16_t valueType, uint16_t *status,
                    PEXReplyBuffer *reply) {
  *status = 0;
  if ((index == 0 && handle->header->startIndex != 0) || valueType > PEXRealizedValue) return ErrorBadValue;
  return handle->header->procs.getEntry(handle, index, valueType, status, reply);
}

int ddGetTableEntries(ddLutHandle *handle, uint16_t start, uint16_t count, uint16_t valueType, uint32_t *number,
                      PEXReplyBuffer *reply) {
  // Space is reserved before the range test, so lack of memory is reported ahead of a bad range.
  if (Reserve(reply, handle->lutType, count)) return ErrorBadAlloc;
  if (BadRange(handle->header, start, count) || valueType > PEXRealizedValue) return ErrorBadValue;
  if (int error = WriteEntries(handle, start, count, valueType, reply)) return error;
  *number = count;
  return ErrorSuccess;
}

int ddSetTableEntries(ddLutHandle *handle, uint16_t start, uint16_t count, const uint8_t *entries, uint64_t size) {
  if (BadRange(handle->header, start, count)) return ErrorBadValue;
  return handle->header->procs.setEntries(handle, start, count, entries, size);
}

int ddDeleteTableEntries(ddLutHandle *handle, uint16_t start, uint16_t count) {
  if (BadRange(handle->header, start, count)) return ErrorBadValue;
  return handle->header->procs.deleteEntries(handle, start, count);
}

void ddInitLutDefaults() {
  // Creation and render lookups both call this every time; the flag lets the work happen once.
  if (ddPEXDefaults.lookupTables) return;
  for (uint16_t type = 1; type <= PEXLutTypeCount; type++) ddLutTypeProcs[type].initDefaults();
  ddPEXDefaults.lookupTables = true;
}

int ddLutEntryForRender(uint16_t type, ddLutHandle *handle, uint16_t index, uint16_t *status, void **entry) {
  // A renderer may draw before any table of this generation was made.
  ddInitLutDefaults();
  if (!ddIsLutType(type)) {
    *status = 0;
    *entry = nullptr;
    return ErrorBadValue;
  }
  // A table of another type counts as no table, since its entries are different records; the
  // type's procedure then yields the built-in default.
  if (handle && handle->lutType != type) handle = nullptr;
  return ddLutTypeProcs[type].entryForRender(type, handle, index, status, entry);
}
