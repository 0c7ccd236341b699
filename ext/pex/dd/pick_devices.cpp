// A workstation's two pick devices: their defaults, the attribute list
// written for GetPickDevice and read for ChangePickDevice (every value
// checked before anything changes), and the references their paths and
// name sets hold.
#include <memory>

#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pick_measure.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t PickIdType = 68;
constexpr uint64_t WirePathEntrySize = 12;  // structure id, offset, pick id

// Frees the list alone and drops no structure references. That suits a staged path, whose
// references are not taken until Apply calls ddHoldPickPath; a device's own path goes through
// ddFreePickPath instead.
struct ListFree {
  void operator()(PEXTypedList *list) const { PEXTypedListFree(list); }
};
using OwnedList = std::unique_ptr<PEXTypedList, ListFree>;

// What every new workstation's devices start from (the path is made for
// each workstation).
constexpr ddPickDevice DefaultDevice(uint16_t type) {
  return {.pdType = type,
          .pdStatus = 0,
          .pdPath = nullptr,
          .pdPathOrder = 0,
          .pdIncl = nullptr,
          .pdExcl = nullptr,
          .pdFlag = 0,
          .pdPromptEcho = 1,
          .pdEchoVolume = {0, 0, 0.0f, 1, 1, 1.0f, 1},
          .pdEchoSwitch = 0};
}
// The order is fixed: a device is found at index type - 1, so the entries must stay in the order
// of their type numbers.
constexpr ddPickDevice DefaultDevices[PEXPickDeviceCount] = {DefaultDevice(PEXPickDCHitBox),
                                                             DefaultDevice(PEXPickNPCHitVolume)};

// The device's reference moves from its set to another (either may be none).
void ReplaceSet(ddPickDevice *device, ddNameSetHandle **slot, ddNameSetHandle *set) {
  // Setting the same set again leaves its reference count alone.
  if (*slot == set) return;
  // The last argument is false to add the device's reference and true to remove it.
  if (set) ddUpdateNameSetRefs(set, device, PEXRefPickCounted, false);
  if (*slot) ddUpdateNameSetRefs(*slot, device, PEXRefPickCounted, true);
  *slot = set;
}

// A ChangePickDevice list read and checked, not yet applied.
struct Staged {
  // An item missing from the mask keeps its initial value here, and Apply skips it. The verdict
  // starts as success, so a list without a path cannot report a path error.
  uint16_t status = 0, pathOrder = 0, promptEcho = 0, echoSwitch = 0;
  OwnedList path;
  int pathVerdict = ErrorSuccess;
  ddNameSetHandle *incl = nullptr, *excl = nullptr;
  ddRendererViewport echoVolume = {};
};

// A value that must not pass a limit (or lie below a floor).
int InRange(uint32_t value, uint32_t low, uint32_t high, uint16_t *out, uint32_t *badId) {
  // Both limits are inclusive, and the test is made on all 32 bits before narrowing. With a limit
  // of 1, the value 65537 is refused, whereas narrowed first it would pass as 1.
  if (value < low || value > high) {
    *badId = value;
    return ErrorBadValue;
  }
  *out = uint16_t(value);
  return ErrorSuccess;
}

int ReadPath(ddWireReader &data, Staged *staged, uint32_t *badId) {
  uint32_t count = data.Card32();
  // The count comes from the request, so it is checked against the bytes present before the list
  // is built; 3 entries need 36 bytes.
  if (!data.Holds(count, WirePathEntrySize)) return ErrorBadLength;
  staged->path.reset(PEXTypedListCreate(PEXListPickPath));
  if (!staged->path) return ErrorBadAlloc;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t sid = data.Card32(), offset = data.Card32(), pickId = data.Card32();
    // The entry stores the handle itself, and no reference is taken yet. If a later id or item
    // fails, freeing the list is enough to undo the work.
    auto *structure = static_cast<ddStructureHandle *>(FindResourceByType(sid, PEX.structureType));
    if (!structure) {
      *badId = sid;
      return PEXErrorCode(PEXStructureError);
    }
    const ddPickPathEntry entry = {structure, offset, pickId};
    if (PEXTypedListAdd(&entry, 1, staged->path.get())) return ErrorBadAlloc;
  }
  // The verdict is stored and not returned, because a path that breaks the network's rules is
  // still applied. Returning it here would stop the remaining items from being read.
  staged->pathVerdict = ddValidatePickDevicePath(staged->path.get());
  return ErrorSuccess;
}

