// SEAM: event delivery; core event delivery replaces it
// The least of event delivery the window, property, selection and exposure
// code needs: the event filters, structure events to a window and its
// parent, the redirect test, delivery to one client through its output
// hook, and the clients' selections on windows.  No grabs, no propagation
// of device events, no motion hints.
#include "allocator.h"
#include "client.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "event_writing.h"
#include "resource.h"
#include "window.h"
#include "window_events.h"
#include "window_links.h"

// Keeps the clients' event selections on windows and delivers events by them. SelectWindowEvents
// and SetDoNotPropagateMask change the stored masks, and RecomputeEventMasks then brings the
// per-window unions and the inherited summaries up to date, which the delivery tests rely on. The
// owner's mask lives in the window itself, while other clients have list entries in its optional
// part, each tied to a resource whose ID names the client. Do-not-propagate masks are shared
// through a small reference-counted table, with the optional part as the fallback when it is full.
uint32_t NoPropagateMaskTable[NoPropagateSlots];
// Counts the windows using each slot. Slot 0 means no shared mask and isn't counted.
static uint32_t DontPropagateRefCounts[NoPropagateSlots];
static constexpr uint32_t HighestEventMaskBit = 0x1000000;
// The bits a do-not-propagate mask may contain, and the only ones a window's summary takes over
// from its parent.
static constexpr uint32_t PropagatingEvents = 0x3F4F;
// Bits that only one client at a time may select on a window.
static constexpr uint32_t ExclusiveSelections = 0x140004;

// Indexed by event type without the sent bit; the value is the mask bits that select the event.
// Entry 17 is 0xA0000, two bits, so that event goes both to the window and to its parent. A zero
// entry means no selection is needed and only the owner receives it.
uint32_t EventFilters[EventTypeCount] = {
    0x80000000, 0x80000000, 0x1,     0x2,     0x4,      0x8,     0x40,    0x10,     0x20,
    0x200000,   0x200000,   0x4000,  0x8000,  0,        0,       0x10000, 0x80000,  0xA0000,
    0xA0000,    0xA0000,    0x100000, 0xA0000, 0xA0000, 0x100000, 0xA0000, 0x40000, 0xA0000,
    0x100000,   0x400000,   0,       0,       0,        0x800000, 0,      0,
};

static ClientRecord *OwnerOf(WindowRecord *window) {
  int index = ClientIndexOfId(window->drawable.id);
  return index < ClientTableEnd ? ClientTable[index] : nullptr;
}

static OtherClientEntry *OtherClients(WindowRecord *window) {
  return window->optional ? window->optional->extraClients : nullptr;
}

// The grab is ignored, so the result is only 0 or 1 and callers can add results up as a count of
// clients.
int TryDeliverToClient(ClientRecord *client, WireEvent *events, int count, uint32_t mask, uint32_t filter,
                       PassiveGrab *) {
  if (!client || client == ServerClient || client->gone) return 0;
  if (filter && !(mask & filter)) return 0;
  for (int i = 0; i < count; i++)
    if ((events[i].type & 0x7F) != EventKeymapNotify) events[i].sequence = uint16_t(client->sequence);
  WriteClientEvents(client, count, events);
  return 1;
}

static int DeliverToWindowClients(WindowRecord *window, WireEvent *events, int count, uint32_t filter) {
  // Relies on the stored union of the other clients' masks, so it must be recomputed after every
  // change to the list.
  if (filter && !((window->eventMask | WindowOtherClientMasks(window)) & filter)) return 0;
  int delivered = TryDeliverToClient(OwnerOf(window), events, count, window->eventMask, filter, nullptr);
  if (filter) {
    for (OtherClientEntry *e = OtherClients(window); e; e = e->next)
      delivered += TryDeliverToClient(ClientTable[ClientIndexOfId(e->resource)], events, count, e->mask,
                                      filter, nullptr);
  }
  return delivered;
}

static void SetEventWindow(WireEvent *event, uint32_t id) {
  auto *bytes = reinterpret_cast<uint8_t *>(event);
  // Writes the low byte first at offset 4: 0x00200005 becomes 05 00 20 00.
  for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(id >> (8 * i));
}

