// The procedures every lookup-table type shares: making a table with its
// predefined entries, finding an index's slot, reading entries out (the
// defined one, the default-index one or the built-in default), setting
// entries in two passes so that a request is stored whole or not at all,
// deleting and copying entries, and telling the table's users.
#include <cstring>
#include <memory>

#include "allocator.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// Carries out the table operations once for all types: each procedure takes the format row by type
// and walks header->entries as an array of entrySize-byte records that begin with a
// ddLutEntryHead. The type is not range-checked here, and row 0 is null, so callers must pass a
// real type. numDefined has to equal the number of slots whose status is not PEXEntryUndefined;
// create, set, delete and copy maintain it, and miLutGetIndices sizes its reply by it.
const miLutFormat &FormatOf(uint16_t type) { return *miLutFormats[type]; }

// The slot number is not checked, so i must be below numDefinable.
ddLutEntryHead *Slot(const ddLookupTable *header, const miLutFormat &format, uint32_t i) {
  return reinterpret_cast<ddLutEntryHead *>(header->entries + uint64_t(i) * format.entrySize);
}

// The slot whose index is the wanted one, defined or not; -1 for none.
int FindSlot(const ddLookupTable *header, const miLutFormat &format, uint16_t index) {
  // A deleted slot keeps its index, so the match may be undefined. Creation and SlotPlan keep the
  // indices distinct, so the first match is the only one.
  for (uint32_t i = 0; i < header->numDefinable; i++)
    if (Slot(header, format, i)->index == index) return int(i);
  return -1;
}

ddLutEntryHead *DefinedEntry(const ddLookupTable *header, const miLutFormat &format, uint16_t index) {
  int slot = FindSlot(header, format, index);
  ddLutEntryHead *entry = slot >= 0 ? Slot(header, format, uint32_t(slot)) : nullptr;
  return entry && entry->status != PEXEntryUndefined ? entry : nullptr;
}

// The entry an index stands for: its own when defined (status 1), else the
// default index's when defined, else null (the built-in default).
const ddLutEntryHead *ChooseEntry(const ddLookupTable *header, const miLutFormat &format, uint16_t index,
                                  uint16_t *status) {
  // The status tells the caller which case it got: with light 1 as the default index and defined,
  // asking for an undefined light 9 returns light 1 with status 0.
  const ddLutEntryHead *entry = DefinedEntry(header, format, index);
  *status = entry ? 1 : 0;
  return entry ? entry : DefinedEntry(header, format, header->defaultIndex);
}

// The head is left out so that the slot keeps its own status and index.
void CopyData(void *destination, const void *source, const miLutFormat &format) {
  std::memcpy(static_cast<uint8_t *>(destination) + sizeof(ddLutEntryHead),
              static_cast<const uint8_t *>(source) + sizeof(ddLutEntryHead), format.entrySize - sizeof(ddLutEntryHead));
}

void Release(const miLutFormat &format, ddLutEntryHead *entry) {
  if (format.releaseEntry) format.releaseEntry(entry);
}

struct ScratchFree {
  // The block comes from the server's allocator, so it has to go back there and not through
  // delete.
  void operator()(void *block) const { ServerFree(block); }
};

// The slots SetEntries will store into, chosen before anything is stored:
// for each index its own slot, else a free slot no other index of the
// request has, so that the store pass cannot run out of slots.
class SlotPlan {
 public:
  SlotPlan(const ddLookupTable *header, const miLutFormat &format, uint16_t count)
      : header_(header), format_(format), n_(header->numDefinable) {
    // One block holds three arrays: count slot numbers of 2 bytes, then a 2-byte index and a
    // 1-byte taken flag for each slot. Three indices on a six-slot table need 6 + 18 = 24 bytes.
    // The 16-bit arrays come first so that they stay aligned.
    uint64_t bytes = 2 * uint64_t(count) + 3 * uint64_t(n_);
    block_.reset(static_cast<uint8_t *>(bytes ? ServerAllocZeroed(long(bytes)) : nullptr));
    // Needing zero bytes (an empty request on a table without slots) is not a failure.
    if (!block_ && bytes) return;
    slots_ = reinterpret_cast<uint16_t *>(block_.get());
    indices_ = slots_ + count;
    taken_ = reinterpret_cast<uint8_t *>(indices_ + n_);
    // Planning changes this copy of the indices, so a request refused halfway leaves the table as
    // it was.
    for (uint32_t i = 0; i < n_; i++) indices_[i] = Slot(header, format, i)->index;
    made_ = true;
  }
  bool made() const { return made_; }

