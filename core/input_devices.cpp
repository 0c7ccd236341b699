// The life cycle of input devices in a generation: creation, the enabled
// and disabled lists, start-up and shut-down through each device's
// procedure, closing with every class and feedback, and the adoption of the
// core keyboard and pointer.
#include <initializer_list>

#include "allocator.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "grab.h"
#include "input_device.h"
#include "input_processing.h"

// Holds the devices in two lists, enabled and disabled, together with the core keyboard and
// pointer. A device starts on the disabled list, is initialised and turned on by
// StartInputDevices, and moves between the lists through TurnDeviceOn and TurnDeviceOff. Its own
// procedure is called at every such step, and at closing if it was initialised. Closing a single
// device leaves the lists alone; CloseAllInputDevices takes each one off first.
InputDeviceState InputDevices;

// Only drops the pointers and sets the count back, so that ids start at 0 again. Devices have to
// be closed before this, or nothing refers to their memory any more.
void ForgetInputDevices() { InputDevices = {}; }

InputDevice *NewInputDevice(InputDeviceProc deviceProc, bool startOnInit) {
  if (InputDevices.deviceCount >= MaxInputDevices) return nullptr;
  auto *device = static_cast<InputDevice *>(ServerAllocZeroed(sizeof(InputDevice)));
  if (!device) return nullptr;
  // The id is the device's number in order of creation. Closing a device does not lower the count,
  // so its id is not handed out again.
  device->id = uint8_t(InputDevices.deviceCount++);
  // Until the device is adopted as core keyboard or pointer, its events go to a hook that does
  // nothing.
  device->processInput = DoNothingHook;
  device->realProcessInput = DoNothingHook;
  device->frozenProcessInput = EnqueueFrozenEvent;
  device->grabTime = CurrentServerTime;
  device->startOnInit = startOnInit;
  device->deviceProc = deviceProc;
  device->next = InputDevices.disabled;
  InputDevices.disabled = device;
  return device;
}

namespace {

// Unlinks the device from the list; false when it is not there.
bool Unlink(InputDevice **list, InputDevice *device) {
  for (InputDevice **link = list; *link; link = &(*link)->next) {
    if (*link != device) continue;
    *link = device->next;
    return true;
  }
  return false;
}

// A null device is never found, so callers may pass a core device that was not adopted.
bool IsListed(InputDevice *list, InputDevice *device) {
  for (; list; list = list->next)
    if (list == device) return true;
  return false;
}

template <typename Feedback>
void FreeFeedbacks(Feedback *feedback) {
  while (feedback) {
    // The link is read before the record holding it is freed.
    Feedback *next = feedback->next;
    ServerFree(feedback);
    feedback = next;
  }
}

void FreeKeyClass(KeyClass *keys) {
  if (!keys) return;
  ServerFree(keys->keySyms.map);
  ServerFree(keys->modifierKeyMap);
  ServerFree(keys);
}

void FreeFocusClass(FocusClass *focus) {
  if (!focus) return;
  ServerFree(focus->trace);
  ServerFree(focus);
}

void FreeStringFeedbacks(StringFeedback *feedback) {
  while (feedback) {
    StringFeedback *next = feedback->next;
    ServerFree(feedback->controls.supportedSymbols);
    ServerFree(feedback->controls.displayedSymbols);
    ServerFree(feedback);
    feedback = next;
  }
}

}  // namespace

// Only an initialised device on the disabled list can be turned on. It changes lists after its
// procedure has returned 0, so a refusal leaves it disabled.
bool TurnDeviceOn(InputDevice *device) {
  if (!device->initialized || !IsListed(InputDevices.disabled, device)) return false;
  if (device->deviceProc(device, DeviceOn) != 0) return false;
  Unlink(&InputDevices.disabled, device);
  device->next = InputDevices.enabled;
  InputDevices.enabled = device;
  return true;
}

