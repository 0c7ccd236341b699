// The event processing of the core keyboard and pointer: every device
// event from the queue (or from a replay) updates the key, button and
// modifier state and the server time, moves the sprite, may activate a
// passive grab, and is delivered through the focus, up the window tree or
// to the grabbing client.
#include "input_processing.h"

#include "diagnostics.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "focus.h"
#include "grab.h"
#include "input_events.h"
#include "screen_saver_settings.h"
#include "sprite.h"
#include "window.h"

namespace {

// A clock that ran back more than this far wrapped instead.
constexpr uint32_t EventTimeSlack = 300000;

// One bit per key or button, eight to a byte: key 38 is bit 6 of byte 4.
bool IsDown(const uint8_t *bits, int index) { return bits[index >> 3] & (1 << (index & 7)); }
void SetDown(uint8_t *bits, int index, bool down) {
  uint8_t bit = uint8_t(1 << (index & 7));
  bits[index >> 3] = down ? bits[index >> 3] | bit : bits[index >> 3] & ~bit;
}

// Key events clear the hint as well as button events, so the core pointer must have its axes
// before either kind is processed.
void ForgetMotionHint() { PointerDevice()->valuator->motionHintWindow = nullptr; }

// Counts the keys held for each modifier, because several keys may carry the same one. With both
// Shift keys down the count is 2, and releasing one leaves 1 and the state bit set. The bit goes
// only at zero, and the count is kept from falling below that.
void CountModifiers(KeyClass *keys, uint8_t modifiers, bool press) {
  keys->prevState = keys->state;
  for (int i = 0; i < ModifierCount; i++) {
    if (!(modifiers & (1 << i))) continue;
    int32_t &n = keys->modifierKeyCount[i];
    if (press) {
      n++;
      keys->state |= uint16_t(1 << i);
    } else if (--n <= 0) {
      n = 0;
      keys->state &= uint16_t(~(1 << i));
    }
  }
}

void UpdateMotionFilter(const ButtonClass *buttons) {
  // The state bits of buttons 1 to 5 have the same values as the event mask bits for motion with
  // that button held, so the state can go into the filter directly.
  EventFilters[EventMotionNotify] = EventMaskPointerMotion | buttons->state | buttons->motionMask;
}

// Button 1 gives 0x100 and button 5 gives 0x1000, the bits that the protocol uses in the event
// state.
uint16_t ButtonBit(int button) { return uint16_t(0x80 << button); }

// A press of a button already down, or a release of one that is up, is
// dropped: it would leave the count of buttons down wrong for good.
bool ChangeButton(ButtonClass *buttons, WireEvent *event, bool press) {
  int physical = event->detail;
  if (IsDown(buttons->down, physical) == press) return false;
  ForgetMotionHint();
  // The count and the down bits follow physical buttons, while the state and the event's detail
  // use the number they are mapped to.
  buttons->buttonsDown = uint8_t(press ? buttons->buttonsDown + 1 : buttons->buttonsDown - 1);
  buttons->motionMask = buttons->buttonsDown ? EventMaskButtonMotion : 0;
  SetDown(buttons->down, physical, press);
  int logical = buttons->map[physical];
  event->detail = uint8_t(logical);
  // A button mapped to 0 reports nothing, but its press and release were counted above, so the
  // count still comes out even.
  if (!logical) return false;
  if (logical <= 5) buttons->state = press ? buttons->state | ButtonBit(logical) : buttons->state & ~ButtonBit(logical);
  UpdateMotionFilter(buttons);
  return true;
}

}  // namespace

// Expects an event time behind the server's. With the server at 10000 and the event at 9000 the
// gap is 1000, and the event takes the server's time. With the server at 0xFFFFFF00 and the event
// at 0x100 the unsigned gap is far above the slack, so the clock has wrapped and the month count
// goes up.
void FixEventTime(WireEvent *event) {
  if (CurrentServerTime.milliseconds - EventTime(event) <= EventTimeSlack)
    SetEventTime(event, CurrentServerTime.milliseconds);
  else
    CurrentServerTime.months++;
}

void NoteEventTime(WireEvent *event) {
  // A replayed event carries an old time, which must not set the server clock back.
  if (Replay.replaying) return;
  if (EventTime(event) < CurrentServerTime.milliseconds) FixEventTime(event);
  // The time is read from the event again, as the fix may have changed it.
  CurrentServerTime.milliseconds = EventTime(event);
  LastDeviceEventTime = CurrentServerTime;
}