  // Plans the i-th index; false when no slot is left for it.
  bool Plan(uint32_t i, uint16_t index) {
    int slot = Find(index);
    if (slot < 0) slot = FirstFree();
    if (slot < 0) return false;
    taken_[slot] = 1;
    // When a free slot is taken over, its old index must vanish from the copy; otherwise a later
    // index of the same request could find this slot and be given it a second time.
    indices_[slot] = index;
    slots_[i] = uint16_t(slot);
    current_ = uint32_t(slot);
    return true;
  }
  uint16_t slot(uint32_t i) const { return slots_[i]; }

 private:
  // From the last slot found to the end, then from the start: consecutive
  // indices usually sit in consecutive slots.
  int Find(uint16_t index) const {
    // With no slots the loop body does not run, so the modulo cannot divide by zero.
    for (uint32_t k = 0; k < n_; k++) {
      uint32_t i = (current_ + k) % n_;
      if (indices_[i] == index) return int(i);
    }
    return -1;
  }
  int FirstFree() const {
    // The status comes from the table and the flag from the plan, since planned slots are still
    // undefined in the table. In a new light table the slots have indices 0 to 15, so light 16
    // matches none and takes slot 0.
    for (uint32_t i = 0; i < n_; i++)
      if (!taken_[i] && Slot(header_, format_, i)->status == PEXEntryUndefined) return int(i);
    return -1;
  }

  const ddLookupTable *header_;
  const miLutFormat &format_;
  uint32_t n_;
  std::unique_ptr<uint8_t, ScratchFree> block_;
  uint16_t *slots_ = nullptr;
  uint16_t *indices_ = nullptr;
  uint8_t *taken_ = nullptr;
  uint32_t current_ = 0;
  bool made_ = false;
};

}  // namespace

void *miLutDefaultEntry(const miLutFormat &format) {
  // The caller gets a copy, so writing through the pointer cannot alter the default. There is one
  // copy for each type, and the next call for that type overwrites it.
  std::memcpy(format.handedOut, format.defaultRecord, format.entrySize);
  return format.handedOut;
}

int miLutCreate(ddLutHandle *handle, ddLookupTable *header) {
  const miLutFormat &format = FormatOf(handle->lutType);
  header->startIndex = format.startIndex;
  header->defaultIndex = format.defaultIndex;
  header->numDefined = 0;
  header->numDefinable = format.numDefinable;
  header->numPredefined = format.numPredefined;
  header->predefinedMin = format.predefinedMin;
  header->predefinedMax = format.predefinedMax;
  if (format.numDefinable) {
    header->entries = static_cast<uint8_t *>(ServerAllocZeroed(long(format.numDefinable * format.entrySize)));
    if (!header->entries) return ErrorBadAlloc;
  }
  // Slot i starts with index i, which lets the predefined loop use p as a slot number.
  for (uint32_t i = 0; i < format.numDefinable; i++) *Slot(header, format, i) = {PEXEntryUndefined, uint16_t(i)};
  // The range alone is not enough: 0 to 0 means entry 0 for depth cueing but no entry for
  // patterns, whose numPredefined is 0.
  for (uint32_t p = format.predefinedMin; format.numPredefined && p <= format.predefinedMax; p++) {
    ddLutEntryHead *entry = Slot(header, format, p);
    CopyData(entry, format.predefinedData ? format.predefinedData(uint16_t(p)) : format.defaultRecord, format);
    entry->status = PEXEntryPredefined;
    header->numDefined++;
  }
  header->procs = {
      .create = miLutCreate,
      .copy = miLutCopy,
      .free = ddDeleteLookupTableResource,
      .getInfo = ddLutTypeProcs[handle->lutType].getInfo,
      .getPredefinedEntries = ddGetPredefinedEntries,
      .getIndices = miLutGetIndices,
      .getEntry = miLutGetEntry,
      .getEntries = ddGetTableEntries,
      .setEntries = miLutSetEntries,
      .deleteEntries = miLutDeleteEntries,
      .entryForRender = miLutEntryForRender,
      .checkEntry = format.checkEntry,
      .storeEntry = format.storeEntry,
      .writeEntry = format.writeEntry,
      .unused = nullptr,
      .changed = miLutChanged,
  };
  // Set last, so a failed allocation leaves the handle's header pointer untouched.
  handle->header = header;
  return ErrorSuccess;
}

