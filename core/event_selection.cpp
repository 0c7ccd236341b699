// The clients' event selections on windows: the owner's mask and the other
// clients' entries, the exclusive selections, the do-not-propagate masks
// with their shared slots, and the per-window summary of the device events
// deliverable at or above each window.
#include "allocator.h"
#include "client.h"
#include "diagnostics.h"
#include "event_delivery.h"
#include "input_device.h"
#include "resource.h"
#include "window.h"

uint32_t NoPropagateMaskTable[NoPropagateSlots];

namespace {

uint32_t DontPropagateRefCounts[NoPropagateSlots];

// At most one client may select each of these on a window.
constexpr uint32_t ExclusiveSelections = 0x140004;

ClientRecord *OwnerOf(WindowRecord *window) {
  int index = ClientIndexOfId(window->drawable.id);
  return index < ClientTableEnd ? ClientTable[index] : nullptr;
}

OtherClientEntry *OtherClients(WindowRecord *window) {
  return window->optional ? window->optional->extraClients : nullptr;
}

OtherClientEntry *EntryOf(WindowRecord *window, ClientRecord *client) {
  OtherClientEntry *entry = OtherClients(window);
  while (entry && ClientIndexOfId(entry->resource) != client->index) entry = entry->next;
  return entry;
}

bool SelectionConflicts(WindowRecord *window, ClientRecord *client, uint32_t mask) {
  uint32_t check = mask & ExclusiveSelections;
  if (!(check & (window->eventMask | WindowOtherClientMasks(window)))) return false;
  if (OwnerOf(window) != client && (window->eventMask & check)) return true;
  for (OtherClientEntry *e = OtherClients(window); e; e = e->next)
    if (ClientIndexOfId(e->resource) != client->index && (e->mask & check)) return true;
  return false;
}

int AddOtherClientEntry(WindowRecord *window, ClientRecord *client, uint32_t mask) {
  if (!EnsureWindowOptional(window)) return ErrorBadAlloc;
  auto *entry = static_cast<OtherClientEntry *>(ServerAlloc(sizeof(OtherClientEntry)));
  if (!entry) return ErrorBadAlloc;
  *entry = {window->optional->extraClients, FakeClientID(client->index), mask};
  window->optional->extraClients = entry;
  if (!AddResource(entry->resource, ResourceTypeOtherClient, window)) return ErrorBadAlloc;
  return ErrorSuccess;
}

// The slot holding this mask, else the lowest unused one; -1 when all
// seven are taken by other masks.
int DontPropagateSlotFor(uint32_t mask) {
  for (int i = NoPropagateSlots - 1; i > 0; i--)
    if (DontPropagateRefCounts[i] && NoPropagateMaskTable[i] == mask) return i;
  for (int i = 1; i < NoPropagateSlots; i++)
    if (!DontPropagateRefCounts[i]) return i;
  return -1;
}

int RecomputeOne(WindowRecord *window, void *) {
  if (window->optional) {
    uint32_t masks = 0;
    for (OtherClientEntry *e = window->optional->extraClients; e; e = e->next) masks |= e->mask;
    window->optional->extraClientMasks = masks;
  }
  uint32_t summary = window->eventMask | WindowOtherClientMasks(window);
  if (window->parent)
    summary |= window->parent->eventSummary & ~EffectiveDontPropagateMask(window) & PropagatingEventMask;
  window->eventSummary = uint16_t(summary);
  return VisitDescend;
}

}  // namespace

uint32_t ClientEventMaskOnWindow(WindowRecord *window, ClientRecord *client) {
  if (OwnerOf(window) == client) return window->eventMask;
  OtherClientEntry *entry = EntryOf(window, client);
  return entry ? entry->mask : 0;
}

int SelectWindowEvents(WindowRecord *window, ClientRecord *client, uint32_t mask) {
  if (!IsValidEventMask(mask)) return ErrorBadValue;
  if (SelectionConflicts(window, client, mask)) return ErrorBadAccess;
  uint32_t oldMask = 0;
  if (OwnerOf(window) == client) {
    oldMask = window->eventMask;
    window->eventMask = mask;
  } else if (OtherClientEntry *entry = EntryOf(window, client)) {
    if (!mask) {
      ReleaseResource(entry->resource, ResourceTypeNone);
      return ErrorSuccess;
    }
    oldMask = entry->mask;
    entry->mask = mask;
  } else if (int error = AddOtherClientEntry(window, client, mask)) {
    return error;
  }
  // A client that asks for hints again is owed one at once.
  InputDevice *pointer = PointerDevice();
  if (pointer && pointer->valuator->motionHintWindow == window && (mask & EventMaskPointerMotionHint) &&
      !(oldMask & EventMaskPointerMotionHint) && !pointer->grab)
    pointer->valuator->motionHintWindow = nullptr;
  RecomputeEventMasks(window);
  return ErrorSuccess;
}

// An entry missing from the list is a fault of the bookkeeping, not of any
// client: it is reported and the resource goes all the same.
int DeleteOtherClientEntry(void *value, ResourceId id) {
  auto *window = static_cast<WindowRecord *>(value);
  OtherClientEntry **link = window->optional ? &window->optional->extraClients : nullptr;
  while (link && *link && (*link)->resource != id) link = &(*link)->next;
  if (!link || !*link) {
    PrintError("client not on event list\n");
    return 0;
  }
  OtherClientEntry *entry = *link;
  *link = entry->next;
  ServerFree(entry);
  if (!window->optional->extraClients) TrimWindowOptional(window);
  RecomputeEventMasks(window);
  return 0;
}

int SetDoNotPropagateMask(WindowRecord *window, uint32_t mask, bool *trimWanted) {
  if ((mask & ~PropagatingEventMask) && !BugCompatibility) return ErrorBadValue;
  unsigned old = window->dontPropagateIndex;
  if (old) DontPropagateRefCounts[old]--;
  int slot = mask ? DontPropagateSlotFor(mask) : 0;
  if (slot >= 0) {
    window->dontPropagateIndex = unsigned(slot);
    if (slot) {
      DontPropagateRefCounts[slot]++;
      NoPropagateMaskTable[slot] = mask;
    }
    if (window->optional) {
      window->optional->dontPropagateMask = mask;
      *trimWanted = true;
    }
  } else {
    if (!window->optional && !EnsureWindowOptional(window)) {
      if (old) DontPropagateRefCounts[old]++;
      return ErrorBadAlloc;
    }
    window->dontPropagateIndex = 0;
    window->optional->dontPropagateMask = mask;
  }
  RecomputeEventMasks(window);
  return ErrorSuccess;
}

void ReleaseDontPropagateSlot(WindowRecord *window) {
  if (window->dontPropagateIndex) DontPropagateRefCounts[window->dontPropagateIndex]--;
}

void ResetDontPropagateTables() {
  for (int i = 0; i < NoPropagateSlots; i++) NoPropagateMaskTable[i] = DontPropagateRefCounts[i] = 0;
}

// Pre-order over the subtree, without recursion: windows nest deeply.
void RecomputeEventMasks(WindowRecord *window) { VisitWindowTree(window, RecomputeOne, nullptr); }