int ReadSet(ddWireReader &data, ddNameSetHandle **set, uint32_t *badId) {
  uint32_t id = data.Card32();
  *set = nullptr;
  // Id 0 means no set. The slot stays null, and Apply then removes whatever set the device had.
  if (id == 0) return ErrorSuccess;
  *set = static_cast<ddNameSetHandle *>(FindResourceByType(id, PEX.nameSetType));
  if (*set) return ErrorSuccess;
  *badId = id;
  return PEXErrorCode(PEXNameSetError);
}

// Each case must consume exactly its own item, since the next item in the mask is read from where
// this one ends.
int ReadItem(ddWireReader &data, uint32_t item, Staged *s, uint32_t *badId) {
  switch (item) {
    case PEXPDPickStatus: return InRange(data.Card32(), 0, 1, &s->status, badId);
    case PEXPDPickPath: return ReadPath(data, s, badId);
    case PEXPDPickPathOrder: return InRange(data.Card32(), 0, 1, &s->pathOrder, badId);
    case PEXPDPickIncl: return ReadSet(data, &s->incl, badId);
    case PEXPDPickExcl: return ReadSet(data, &s->excl, badId);
    case PEXPDPickDataRec: {
      // Not kept: only passed over.
      uint32_t bytes = data.Card32();
      // The record's length leaves out its padding, so the skip has to use the padded size: a
      // 5-byte record takes up 8 bytes.
      data.Skip(PEXPadded(bytes));
      return ErrorSuccess;
    }
    case PEXPDPromptEchoType: return InRange(data.Card32(), 1, 3, &s->promptEcho, badId);
    case PEXPDEchoVolume: ddReadViewport(data, &s->echoVolume); return ErrorSuccess;
    // Only PEXPDEchoSwitch can arrive here, because the caller passes single bits of PEXPDAllItems
    // and the other eight have cases above.
    default: return InRange(data.Card32(), 0, 1, &s->echoSwitch, badId);
  }
}

// Nothing in here reports failure, so it must run only after the whole list has been read and
// checked.
void Apply(ddPickDevice *device, uint32_t mask, Staged *s) {
  if (mask & PEXPDPickStatus) device->pdStatus = s->status;
  if (mask & PEXPDPickPath) {
    // The new path's references are taken before the old path's are dropped, so a structure named
    // in both is never left without one in between.
    ddHoldPickPath(s->path.get(), false);
    ddFreePickPath(device->pdPath);
    // The device owns the list from here on. Without release(), the destructor of Staged would
    // free it under the device.
    device->pdPath = s->path.release();
  }
  if (mask & PEXPDPickPathOrder) device->pdPathOrder = s->pathOrder;
  if (mask & PEXPDPickIncl) ReplaceSet(device, &device->pdIncl, s->incl);
  if (mask & PEXPDPickExcl) ReplaceSet(device, &device->pdExcl, s->excl);
  if (mask & PEXPDPromptEchoType) device->pdPromptEcho = s->promptEcho;
  if (mask & PEXPDEchoVolume) device->pdEchoVolume = s->echoVolume;
  if (mask & PEXPDEchoSwitch) device->pdEchoSwitch = s->echoSwitch;
}

// The pick id in effect after the elements before position `before`,
// starting from the one in effect when the structure was entered.
uint32_t PickIdBefore(const ddStructure *s, uint32_t before, uint32_t pickId) {
  const ddElement *e = s->zeroElement->next;
  // Positions count from 1, so before = 3 looks at elements 1 and 2, and 0 or 1 looks at none. The
  // test against numElements ends the walk when the offset lies past the last element. The last
  // PickId met wins.
  for (uint32_t n = 1; n < before && n <= s->numElements; n++, e = e->next)
    if (e->elementType == PickIdType) pickId = miCommand::Of(ddElementForm(e)).U32(4);
  return pickId;
}

}  // namespace

