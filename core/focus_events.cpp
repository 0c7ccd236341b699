// FocusIn and FocusOut: when the keyboard focus moves (or a grab takes or
// gives it back), the windows it leaves and enters get their events with
// the details of their place between the old and the new focus and the
// window under the pointer; a FocusIn on a window that selects KeymapState
// is followed by a KeymapNotify.
#include "dispatch.h"
#include "event_delivery.h"
#include "focus.h"
#include "input_device.h"
#include "input_events.h"
#include "screen.h"
#include "sprite.h"
#include "window.h"

namespace {

// FocusOut on the window and each ancestor up to (not including) the
// stop window (null: up to the root), then on the stop window itself when
// asked.
void FocusOutUp(InputDevice *device, WindowRecord *from, WindowRecord *stop, NotifyMode mode, NotifyDetail detail,
                bool includeStop) {
  for (WindowRecord *w = from; w && w != stop; w = w->parent) SendFocusEvent(device, EventFocusOut, mode, detail, w);
  if (includeStop && stop) SendFocusEvent(device, EventFocusOut, mode, detail, stop);
}

// FocusIn on the ancestor first (when asked), then on the windows below it
// down to the child, top first, leaving out skip; a null ancestor means
// from the child's root down.  Nothing is sent, and false is the result,
// when the child is not below the ancestor.
bool FocusInDown(InputDevice *device, WindowRecord *ancestor, WindowRecord *child, WindowRecord *skip,
                 NotifyMode mode, NotifyDetail detail, bool includeAncestor) {
  if (child == ancestor) {
    if (includeAncestor) SendFocusEvent(device, EventFocusIn, mode, detail, ancestor);
    return true;
  }
  WindowRecord **path;
  int count = WindowsBetween(ancestor, child, &path);
  if (count < 0) return false;
  if (includeAncestor && ancestor) SendFocusEvent(device, EventFocusIn, mode, detail, ancestor);
  for (int i = 0; i < count; i++)
    if (path[i] != skip) SendFocusEvent(device, EventFocusIn, mode, detail, path[i]);
  if (child != skip) SendFocusEvent(device, EventFocusIn, mode, detail, child);
  return true;
}

void FocusOnRoots(InputDevice *device, uint8_t type, NotifyMode mode, NotifyDetail detail) {
  for (int i = 0; i < ScreenTable.screenCount; i++) SendFocusEvent(device, type, mode, detail, RootWindows[i]);
}

bool IsMark(WindowRecord *w) { return w == FocusNone || w == FocusPointerRoot; }
NotifyDetail MarkDetail(WindowRecord *w) { return w == FocusNone ? NotifyDetailNone : NotifyPointerRoot; }

// Leaving None or PointerRoot: the pointer's windows for PointerRoot, then
// every root.
void FocusOutOfMark(InputDevice *device, WindowRecord *from, NotifyMode mode) {
  WindowRecord *pointer = SpriteWindow(), *root = SpriteRootWindow();
  if (from == FocusPointerRoot) FocusOutUp(device, pointer, root, mode, NotifyPointer, true);
  FocusOnRoots(device, EventFocusOut, mode, MarkDetail(from));
}

// Leaving a window for None or PointerRoot, or for a window unrelated to it
// below the common ancestor (null: up to its root).
void FocusOutNonlinear(InputDevice *device, WindowRecord *from, WindowRecord *common, NotifyMode mode) {
  WindowRecord *pointer = SpriteWindow();
  if (IsWindowAncestor(from, pointer)) FocusOutUp(device, pointer, from, mode, NotifyPointer, false);
  SendFocusEvent(device, EventFocusOut, mode, NotifyNonlinear, from);
  if (from->parent) FocusOutUp(device, from->parent, common, mode, NotifyNonlinearVirtual, false);
}

// Entering a window: FocusIn on it, then the pointer's windows below it.
void FocusIntoWindow(InputDevice *device, WindowRecord *to, NotifyMode mode, NotifyDetail detail) {
  SendFocusEvent(device, EventFocusIn, mode, detail, to);
  WindowRecord *pointer = SpriteWindow();
  if (IsWindowAncestor(to, pointer)) FocusInDown(device, to, pointer, nullptr, mode, NotifyPointer, false);
}

}  // namespace

WindowRecord *DeviceFocusWindow(InputDevice *device) {
  WindowRecord *focus = device->focus->window;
  return focus == FocusFollowKeyboard ? KeyboardDevice()->focus->window : focus;
}

void SendFocusEvent(InputDevice *, uint8_t type, NotifyMode mode, NotifyDetail detail, WindowRecord *window) {
  WireEvent e = {};
  e.type = type;
  e.detail = detail;
  SetEventCard32(&e, focus_event::Window, window->drawable.id);
  SetEventByte(&e, focus_event::Mode, mode);
  DeliverToWindowClients(window, &e, 1, EventFilters[type], nullptr);
  if (type == EventFocusIn && ((window->eventMask | WindowOtherClientMasks(window)) & EventMaskKeymapState)) {
    WireEvent keymap = KeymapNotifyEvent();
    DeliverToWindowClients(window, &keymap, 1, EventMaskKeymapState, nullptr);
  }
}

void SendFocusChangeEvents(InputDevice *device, WindowRecord *from, WindowRecord *to, NotifyMode mode) {
  if (from == to) return;
  WindowRecord *pointer = SpriteWindow(), *root = SpriteRootWindow();
  if (IsMark(to)) {
    if (IsMark(from)) FocusOutOfMark(device, from, mode);
    else FocusOutNonlinear(device, from, nullptr, mode);
    FocusOnRoots(device, EventFocusIn, mode, MarkDetail(to));
    if (to == FocusPointerRoot) FocusInDown(device, root, pointer, nullptr, mode, NotifyPointer, true);
  } else if (IsMark(from)) {
    FocusOutOfMark(device, from, mode);
    if (to->parent) FocusInDown(device, root, to, to, mode, NotifyNonlinearVirtual, true);
    FocusIntoWindow(device, to, mode, NotifyNonlinear);
  } else if (IsWindowAncestor(to, from)) {
    SendFocusEvent(device, EventFocusOut, mode, NotifyAncestor, from);
    FocusOutUp(device, from->parent, to, mode, NotifyVirtual, false);
    SendFocusEvent(device, EventFocusIn, mode, NotifyInferior, to);
    if (IsWindowAncestor(to, pointer) && pointer != from && !IsWindowAncestor(from, pointer) &&
        !IsWindowAncestor(pointer, from))
      FocusInDown(device, to, pointer, nullptr, mode, NotifyPointer, false);
  } else if (IsWindowAncestor(from, to)) {
    if (IsWindowAncestor(from, pointer) && pointer != from && !IsWindowAncestor(to, pointer) &&
        !IsWindowAncestor(pointer, to))
      FocusOutUp(device, pointer, from, mode, NotifyPointer, false);
    SendFocusEvent(device, EventFocusOut, mode, NotifyInferior, from);
    FocusInDown(device, from, to, to, mode, NotifyVirtual, false);
    SendFocusEvent(device, EventFocusIn, mode, NotifyAncestor, to);
  } else {
    WindowRecord *common = NearestCommonAncestor(to, from);
    FocusOutNonlinear(device, from, common, mode);
    if (to->parent) FocusInDown(device, common, to, to, mode, NotifyNonlinearVirtual, false);
    FocusIntoWindow(device, to, mode, NotifyNonlinear);
  }
}
