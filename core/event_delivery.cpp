// Delivery of events to clients: to one client (motion hints, grab
// ownership, sequence numbers), to the clients of a window (with the
// implicit pointer grab of a ButtonPress), device events up the window
// tree as far as they propagate, structure events to a window and its
// parent, and the redirect test of the window code.
#include "client.h"
#include "client_buffers.h"
#include "dispatch.h"
#include "event_writing.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_device.h"
#include "input_events.h"
#include "os_connection.h"
#include "sprite.h"
#include "window.h"
#include "window_events.h"

namespace {

// Carries an event from a window to the clients that selected it. DeliverUpWindowTree and
// DeliverWindowEvent choose the windows, DeliverToWindowClients goes through a window's owner and
// its other clients, and TryDeliverToClient makes the final decision and writes. Along this path a
// positive result means taken, 0 not wanted and a negative one refused because of a grab. The
// event is rewritten in place for each window and client, so its window fields must be set before
// each delivery. The pointer's motionHintWindow links one motion delivery to the next.
ClientRecord *OwnerOf(WindowRecord *window) {
  int index = ClientIndexOfId(window->drawable.id);
  return index < ClientTableEnd ? ClientTable[index] : nullptr;
}

OtherClientEntry *OtherClients(WindowRecord *window) {
  return window->optional ? window->optional->extraClients : nullptr;
}

// The entry stores no client pointer; the client's index is part of its resource ID.
ClientRecord *ClientOfEntry(const OtherClientEntry *entry) { return ClientTable[ClientIndexOfId(entry->resource)]; }

// The top bit marks an event sent by a client and isn't part of the type, so it is masked off
// before indexing.
uint32_t FilterOf(const WireEvent *event) { return EventFilters[event->type & 0x7F]; }

void SetEventWindow(WireEvent *event, uint32_t id) { SetEventCard32(event, 4, id); }

// What a delivery to a window's clients counted: the clients that took the
// events (the last of them remembered, with its mask) and the refusals.
struct DeliveryCount {
  int delivered = 0;
  int refused = 0;
  ClientRecord *taker = nullptr;
  uint32_t takerMask = 0;

  // A result of 0 changes nothing. When several clients take the event, the last one stays as
  // taker.
  void Try(ClientRecord *client, WireEvent *events, int count, uint32_t mask, uint32_t filter, PassiveGrab *grab) {
    int result = TryDeliverToClient(client, events, count, mask, filter, grab);
    if (result > 0) {
      delivered++;
      taker = client;
      takerMask = mask;
    } else if (result < 0) {
      refused++;
    }
  }
  // One taker outweighs any number of refusals; with no taker, two refusals give -2.
  int Result() const { return delivered > 0 ? delivered : -refused; }
};

// The pointer grab a ButtonPress taken without a grab starts for the
// client that took it.
void StartImplicitGrab(WindowRecord *window, const DeliveryCount &count) {
  InputDevice *pointer = PointerDevice();
  PassiveGrab grab = {};
  grab.device = pointer;
  grab.resource = count.taker->idBase;
  grab.client = count.taker;
  grab.window = window;
  // The grab follows the mask the taker had selected on this window, both for this flag and for
  // the events it reports.
  grab.ownerEvents = (count.takerMask & EventMaskOwnerGrabButton) != 0;
  grab.eventMask = count.takerMask;
  grab.keyboardMode = grab.pointerMode = GrabModeAsync;
  pointer->activateGrab(pointer, &grab, CurrentServerTime, true);
}

}  // namespace

// Returns 1 when the client counts as served, 0 when it can't be reached or didn't select the
// event, and -1 when another client holds the grab. The mask is tested before the grab, so an
// uninterested client is never counted as a refusal.
int TryDeliverToClient(ClientRecord *client, WireEvent *events, int count, uint32_t mask, uint32_t filter,
                       PassiveGrab *grab) {
  if (!client || client == ServerClient || client->gone) return 0;
  // A zero filter skips the selection test and reaches the client whatever its mask.
  if (filter && !(mask & filter)) return 0;
  if (grab && !GrabBelongsTo(grab, client)) return -1;
  if (events->type == EventMotionNotify) {
    if (mask & EventMaskPointerMotionHint) {
      WindowRecord *hint = PointerDevice()->valuator->motionHintWindow;
      uint32_t hintId = hint ? hint->drawable.id : 0;
      // This window already had its hint, so nothing is written, yet 1 is returned so that the
      // motion counts as delivered and doesn't propagate further. The comparison needs the event's
      // window field filled in beforehand.
      if (hintId == EventCard32(events, device_event::Event)) return 1;
      events->detail = 1;  // Hint
    } else {
      events->detail = 0;  // Normal
    }
  }
  // KeymapNotify has no sequence field; its key bits fill those bytes, and a sequence number would
  // overwrite them.
  if ((events->type & 0x7F) != EventKeymapNotify)
    for (int i = 0; i < count; i++) events[i].sequence = uint16_t(client->sequence);
  if (IsCriticalEvent(events->type)) MarkUrgentOutput();
  WriteClientEvents(client, count, events);
  return 1;
}

