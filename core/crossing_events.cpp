// EnterNotify and LeaveNotify: when the pointer (or a grab) moves from one
// window to another, the windows left and entered on the way through the
// tree get their events with the details of their place on the way, and
// an entered window that selects KeymapState gets a KeymapNotify.
#include <cstring>

#include "dispatch.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_device.h"
#include "input_events.h"
#include "sprite.h"
#include "window.h"

namespace {

// The event's flags byte: on the same screen, and in the focus.
constexpr uint8_t CrossingSameScreen = 2;
constexpr uint8_t CrossingFocus = 1;

bool IsInFocus(WindowRecord *window) {
  WindowRecord *focus = KeyboardDevice()->focus->window;
  return focus != FocusNone &&
         (focus == window || focus == FocusPointerRoot || (IsFocusWindow(focus) && IsWindowAncestor(focus, window)));
}

WireEvent CrossingEvent(uint8_t type, NotifyMode mode, NotifyDetail detail, WindowRecord *window, uint32_t child) {
  WireEvent e = MakeDeviceEvent(type, detail, CurrentServerTime.milliseconds, Sprite.hotX, Sprite.hotY);
  FillEventWindowFields(&e, window, 0, false);
  bool sameScreen = EventByte(&e, device_event::SameScreen);
  SetEventCard32(&e, device_event::Child, child);
  SetEventState(&e, KeyboardDevice()->key->state | PointerDevice()->button->state);
  SetEventByte(&e, device_event::Mode, mode);
  SetEventByte(&e, device_event::Flags,
               uint8_t((sameScreen ? CrossingSameScreen : 0) | (IsInFocus(window) ? CrossingFocus : 0)));
  return e;
}

void Deliver(WindowRecord *window, WireEvent *event, uint32_t mask, uint32_t filter, PassiveGrab *grab) {
  if (grab)
    TryDeliverToClient(GrabClient(grab), event, 1, mask, filter, grab);
  else
    DeliverToWindowClients(window, event, 1, filter, nullptr);
}

// EnterNotify on each window strictly between the ancestor and the
// descendant, top first, each naming the next window towards the
// descendant as its child.
void EnterBetween(WindowRecord *ancestor, WindowRecord *descendant, NotifyMode mode, NotifyDetail detail) {
  WindowRecord **path;
  int count = WindowsBetween(ancestor, descendant, &path);
  for (int i = 0; i < count; i++) {
    WindowRecord *next = i + 1 < count ? path[i + 1] : descendant;
    SendEnterLeave(EventEnterNotify, mode, detail, path[i], next->drawable.id);
  }
}

// LeaveNotify from the parent of the window up to (not including) the
// ancestor, each naming the window it came from as its child.
void LeaveUpTo(WindowRecord *window, WindowRecord *ancestor, NotifyMode mode, NotifyDetail detail) {
  for (WindowRecord *w = window->parent, *child = window; w && w != ancestor; child = w, w = w->parent)
    SendEnterLeave(EventLeaveNotify, mode, detail, w, child->drawable.id);
}

}  // namespace

WireEvent KeymapNotifyEvent() {
  WireEvent e = {};
  e.type = EventKeymapNotify;
  std::memcpy(reinterpret_cast<uint8_t *>(&e) + 1, KeyboardDevice()->key->down + 1, 31);
  return e;
}

void SendEnterLeave(uint8_t type, NotifyMode mode, NotifyDetail detail, WindowRecord *window, uint32_t child) {
  InputDevice *pointer = PointerDevice();
  if (pointer->valuator->motionHintWindow == window && detail != NotifyInferior)
    pointer->valuator->motionHintWindow = nullptr;
  PassiveGrab *grab = pointer->grab;
  uint32_t mask;
  if (grab) {
    mask = window == grab->window ? grab->eventMask : 0;
    if (grab->ownerEvents) mask |= ClientEventMaskOnWindow(window, GrabClient(grab));
  } else {
    mask = window->eventMask | WindowOtherClientMasks(window);
  }
  uint32_t filter = EventFilters[type];
  if (mask & filter) {
    WireEvent e = CrossingEvent(type, mode, detail, window, child);
    Deliver(window, &e, mask, filter, grab);
  }
  if (type == EventEnterNotify && (mask & EventMaskKeymapState)) {
    WireEvent keymap = KeymapNotifyEvent();
    Deliver(window, &keymap, mask, EventMaskKeymapState, grab);
  }
}

void SendCrossingEvents(WindowRecord *from, WindowRecord *to, NotifyMode mode) {
  if (from == to) return;
  if (IsWindowAncestor(from, to)) {
    SendEnterLeave(EventLeaveNotify, mode, NotifyInferior, from, 0);
    EnterBetween(from, to, mode, NotifyVirtual);
    SendEnterLeave(EventEnterNotify, mode, NotifyAncestor, to, 0);
  } else if (IsWindowAncestor(to, from)) {
    SendEnterLeave(EventLeaveNotify, mode, NotifyAncestor, from, 0);
    LeaveUpTo(from, to, mode, NotifyVirtual);
    SendEnterLeave(EventEnterNotify, mode, NotifyInferior, to, 0);
  } else {
    WindowRecord *common = NearestCommonAncestor(to, from);
    SendEnterLeave(EventLeaveNotify, mode, NotifyNonlinear, from, 0);
    LeaveUpTo(from, common, mode, NotifyNonlinearVirtual);
    EnterBetween(common, to, mode, NotifyNonlinearVirtual);
    SendEnterLeave(EventEnterNotify, mode, NotifyNonlinear, to, 0);
  }
}