void miLutReleaseEntries(ddLookupTable *header, uint16_t type) {
  const miLutFormat &format = FormatOf(type);
  // Undefined slots are released too, so a type's releaseEntry must cope with a slot that holds
  // nothing.
  if (header->entries)
    for (uint32_t i = 0; i < header->numDefinable; i++) Release(format, Slot(header, format, i));
  ServerFree(header->entries);
  header->entries = nullptr;
}

int miLutGetIndices(ddLutHandle *handle, uint32_t *number, PEXReplyBuffer *reply) {
  const ddLookupTable *header = handle->header;
  const miLutFormat &format = FormatOf(handle->lutType);
  uint8_t *at = PEXReplyAppend(reply, 2 * uint64_t(header->numDefined));
  if (!at) return ErrorBadAlloc;
  *number = header->numDefined;
  uint32_t written = 0;
  // Indices come out in slot order, not sorted. Stopping at numDefined keeps the writes inside the
  // bytes reserved above.
  for (uint32_t i = 0; i < header->numDefinable && written < header->numDefined; i++) {
    const ddLutEntryHead *entry = Slot(header, format, i);
    if (entry->status != PEXEntryUndefined) PEXStore16(at + 2 * written++, entry->index);
  }
  return ErrorSuccess;
}

int miLutGetEntry(ddLutHandle *handle, uint16_t index, uint16_t valueType, uint16_t *status, PEXReplyBuffer *reply) {
  const miLutFormat &format = FormatOf(handle->lutType);
  const void *entry = ChooseEntry(handle->header, format, index, status);
  ddWireWriter writer(reply);
  return format.writeEntry(handle->header, valueType, entry ? entry : miLutDefaultEntry(format), &writer);
}

int miLutEntryForRender(uint16_t type, ddLutHandle *handle, uint16_t index, uint16_t *status, void **entry) {
  const miLutFormat &format = FormatOf(type);
  *status = 0;
  // Without a table there is no handle to take the type from, hence the type argument. A chosen
  // entry is the table's own record, not a copy, so later changes to the table show through the
  // pointer.
  const ddLutEntryHead *chosen = handle ? ChooseEntry(handle->header, format, index, status) : nullptr;
  *entry = chosen ? const_cast<ddLutEntryHead *>(chosen) : miLutDefaultEntry(format);
  return ErrorSuccess;
}

