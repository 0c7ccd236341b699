// Activation and deactivation of the active grabs of the core pointer and
// keyboard: the crossing or focus events they cause, the confinement and
// cursor of a pointer grab, the synchronous modes that freeze devices, and
// the release of a closing client's grabs.
#include "cursor.h"
#include "focus.h"
#include "grab.h"
#include "input_device.h"
#include "resource.h"
#include "sprite.h"
#include "window.h"
#include "window_links.h"

namespace {

ServerTime GrabStartTime(ServerTime time) { return Replay.replaying ? Replay.replayTime : time; }

// Devices whose freeze came from this grab are no longer held by it.
void ForgetOtherGrab(PassiveGrab *grab) {
  for (InputDevice *d = InputDevices.enabled; d; d = d->next)
    if (d->otherGrab == grab) d->otherGrab = nullptr;
}

void Install(InputDevice *device, PassiveGrab *grab, ServerTime time, bool fromPassive) {
  device->grabTime = GrabStartTime(time);
  device->activeGrab = *grab;
  device->grab = &device->activeGrab;
  device->fromPassiveGrab = fromPassive;
}

// Clears the device's grab; what the grab was is returned.
PassiveGrab Uninstall(InputDevice *device) {
  PassiveGrab ended = *device->grab;
  if (device->valuator) device->valuator->motionHintWindow = nullptr;
  device->grab = nullptr;
  device->syncState = SyncNotGrabbed;
  device->fromPassiveGrab = false;
  ForgetOtherGrab(&device->activeGrab);
  return ended;
}

}  // namespace

void StartPointerGrab(InputDevice *pointer, PassiveGrab *grab, ServerTime time, bool fromPassive) {
  WindowRecord *oldWindow = pointer->grab ? pointer->grab->window : Sprite.spriteWindow;
  if (grab->confineTo) {
    if (grab->confineTo->drawable.screen != Sprite.physScreen) Sprite.physX = Sprite.physY = 0;
    ConfineSpriteToWindow(grab->confineTo, false, true);
  }
  SendCrossingEvents(oldWindow, grab->window, NotifyGrab);
  pointer->valuator->motionHintWindow = nullptr;
  if (grab->cursor) ReferenceCursor(grab->cursor);
  Install(pointer, grab, time, fromPassive);
  UpdateSpriteCursor();
  UpdateGrabSyncState(pointer, grab->pointerMode, grab->keyboardMode);
}

void EndPointerGrab(InputDevice *pointer) {
  PassiveGrab ended = Uninstall(pointer);
  SendCrossingEvents(ended.window, Sprite.spriteWindow, NotifyUngrab);
  if (ended.confineTo) ConfineSpriteToWindow(SpriteRootWindow(), false, false);
  UpdateSpriteCursor();
  if (ended.cursor) ReleaseCursor(ended.cursor, 0);
  RecomputeFreezeState();
}

void StartKeyboardGrab(InputDevice *keyboard, PassiveGrab *grab, ServerTime time, bool fromPassive) {
  WindowRecord *oldWindow =
      keyboard->grab ? keyboard->grab->window : keyboard->focus ? DeviceFocusWindow(keyboard) : Sprite.spriteWindow;
  if (keyboard->valuator) keyboard->valuator->motionHintWindow = nullptr;
  SendFocusChangeEvents(keyboard, oldWindow, grab->window, NotifyGrab);
  Install(keyboard, grab, time, fromPassive);
  UpdateGrabSyncState(keyboard, grab->keyboardMode, grab->pointerMode);
}

void EndKeyboardGrab(InputDevice *keyboard) {
  WindowRecord *focus = keyboard->focus ? DeviceFocusWindow(keyboard) : Sprite.spriteWindow;
  PassiveGrab ended = Uninstall(keyboard);
  SendFocusChangeEvents(keyboard, ended.window, focus, NotifyUngrab);
  RecomputeFreezeState();
}

void UpdateGrabSyncState(InputDevice *device, unsigned thisMode, unsigned otherMode) {
  PassiveGrab *grab = device->grab;
  if (thisMode == GrabModeSync) {
    device->syncState = SyncFrozenNoEvent;
  } else {
    device->syncState = SyncThawed;
    if (device->otherGrab && SameGrabClient(device->otherGrab, grab)) device->otherGrab = nullptr;
  }
  for (InputDevice *d = InputDevices.enabled; d; d = d->next) {
    if (d == device) continue;
    if (otherMode == GrabModeSync)
      d->otherGrab = grab;
    else if (d->otherGrab && SameGrabClient(d->otherGrab, grab))
      d->otherGrab = nullptr;
  }
  RecomputeFreezeState();
}

void SetDeviceFrozen(InputDevice *device, bool frozen) {
  device->frozen = frozen;
  device->processInput = frozen ? device->frozenProcessInput : device->realProcessInput;
}

// The client is already gone: the events its grabs held are replayed once
// all of them have ended, so that none goes to a grab of the closing client
// (lost there) and none is taken for it by a passive or implicit grab.
void ReleaseClientGrabs(ClientRecord *client) {
  Replay.held = true;
  for (bool found = true; found;) {
    found = false;
    for (InputDevice *d = InputDevices.enabled; d && !found; d = d->next) {
      if (!d->grab || !GrabBelongsTo(d->grab, client)) continue;
      d->deactivateGrab(d);
      found = true;
    }
  }
  Replay.held = false;
  RecomputeFreezeState();
}

void RecheckCursorConfinement(WindowRecord *window) {
  InputDevice *pointer = PointerDevice();
  PassiveGrab *grab = pointer ? pointer->grab : nullptr;
  if (!grab || !grab->confineTo) return;
  if (!miRegionHasArea(&grab->confineTo->borderRegion))
    pointer->deactivateGrab(pointer);
  else if (window == grab->confineTo || IsWindowAncestor(window, grab->confineTo))
    ConfineSpriteToWindow(grab->confineTo, true, true);
}
