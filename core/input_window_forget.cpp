// What the input side forgets of a window that is unmapped or destroyed:
// grabs on it or confined to it end, a focus on it reverts, the motion hint
// and the replay forget it, and a destroyed window's selections, passive
// grabs and do-not-propagate slot go with it, so that nothing keeps a
// pointer to it.
#include "event_delivery.h"
#include "focus.h"
#include "grab.h"
#include "input_device.h"
#include "resource.h"
#include "sprite.h"
#include "window.h"

namespace {

void RevertFocus(InputDevice *keyboard, WindowRecord *window) {
  FocusClass *focus = keyboard->focus;
  NotifyMode mode = keyboard->grab ? NotifyWhileGrabbed : NotifyNormal;
  switch (focus->revertTo) {
    case RevertToParent: {
      WindowRecord *parent = window->parent;
      int depth = focus->traceCount - 1;
      while (parent->parent && !parent->realized) {
        parent = parent->parent;
        depth--;
      }
      SendFocusChangeEvents(keyboard, window, parent, mode);
      focus->window = parent;
      focus->revertTo = RevertToNone;
      focus->traceCount = depth > 0 ? depth : 0;
      return;
    }
    case RevertToPointerRoot:
      SendFocusChangeEvents(keyboard, window, FocusPointerRoot, mode);
      focus->window = FocusPointerRoot;
      break;
    default:
      SendFocusChangeEvents(keyboard, window, FocusNone, mode);
      focus->window = FocusNone;
      break;
  }
  focus->traceCount = 0;
}

void ReleaseWindowResources(WindowRecord *window) {
  ReleaseDontPropagateSlot(window);
  while (window->optional && window->optional->extraClients)
    ReleaseResource(window->optional->extraClients->resource, ResourceTypeNone);
  while (window->optional && window->optional->passiveGrabs)
    ReleaseResource(window->optional->passiveGrabs->resource, ResourceTypeNone);
  ReleaseGrabsConfinedTo(window);
}

}  // namespace

void ForgetWindowInEvents(WindowRecord *window, bool freeResources) {
  InputDevice *pointer = PointerDevice(), *keyboard = KeyboardDevice();
  // The grabs end first, so that the focus events see no grab.
  if (pointer && pointer->grab && (pointer->grab->window == window || pointer->grab->confineTo == window))
    pointer->deactivateGrab(pointer);
  if (keyboard && keyboard->grab && keyboard->grab->window == window) keyboard->deactivateGrab(keyboard);
  if (keyboard && keyboard->focus->window == window && window->parent) RevertFocus(keyboard, window);
  if (pointer && pointer->valuator->motionHintWindow == window) pointer->valuator->motionHintWindow = nullptr;
  if (Replay.replayWindow == window) Replay.replayWindow = nullptr;
  if (!freeResources) return;
  ReleaseWindowResources(window);
  if (!window->parent) StopSpriteOnRoot(window);
}
