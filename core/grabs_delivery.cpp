// Passive grab activation and delivery under a grab: a key or button press
// looks for a passive grab from the root down (along the focus, then
// towards the pointer), a matching grab activates and takes the event, and
// while a device is grabbed its events go to the grabbing client, which a
// synchronous grab then freezes on.
#include <cstring>

#include "allocator.h"
#include "event_delivery.h"
#include "focus.h"
#include "grab.h"
#include "input_device.h"
#include "sprite.h"
#include "window.h"

namespace {

bool ConfineToUsable(const PassiveGrab *grab) {
  WindowRecord *confineTo = grab->confineTo;
  return !confineTo || (confineTo->realized && miRegionHasArea(&confineTo->borderRegion));
}

// The modifiers a grab compares: the state before the key went down for a
// key press of the modifier device itself.
uint16_t ModifierState(const PassiveGrab *grab, const InputDevice *device, const WireEvent *event) {
  const KeyClass *keys = grab->modifierDevice->key;
  return device == grab->modifierDevice && event->type == EventKeyPress ? keys->prevState : keys->state;
}

// A window being unmapped is still in the traces while the grabs on it end
// and the events they held are replayed; its passive grabs must not start
// a grab that nothing would end.
bool CheckWindows(WindowRecord **windows, int *index, int end, InputDevice *device, WireEvent *events, int count) {
  for (; *index < end; ++*index) {
    WindowRecord *w = windows[*index];
    if (w->optional && w->realized && CheckPassiveGrabsOnWindow(w, device, events, count)) return true;
  }
  return false;
}

// Freezes the other devices for a SyncBoth grab that took an event.
void FreezeOthers(InputDevice *device) {
  for (InputDevice *d = InputDevices.enabled; d; d = d->next) {
    if (d == device) continue;
    SetDeviceFrozen(d, true);
    if (d->syncState == SyncFreezeBothNext && d->grab && SameGrabClient(d->grab, device->grab))
      d->syncState = SyncFrozenNoEvent;
    else
      d->otherGrab = device->grab;
  }
}

}  // namespace

void SaveGrabbedEvents(InputDevice *device, const WireEvent *events, int count) {
  if (count > device->savedEventCount)
    device->savedEvents =
        static_cast<WireEvent *>(ServerReallocOrDie(device->savedEvents, count * long(sizeof(WireEvent))));
  std::memmove(device->savedEvents, events, count * sizeof(WireEvent));
  device->savedEventCount = count;
}

bool FindPassiveGrabForEvent(InputDevice *device, WireEvent *events, int firstIndex, int count) {
  if (events->type == EventButtonPress && device->button->buttonsDown != 1) return false;
  int i = firstIndex;
  if (FocusClass *focus = device->focus) {
    if (CheckWindows(focus->trace, &i, focus->traceCount, device, events, count)) return true;
    if (focus->window == FocusNone || i >= SpriteTraceCount ||
        (i > firstIndex && focus->trace[i - 1] != SpriteTrace[i - 1]))
      return false;
  }
  return CheckWindows(SpriteTrace, &i, SpriteTraceCount, device, events, count);
}

bool CheckPassiveGrabsOnWindow(WindowRecord *window, InputDevice *device, WireEvent *events, int count) {
  PassiveGrab probe = {};
  probe.window = window;
  probe.device = device;
  probe.type = events->type;
  probe.detail.exact = events->detail;
  for (PassiveGrab *grab = window->optional->passiveGrabs; grab; grab = grab->next) {
    probe.modifierDevice = grab->modifierDevice;
    probe.modifiers.exact = ModifierState(grab, device, events);
    // The grabs of a closing client stay on the window until its resources
    // go, but no longer activate.
    if (GrabClient(grab)->gone || !GrabsIntersect(&probe, grab) || !ConfineToUsable(grab)) continue;
    device->activateGrab(device, grab, CurrentServerTime, true);
    FillEventWindowFields(events, grab->window, 0, true);
    uint32_t filter = EventFilters[events->type & 0x7F];
    TryDeliverToClient(GrabClient(grab), events, count, filter, filter, grab);
    if (device->syncState == SyncFrozenNoEvent) {
      SaveGrabbedEvents(device, events, count);
      device->syncState = SyncFrozenWithEvent;
    }
    return true;
  }
  return false;
}

void DeliverToGrabbingClient(WireEvent *events, InputDevice *device, bool deactivating, int count) {
  PassiveGrab *grab = device->grab;
  WindowRecord *pointer = Sprite.spriteWindow;
  int deliveries = 0;
  if (grab->ownerEvents) {
    WindowRecord *focus = device->focus ? DeviceFocusWindow(device) : FocusPointerRoot;
    if (focus == FocusPointerRoot)
      deliveries = DeliverUpWindowTree(pointer, events, grab, nullptr, device, count);
    else if (focus && (focus == pointer || IsWindowAncestor(focus, pointer)))
      deliveries = DeliverUpWindowTree(pointer, events, grab, focus, device, count);
    else if (focus)
      deliveries = DeliverUpWindowTree(focus, events, grab, focus, device, count);
  }
  if (!deliveries) {
    FillEventWindowFields(events, grab->window, 0, true);
    deliveries = TryDeliverToClient(GrabClient(grab), events, count, grab->eventMask,
                                    EventFilters[events->type & 0x7F], grab);
    if (deliveries > 0 && events->type == EventMotionNotify && device->valuator)
      device->valuator->motionHintWindow = grab->window;
  }
  if (deliveries <= 0 || deactivating || events->type == EventMotionNotify) return;
  if (device->syncState == SyncFreezeBothNext) FreezeOthers(device);
  if (device->syncState == SyncFreezeBothNext || device->syncState == SyncFreezeNext) {
    device->syncState = SyncFrozenWithEvent;
    SetDeviceFrozen(device, true);
    SaveGrabbedEvents(device, events, count);
  }
}