int ddInitPickDevices(ddPhigsWks *wks) {
  for (int i = 0; i < PEXPickDeviceCount; i++) {
    // The copy overwrites the path and set pointers without releasing them, so this may run only
    // on devices that hold nothing yet.
    wks->pickDevices[i] = DefaultDevices[i];
    if (!(wks->pickDevices[i].pdPath = PEXTypedListCreate(PEXListPickPath))) return ErrorBadAlloc;
  }
  return ErrorSuccess;
}

void ddFreePickDevices(ddPhigsWks *wks) {
  for (ddPickDevice &device : wks->pickDevices) {
    ddFreePickPath(device.pdPath);
    device.pdPath = nullptr;
    // With null as the new set, ReplaceSet only drops the old reference, or does nothing if there
    // was none.
    ReplaceSet(&device, &device.pdIncl, nullptr);
    ReplaceSet(&device, &device.pdExcl, nullptr);
  }
}

int ddGetPickDevice(ddPhigsWks *wks, uint16_t type, uint32_t mask, PEXReplyBuffer *reply) {
  const ddPickDevice &d = wks->pickDevices[type - 1];
  ddWireWriter out(reply);
  // Items are written from the lowest mask bit up, the same order in which ddChangePickDevice
  // reads them. A new item must take the same place in both.
  if (mask & PEXPDPickStatus) out.Card16Word(d.pdStatus);
  if (mask & PEXPDPickPath) {
    out.Card32(d.pdPath->count);
    for (uint32_t i = 0; i < d.pdPath->count; i++) {
      const ddPickPathEntry &entry = PEXTypedListItems<ddPickPathEntry>(d.pdPath)[i];
      out.Card32(entry.structure->sid);
      out.Card32(entry.offset);
      out.Card32(entry.pickId);
    }
  }
  if (mask & PEXPDPickPathOrder) out.Card16Word(d.pdPathOrder);
  if (mask & PEXPDPickIncl) out.Card32(ddIdOf(d.pdIncl));
  if (mask & PEXPDPickExcl) out.Card32(ddIdOf(d.pdExcl));
  // No data record is stored, so the answer is a record of length 0.
  if (mask & PEXPDPickDataRec) out.Card32(0);
  if (mask & PEXPDPromptEchoType) out.Card16Word(d.pdPromptEcho);
  if (mask & PEXPDEchoVolume) ddWriteViewport(out, d.pdEchoVolume);
  if (mask & PEXPDEchoSwitch) out.Card16Word(d.pdEchoSwitch);
  // The writes above are not checked one by one; the writer is asked once, at the end, whether
  // they all succeeded.
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}

int ddChangePickDevice(ddPhigsWks *wks, uint16_t type, uint32_t mask, const uint8_t *values, uint64_t size,
                       uint32_t *badId) {
  ddWireReader data(values, size);
  Staged staged;
  *badId = 0;
  // The bit runs from 1 to 0x100 and the loop ends at 0x200, which is outside PEXPDAllItems.
  // Higher bits in the mask are therefore ignored.
  for (uint32_t item = 1; item & PEXPDAllItems; item <<= 1) {
    if (!(mask & item)) continue;
    // Returning early leaves the device untouched, and Staged frees any path already read.
    if (int error = ReadItem(data, item, &staged, badId)) return error;
    if (!data.ok()) return ErrorBadLength;
  }
  Apply(&wks->pickDevices[type - 1], mask, &staged);
  // A path that does not follow the network is kept, and said so.
  return staged.pathVerdict;
}

int ddValidatePickDevicePath(const PEXTypedList *path) {
  if (int error = ddValidateStructurePath(path)) return error;
  uint32_t pickId = 0;
  for (uint32_t i = 0; i < path->count; i++) {
    const ddPickPathEntry &entry = PEXTypedListItems<ddPickPathEntry>(path)[i];
    // The id carries over from one structure to the next. If the first entry's offset is 2 and
    // element 1 sets pick id 7, that entry must carry 7; a second entry at offset 1 has no
    // elements before it and must carry 7 too.
    pickId = PickIdBefore(entry.structure->pStruct, entry.offset, pickId);
    if (entry.pickId != pickId) return PEXErrorCode(PEXPathError);
  }
  return ErrorSuccess;
}