void DeliverToFocusWindow(InputDevice *keyboard, WireEvent *event, WindowRecord *window, int count) {
  WindowRecord *focus = DeviceFocusWindow(keyboard);
  if (focus == FocusNone) return;
  if (focus == FocusPointerRoot) {
    DeliverUpWindowTree(window, event, nullptr, nullptr, keyboard, count);
    return;
  }
  // A window inside the focus gets the event first, with the focus passed as the limit of the
  // climb. If nobody takes it there, or the pointer is outside the focus, the event is reported on
  // the focus window itself.
  if ((focus == window || IsWindowAncestor(focus, window)) &&
      DeliverUpWindowTree(window, event, nullptr, focus, keyboard, count))
    return;
  FillEventWindowFields(event, focus, 0, false);
  DeliverToWindowClients(focus, event, count, EventFilters[event->type & 0x7F], nullptr);
}

void DispatchKeyboardInput(WireEvent *event, InputDevice *keyboard, int count) {
  NoteEventTime(event);
  KeyClass *keys = keyboard->key;
  // Set before the key is counted, so the event carries the modifiers as they were just before it.
  SetEventState(event, keys->state | PointerDevice()->button->state);
  SetEventRootPosition(event, Sprite.hotX, Sprite.hotY);
  int key = event->detail;
  uint8_t modifiers = keys->modifierMap[key];
  bool deactivate = false;
  switch (event->type) {
    case EventKeyPress:
      if (IsDown(keys->down, key)) {
        // A key held down repeats as a release and a press; a modifier
        // does not repeat.
        if (modifiers) return;
        // Separate copies are needed because processing writes into the event. The release clears
        // the key's down bit, so the press that follows is handled as a new one and does not end
        // up here again.
        WireEvent release = *event, press = *event;
        release.type = EventKeyRelease;
        keyboard->processInput(&release, keyboard, count);
        keyboard->processInput(&press, keyboard, count);
        return;
      }
      ForgetMotionHint();
      SetDown(keys->down, key, true);
      CountModifiers(keys, modifiers, true);
      if (!keyboard->grab && FindPassiveGrabForEvent(keyboard, event, 0, count)) {
        // The key is remembered because its release, and not that of another key, ends the grab.
        keyboard->activatingKey = uint8_t(key);
        return;
      }
      break;
    case EventKeyRelease:
      if (!IsDown(keys->down, key)) return;
      ForgetMotionHint();
      SetDown(keys->down, key, false);
      CountModifiers(keys, modifiers, false);
      // Decided here but carried out after delivery, so the grabbing client still receives the
      // release that ends its grab.
      deactivate = keyboard->grab && keyboard->fromPassiveGrab && key == keyboard->activatingKey;
      break;
    default: FatalServerError("Impossible keyboard event");
  }
  if (keyboard->grab)
    DeliverToGrabbingClient(event, keyboard, deactivate, count);
  else
    DeliverToFocusWindow(keyboard, event, Sprite.spriteWindow, count);
  if (deactivate) keyboard->deactivateGrab(keyboard);
}

void DispatchPointerInput(WireEvent *event, InputDevice *pointer, int count) {
  NoteEventTime(event);
  ButtonClass *buttons = pointer->button;
  SetEventState(event, buttons->state | KeyboardDevice()->key->state);
  // The sprite moves before the root position is written, so that a motion event reports the new
  // position.
  if (event->type == EventMotionNotify && !UpdateSpriteFromEvent(event)) return;
  SetEventRootPosition(event, Sprite.hotX, Sprite.hotY);
  bool deactivate = false;
  switch (event->type) {
    case EventMotionNotify: break;
    case EventButtonPress:
      if (!ChangeButton(buttons, event, true)) return;
      if (!pointer->grab && FindPassiveGrabForEvent(pointer, event, 0, count)) return;
      break;
    case EventButtonRelease:
      if (!ChangeButton(buttons, event, false)) return;
      // The state was updated by ChangeButton just above, so a grab begun by button 1 lasts while
      // button 3 is still held, and ends with the last release.
      deactivate = pointer->grab && !buttons->state && pointer->fromPassiveGrab;
      break;
    default: FatalServerError("bogus pointer event from ddx");
  }
  if (pointer->grab)
    DeliverToGrabbingClient(event, pointer, deactivate, count);
  else
    DeliverUpWindowTree(Sprite.spriteWindow, event, nullptr, nullptr, pointer, count);
  if (deactivate) pointer->deactivateGrab(pointer);
}