int DeliverWindowEvent(WindowRecord *window, WireEvent *events, int count, WindowRecord *otherParent) {
  if (!count) return 0;
  uint8_t type = events->type;
  uint32_t filter = EventFilters[type & 0x7F];
  if ((filter & EventMaskSubstructureNotify) && type != EventCreateNotify)
    SetEventWindow(events, window->drawable.id);
  if (filter != (EventMaskStructureNotify | EventMaskSubstructureNotify))
    return DeliverToWindowClients(window, events, count, filter);
  // The two halves of the filter are delivered separately, so a client that selected only one of
  // them gets the event only from the matching window.
  int delivered = DeliverToWindowClients(window, events, count, EventMaskStructureNotify);
  if (window->parent) {
    SetEventWindow(events, window->parent->drawable.id);
    delivered += DeliverToWindowClients(window->parent, events, count, EventMaskSubstructureNotify);
    if (type == EventReparentNotify && otherParent) {
      SetEventWindow(events, otherParent->drawable.id);
      delivered += DeliverToWindowClients(otherParent, events, count, EventMaskSubstructureNotify);
    }
  }
  return delivered;
}

int MaybeDeliverToWindow(WindowRecord *window, WireEvent *events, int count, uint32_t filter,
                         ClientRecord *skipClient) {
  if (window->eventMask & filter) {
    ClientRecord *owner = OwnerOf(window);
    if (owner == skipClient) return 0;
    return TryDeliverToClient(owner, events, count, window->eventMask, filter, nullptr);
  }
  for (OtherClientEntry *e = OtherClients(window); e; e = e->next) {
    if (!(e->mask & filter)) continue;
    ClientRecord *client = ClientTable[ClientIndexOfId(e->resource)];
    if (client == skipClient) return 0;
    return TryDeliverToClient(client, events, count, e->mask, filter, nullptr);
  }
  return 2;
}

// Returns 0 for a client without a selection. A window's owner never needs a list entry, as its
// mask is in the window.
uint32_t ClientEventMaskOnWindow(WindowRecord *window, ClientRecord *client) {
  if (OwnerOf(window) == client) return window->eventMask;
  for (OtherClientEntry *e = OtherClients(window); e; e = e->next)
    if (ClientIndexOfId(e->resource) == client->index) return e->mask;
  return 0;
}

// The mask replaces the client's earlier selection rather than adding to it. Errors found by the
// checks leave the window unchanged.
int SelectWindowEvents(WindowRecord *window, ClientRecord *client, uint32_t mask) {
  // Accepts bits up to and including the highest one, 0x1FFFFFF together; 0x2000000 is the first
  // value refused.
  if (mask & ~(HighestEventMaskBit | (HighestEventMaskBit - 1))) {
    client->errorValue = mask;
    return ErrorBadValue;
  }
  uint32_t check = mask & ExclusiveSelections;
  ClientRecord *owner = OwnerOf(window);
  // The union is a cheap first test. On a hit, only another client's selection is a conflict, so a
  // client may select its own exclusive bits again.
  if (check & (window->eventMask | WindowOtherClientMasks(window))) {
    if (owner != client && (window->eventMask & check)) return ErrorBadAccess;
    for (OtherClientEntry *e = OtherClients(window); e; e = e->next)
      if (ClientIndexOfId(e->resource) != client->index && (e->mask & check)) return ErrorBadAccess;
  }
  if (owner == client) {
    window->eventMask = mask;
  } else {
    OtherClientEntry *entry = OtherClients(window);
    while (entry && ClientIndexOfId(entry->resource) != client->index) entry = entry->next;
    if (entry && !mask) {
      // Unlinking and recomputing belong to DeleteOtherClientEntry, which finds the entry by this
      // ID, so this path returns early.
      ReleaseResource(entry->resource, ResourceTypeNone);
      return 0;
    }
    if (entry) {
      entry->mask = mask;
    } else {
      if (!EnsureWindowOptional(window)) return ErrorBadAlloc;
      entry = static_cast<OtherClientEntry *>(ServerAlloc(sizeof(OtherClientEntry)));
      if (!entry) return ErrorBadAlloc;
      *entry = {window->optional->extraClients, FakeClientID(client->index), mask};
      // Linked before its resource is added, because DeleteOtherClientEntry treats an ID that
      // isn't on the list as fatal.
      window->optional->extraClients = entry;
      if (!AddResource(entry->resource, ResourceTypeOtherClient, window)) return ErrorBadAlloc;
    }
  }
  RecomputeEventMasks(window);
  return 0;
}