int miLutSetEntries(ddLutHandle *handle, uint16_t start, uint16_t count, const uint8_t *entries, uint64_t size) {
  ddLookupTable *header = handle->header;
  const miLutFormat &format = FormatOf(handle->lutType);
  SlotPlan plan(header, format, count);
  if (!plan.made()) return ErrorBadAlloc;
  ddWireReader check(entries, size);
  // Every index gets a slot and every entry is checked before any slot is written: if the third
  // entry is bad, the first two are not stored either.
  for (uint32_t i = 0; i < count; i++) {
    if (!plan.Plan(i, uint16_t(start + i))) return ErrorBadAlloc;
    if (int error = format.checkEntry(header, &check)) return error;
  }
  // The second pass rereads from the first byte, so storeEntry must consume exactly as many bytes
  // for an entry as checkEntry did.
  ddWireReader store(entries, size);
  int error = ErrorSuccess;
  for (uint32_t i = 0; i < count && !error; i++) {
    ddLutEntryHead *entry = Slot(header, format, plan.slot(i));
    if ((error = format.storeEntry(header, &store, entry))) break;
    // The old status has to be read before the head is replaced, so that redefining an entry does
    // not count it twice.
    if (entry->status == PEXEntryUndefined) header->numDefined++;
    *entry = {PEXEntrySet, uint16_t(start + i)};
  }
  // This is reached after a failed store as well, since earlier entries of the request may already
  // have changed.
  miLutChanged(handle, start, count, PEXLutSet);
  return error;
}

int miLutDeleteEntries(ddLutHandle *handle, uint16_t start, uint16_t count) {
  ddLookupTable *header = handle->header;
  const miLutFormat &format = FormatOf(handle->lutType);
  // The sum is kept in 32 bits: start 65535 with count 1 ends at 65536, where 16 bits would wrap
  // to 0 and match nothing.
  uint32_t end = uint32_t(start) + count;
  for (uint32_t i = 0; i < header->numDefinable; i++) {
    ddLutEntryHead *entry = Slot(header, format, i);
    if (entry->status == PEXEntryUndefined || entry->index < start || entry->index >= end) continue;
    Release(format, entry);
    entry->status = PEXEntryUndefined;
    header->numDefined--;
  }
  // The users are told once the entries are gone.
  return miLutChanged(handle, start, count, PEXLutDeleted);
}

int miLutCopy(ddLutHandle *source, ddLutHandle *destination) {
  // Copying a table onto itself would release each entry's data before copying it.
  if (source == destination) return ErrorSuccess;
  // The destination's format measures the records of both tables, so they must be of the same
  // type.
  const miLutFormat &format = FormatOf(destination->lutType);
  ddLookupTable *from = source->header, *to = destination->header;
  int error = ErrorSuccess;
  to->numDefined = 0;
  for (uint32_t i = 0; i < to->numDefinable; i++) {
    ddLutEntryHead *entry = Slot(to, format, i);
    const ddLutEntryHead *original = Slot(from, format, i);
    // The entry's old data must be dropped before the byte copy overwrites its pointers to it.
    Release(format, entry);
    std::memcpy(entry, original, format.entrySize);
    if (entry->status != PEXEntryUndefined && format.copyEntry && format.copyEntry(entry, original)) {
      // An entry whose data could not be duplicated ends up undefined and uncounted; the remaining
      // entries are still copied, and the error is returned at the end.
      entry->status = PEXEntryUndefined;
      error = ErrorBadAlloc;
    }
    if (entry->status != PEXEntryUndefined) to->numDefined++;
  }
  miLutChanged(destination, to->startIndex, to->numDefinable, PEXLutCopied);
  return error;
}

// The range and action are ignored: users learn only which type of table changed.
int miLutChanged(ddLutHandle *handle, uint16_t, uint16_t, uint16_t) {
  const miLutFormat &format = FormatOf(handle->lutType);
  ddTellTableUsers(handle->header->rendRefs, handle->header->wksRefs, format.contentsBit, format.workstationCode);
  return ErrorSuccess;
}

int miCheckColour(const ddColourSpecifier &colour) {
  bool supported = colour.colourType == PEXColourIndexed || colour.colourType == PEXColourRgbFloat;
  return supported ? ErrorSuccess : PEXErrorCode(PEXColorTypeError);
}

// Overrunning the request outranks the error passed in.
int miCheckRead(const ddWireReader &data, int error) { return data.ok() ? error : ErrorBadLength; }