int DeliverToWindowClients(WindowRecord *window, WireEvent *events, int count, uint32_t filter,
                           PassiveGrab *grab) {
  uint8_t type = events->type;
  bool extensionType = type & 0x40;
  // The combined masks rule out a window nobody selected on before any client is tried.
  if (filter && !extensionType && !((window->eventMask | WindowOtherClientMasks(window)) & filter)) return 0;
  DeliveryCount tally;
  // With a zero filter only the owner is tried; the other clients are reached only through a
  // selection.
  if (!filter || !extensionType) tally.Try(OwnerOf(window), events, count, window->eventMask, filter, grab);
  if (filter) {
    if (extensionType) return 0;
    for (OtherClientEntry *e = OtherClients(window); e; e = e->next)
      tally.Try(ClientOfEntry(e), events, count, e->mask, filter, grab);
  }
  // Only a press outside any grab starts one. The full type byte is compared, so a press sent by a
  // client, with its top bit set, doesn't.
  if (type == EventButtonPress && tally.delivered && !grab) {
    StartImplicitGrab(window, tally);
  } else if (type == EventMotionNotify) {
    if (!tally.delivered) return -tally.refused;
    // Set after every delivered motion, with or without hints selected; TryDeliverToClient
    // compares the next motion with it.
    PointerDevice()->valuator->motionHintWindow = window;
  }
  return tally.Result();
}

// Tries only the first client found selecting the filter, owner first. Returns 2 when nobody
// selects it, which callers can tell from 0, where the selecting client is skipClient or can't be
// reached.
int MaybeDeliverToWindow(WindowRecord *window, WireEvent *events, int count, uint32_t filter,
                         ClientRecord *skipClient) {
  if (window->eventMask & filter) {
    ClientRecord *owner = OwnerOf(window);
    if (owner == skipClient) return 0;
    return TryDeliverToClient(owner, events, count, window->eventMask, filter, nullptr);
  }
  for (OtherClientEntry *e = OtherClients(window); e; e = e->next) {
    if (!(e->mask & filter)) continue;
    ClientRecord *client = ClientOfEntry(e);
    if (client == skipClient) return 0;
    return TryDeliverToClient(client, events, count, e->mask, filter, nullptr);
  }
  return 2;
}

void FillEventWindowFields(WireEvent *event, WindowRecord *window, uint32_t child, bool computeChild) {
  const SpriteState &sprite = Sprite;
  if (computeChild) {
    // Searches from the end of the trace, where the deepest window lies. For a trace of root, A,
    // B, an event on the root gets child A, and one on B gets 0. If neither test matches, the
    // child passed in stays.
    for (int i = SpriteTraceCount - 1; i >= 0; i--) {
      WindowRecord *w = SpriteTrace[i];
      if (w == window) {
        child = 0;
        break;
      }
      if (w->parent == window) {
        child = w->drawable.id;
        break;
      }
    }
  }
  SetEventCard32(event, device_event::Root, SpriteRootWindow()->drawable.id);
  SetEventCard32(event, device_event::Event, window->drawable.id);
  // Coordinates relative to a window on another screen have no meaning, so they and the child
  // become 0.
  bool sameScreen = window->drawable.screen == sprite.hotScreen;
  SetEventCard32(event, device_event::Child, sameScreen ? child : 0);
  SetEventCard16(event, device_event::EventX, sameScreen ? EventRootX(event) - window->drawable.x : 0);
  SetEventCard16(event, device_event::EventY, sameScreen ? EventRootY(event) - window->drawable.y : 0);
  SetEventByte(event, device_event::SameScreen, sameScreen);
}

int DeliverUpWindowTree(WindowRecord *window, WireEvent *event, PassiveGrab *grab, WindowRecord *stopAt,
                        InputDevice *, int count) {
  if (event->type & 0x40) return 0;
  uint32_t filter = FilterOf(event);
  // The summary also covers ancestors the event could propagate to, so a miss here saves the whole
  // walk.
  if (!(window->eventSummary & filter)) return 0;
  uint32_t child = 0;
  for (; window; window = window->parent) {
    int result = 0;
    if ((window->eventMask | WindowOtherClientMasks(window)) & filter) {
      FillEventWindowFields(event, window, child, false);
      result = DeliverToWindowClients(window, event, count, filter, grab);
      if (result > 0) return result;
    }
    // A refusal ends the walk like a blocked mask does, and both return 0. stopAt itself is still
    // tried before the walk ends there.
    if (result < 0 || window == stopAt || (filter & EffectiveDontPropagateMask(window))) return 0;
    // The window just left lies on the path to the pointer, so it is the child reported to its
    // parent.
    child = window->drawable.id;
  }
  return 0;
}

int DeliverWindowEvent(WindowRecord *window, WireEvent *events, int count, WindowRecord *otherParent) {
  if (!count) return 0;
  uint8_t type = events->type;
  uint32_t filter = FilterOf(events);
  // CreateNotify holds the parent in this field already, so it is left alone.
  if ((filter & EventMaskSubstructureNotify) && type != EventCreateNotify) SetEventWindow(events, window->drawable.id);
  if (filter != (EventMaskStructureNotify | EventMaskSubstructureNotify))
    return DeliverToWindowClients(window, events, count, filter, nullptr);
  // No grab is passed, so no part of the sum can be a negative refusal.
  int delivered = DeliverToWindowClients(window, events, count, EventMaskStructureNotify, nullptr);
  if (window->parent) {
    SetEventWindow(events, window->parent->drawable.id);
    delivered += DeliverToWindowClients(window->parent, events, count, EventMaskSubstructureNotify, nullptr);
    // A reparented window has two parents to inform, the linked one and the other passed in, each
    // with its own ID in the event.
    if (type == EventReparentNotify && otherParent) {
      SetEventWindow(events, otherParent->drawable.id);
      delivered += DeliverToWindowClients(otherParent, events, count, EventMaskSubstructureNotify, nullptr);
    }
  }
  return delivered;
}