bool TurnDeviceOff(InputDevice *device) {
  if (!IsListed(InputDevices.enabled, device)) return false;
  // The result is not looked at: the device counts as disabled whatever its procedure returns.
  device->deviceProc(device, DeviceOff);
  Unlink(&InputDevices.enabled, device);
  device->next = InputDevices.disabled;
  InputDevices.disabled = device;
  return true;
}

int StartInputDevices() {
  // All devices are initialised before the first is turned on. One whose procedure fails stays on
  // the disabled list, marked as not initialised.
  for (InputDevice *d = InputDevices.disabled; d; d = d->next)
    d->initialized = d->deviceProc(d, DeviceInitialise) == 0;
  // Turning a device on moves it out of the list being walked.
  for (InputDevice *d = InputDevices.disabled, *next; d; d = next) {
    next = d->next;
    if (d->initialized && d->startOnInit) TurnDeviceOn(d);
  }
  // The start succeeds only when both core devices are enabled; failures of other devices do not
  // matter.
  bool ready = IsListed(InputDevices.enabled, InputDevices.coreKeyboard) &&
               IsListed(InputDevices.enabled, InputDevices.corePointer);
  return ready ? ErrorSuccess : ErrorBadImplementation;
}

// The caller must have taken the device off its list, since everything it owns is freed here along
// with the device.
void CloseInputDevice(InputDevice *device) {
  if (device->initialized) device->deviceProc(device, DeviceClose);
  ServerFree(device->name);
  FreeKeyClass(device->key);
  ServerFree(device->valuator);
  ServerFree(device->button);
  ServerFree(device->proximity);
  FreeFocusClass(device->focus);
  FreeFeedbacks(device->keyboardFeedbacks);
  FreeFeedbacks(device->pointerFeedbacks);
  FreeFeedbacks(device->integerFeedbacks);
  // String feedbacks own two symbol arrays each, which the general loop would not free.
  FreeStringFeedbacks(device->stringFeedbacks);
  FreeFeedbacks(device->bellFeedbacks);
  FreeFeedbacks(device->ledFeedbacks);
  ServerFree(device->savedEvents);
  ServerFree(device);
}

void CloseAllInputDevices() {
  for (InputDevice **list : {&InputDevices.enabled, &InputDevices.disabled}) {
    // The head moves on before the device is closed, so the list never points to a freed device.
    while (InputDevice *device = *list) {
      *list = device->next;
      CloseInputDevice(device);
    }
  }
  // Both pointed to devices that are now freed.
  InputDevices.coreKeyboard = nullptr;
  InputDevices.corePointer = nullptr;
}

void AdoptAsCoreKeyboard(InputDevice *device) {
  InputDevices.coreKeyboard = device;
  // The frozen handler set at creation stays; only the normal processing is replaced, in both of
  // its fields.
  device->processInput = device->realProcessInput = DispatchKeyboardInput;
  device->activateGrab = StartKeyboardGrab;
  device->deactivateGrab = EndKeyboardGrab;
}

void AdoptAsCorePointer(InputDevice *device) {
  InputDevices.corePointer = device;
  device->processInput = device->realProcessInput = DispatchPointerInput;
  device->activateGrab = StartPointerGrab;
  device->deactivateGrab = EndPointerGrab;
}

InputDevice *KeyboardDevice() { return InputDevices.coreKeyboard; }
InputDevice *PointerDevice() { return InputDevices.corePointer; }

// A core keyboard with a key class must exist when this is called, as neither pointer is checked.
void KeyboardKeycodeRange(uint8_t *minKeyCode, uint8_t *maxKeyCode) {
  *minKeyCode = InputDevices.coreKeyboard->key->keySyms.minKeyCode;
  *maxKeyCode = InputDevices.coreKeyboard->key->keySyms.maxKeyCode;
}

// Needs an adopted core pointer that has its axes.
int32_t PointerMotionBufferSize() { return InputDevices.corePointer->valuator->motionBufferSize; }