// The resource's value is the window, not the entry, so the entry has to be found by its ID.
int DeleteOtherClientEntry(void *value, ResourceId id) {
  auto *window = static_cast<WindowRecord *>(value);
  // Points at the link rather than the entry, so removing the head and removing a later entry are
  // the same step.
  OtherClientEntry **link = &window->optional->extraClients;
  while (*link && (*link)->resource != id) link = &(*link)->next;
  if (!*link) FatalServerError("client not on event list");
  OtherClientEntry *entry = *link;
  *link = entry->next;
  ServerFree(entry);
  // The optional part may go away here; the recomputation after it checks for that.
  if (!window->optional->extraClients) TrimWindowOptional(window);
  RecomputeEventMasks(window);
  return 0;
}

// Prefers a slot already holding the same mask, then a free slot, and last the window's own
// optional part.
int SetDoNotPropagateMask(WindowRecord *window, ClientRecord *client, uint32_t mask, bool *trimWanted) {
  if (mask & ~PropagatingEvents) {
    client->errorValue = mask;
    return ErrorBadValue;
  }
  unsigned old = window->dontPropagateIndex;
  // Given up before the search, so a window that was the slot's only user can take it again for
  // its new mask.
  if (old) DontPropagateRefCounts[old]--;
  int slot = 0;
  if (mask) {
    slot = -1;
    // The count is tested too, because a slot no longer used keeps its old mask.
    for (int i = NoPropagateSlots - 1; i > 0 && slot < 0; i--)
      if (DontPropagateRefCounts[i] && NoPropagateMaskTable[i] == mask) slot = i;
    for (int i = 1; i < NoPropagateSlots && slot < 0; i++)
      if (!DontPropagateRefCounts[i]) slot = i;
  }
  if (slot >= 0) {
    window->dontPropagateIndex = unsigned(slot);
    if (slot) {
      DontPropagateRefCounts[slot]++;
      NoPropagateMaskTable[slot] = mask;
    }
    // An existing optional part may hold an earlier mask and must agree with the slot. The flag
    // tells the caller that this part may no longer be needed.
    if (window->optional) {
      window->optional->dontPropagateMask = mask;
      *trimWanted = true;
    }
  } else {
    // With every slot taken by another mask, the window needs storage of its own; if that fails,
    // the old slot's count is restored and the window keeps its mask.
    if (!window->optional && !EnsureWindowOptional(window)) {
      if (old) DontPropagateRefCounts[old]++;
      return ErrorBadAlloc;
    }
    window->dontPropagateIndex = 0;
    window->optional->dontPropagateMask = mask;
  }
  RecomputeEventMasks(window);
  return 0;
}

// Needs the parent's summary to be finished, so the walk must reach parents before their children.
static int RecomputeOne(WindowRecord *window, void *) {
  if (window->optional) {
    uint32_t masks = 0;
    for (OtherClientEntry *e = window->optional->extraClients; e; e = e->next) masks |= e->mask;
    window->optional->extraClientMasks = masks;
  }
  uint32_t summary = window->eventMask | WindowOtherClientMasks(window);
  // With a parent summary of 0x5 and 0x4 blocked here, the window inherits 0x1.
  if (window->parent)
    summary |= window->parent->eventSummary & ~EffectiveDontPropagateMask(window) & PropagatingEvents;
  // Only the low 16 bits are kept. The propagating bits all fit, but higher selections can't be
  // tested through the summary.
  window->eventSummary = uint16_t(summary);
  return VisitDescend;
}

// Covers the whole subtree, since a change in one window alters what its descendants inherit.
void RecomputeEventMasks(WindowRecord *window) { VisitWindowTree(window, RecomputeOne, nullptr); }

// A destroyed window gives back its do-not-propagate slot and its other
// clients' selections.
void ForgetWindowInEvents(WindowRecord *window, bool destroyed) {
  if (!destroyed) return;
  // The loop below reads the list head afresh each time, as a release removes the entry and may
  // trim the optional part that held the list.
  if (window->dontPropagateIndex) DontPropagateRefCounts[window->dontPropagateIndex]--;
  while (OtherClientEntry *entry = OtherClients(window)) ReleaseResource(entry->resource, ResourceTypeNone);
}

// SEAM: sprite, focus and grabs; input event processing replaces it
void RefreshSpriteWindow() {}
void RecheckSpriteCursor(WindowRecord *) {}
void RecheckCursorConfinement(WindowRecord *) {}

// SEAM: cursors; the cursor code replaces it
// No cursor resources exist yet, so the window code never holds one:
// lookups of their IDs fail before these are reached.
void ReferenceCursor(CursorRecord *) {}
CursorRecord *RootCursorOf() { return nullptr; }
