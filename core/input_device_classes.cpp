// The class and feedback builders that device procedures call when they
// initialise: keys, buttons, axes and focus, and the feedbacks that carry a
// device's controls.  Each builder attaches nothing when memory is short.
#include <cstring>

#include "allocator.h"
#include "dispatch.h"
#include "input_device.h"

// Gives a device its capabilities, one allocated record at a time, for keys, buttons, axes, focus
// and feedbacks. Each class builder fills its record completely and stores it in the device last,
// so a failure leaves the device's pointer as it was. The feedback builders share PushFeedback,
// which links the new record and runs its control procedure with the default settings. The two
// Setup functions chain the builders for a whole keyboard or pointer and stop at the first
// failure.
bool InitKeyClass(InputDevice *device, const KeySymMap *keySyms, const uint8_t *modifierMap) {
  auto *keys = static_cast<KeyClass *>(ServerAllocZeroed(sizeof(KeyClass)));
  if (!keys) return false;
  // Without a modifier map the zeroed one stays, and no key acts as a modifier.
  if (modifierMap) std::memcpy(keys->modifierMap, modifierMap, sizeof keys->modifierMap);
  keys->keySyms.minKeyCode = keySyms->minKeyCode;
  keys->keySyms.maxKeyCode = keySyms->maxKeyCode;
  // Either step may fail after the symbols were copied, so the map is freed along with the record.
  if (!CopyKeySymbolMap(&keys->keySyms, keySyms) || !BuildModifierKeyTable(keys)) {
    ServerFree(keys->keySyms.map);
    ServerFree(keys);
    return false;
  }
  device->key = keys;
  return true;
}

bool InitButtonClass(InputDevice *device, int numButtons, const uint8_t *map) {
  auto *buttons = static_cast<ButtonClass *>(ServerAllocZeroed(sizeof(ButtonClass)));
  if (!buttons) return false;
  buttons->numButtons = uint8_t(numButtons);
  // Buttons count from 1, so the caller's map needs numButtons + 1 entries and its entry 0 is not
  // read. The second bound keeps the index within eight bits.
  for (int i = 1; i <= numButtons && i < 256; i++) buttons->map[i] = map[i];
  device->button = buttons;
  return true;
}

bool InitValuatorClass(InputDevice *device, int axisCount, MotionHistoryProc motionProc, int motionBufferSize,
                       int mode) {
  // One block holds the record, then the axes, then one 32-bit value per axis. For two axes that
  // is the record, two AxisInfo and 8 bytes. The inner pointers must not be freed by themselves:
  // CloseInputDevice frees the block as a whole.
  long size = long(sizeof(ValuatorClass)) + axisCount * long(sizeof(AxisInfo) + sizeof(int32_t));
  auto *valuator = static_cast<ValuatorClass *>(ServerAllocZeroed(size));
  if (!valuator) return false;
  valuator->motionProc = motionProc;
  valuator->motionBufferSize = motionBufferSize;
  valuator->axisCount = uint16_t(axisCount);
  valuator->axes = reinterpret_cast<AxisInfo *>(valuator + 1);
  valuator->axisValues = reinterpret_cast<int32_t *>(valuator->axes + axisCount);
  valuator->mode = uint8_t(mode);
  device->valuator = valuator;
  return true;
}

bool InitFocusClass(InputDevice *device) {
  auto *focus = static_cast<FocusClass *>(ServerAllocZeroed(sizeof(FocusClass)));
  if (!focus) return false;
  // Until a focus is set, events follow the pointer, as FocusPointerRoot makes
  // DeliverToFocusWindow start from the window it is given.
  focus->window = FocusPointerRoot;
  focus->revertTo = RevertToNone;
  focus->time = CurrentServerTime;
  device->focus = focus;
  return true;
}

namespace {

// A feedback record with the given control defaults, pushed on the list,
// its id one above the previous head's; then its control procedure runs.
template <typename Feedback, typename Control, typename ControlProc>
Feedback *PushFeedback(InputDevice *device, Feedback **list, const Control &defaults, ControlProc control) {
  auto *feedback = static_cast<Feedback *>(ServerAllocZeroed(sizeof(Feedback)));
  if (!feedback) return nullptr;
  feedback->controls = defaults;
  // The first feedback in a list gets id 0, the next 1, and so on. The id has eight bits, so the
  // one after 255 would be 0 again.
  feedback->controls.id = *list ? uint8_t((*list)->controls.id + 1) : 0;
  feedback->control = control;
  feedback->next = *list;
  *list = feedback;
  // The record is complete and linked before the control procedure sees it, apart from the bell,
  // which the callers that have one fill in afterwards.
  control(device, &feedback->controls);
  return feedback;
}

}  // namespace

bool InitKeyboardFeedback(InputDevice *device, KeyboardBellProc bell, KeyboardControlProc control) {
  KeyboardFeedback *f = PushFeedback(device, &device->keyboardFeedbacks, DefaultKeyboardControl, control);
  if (f) f->bell = bell;
  return f;
}

bool InitPointerFeedback(InputDevice *device, PointerControlProc control) {
  return PushFeedback(device, &device->pointerFeedbacks, DefaultPointerControl, control);
}

bool InitBellFeedback(InputDevice *device, KeyboardBellProc bell, BellControlProc control) {
  BellFeedback *f = PushFeedback(device, &device->bellFeedbacks, BellControl{50, 400, 100, 0}, control);
  if (f) f->bell = bell;
  return f;
}

bool InitLedFeedback(InputDevice *device, LedControlProc control) {
  return PushFeedback(device, &device->ledFeedbacks, LedControl{0, 0xFFFFFFFF, 0}, control);
}

bool InitIntegerFeedback(InputDevice *device, IntegerControlProc control) {
  return PushFeedback(device, &device->integerFeedbacks, IntegerControl{1000, 0, 100, 0, 0}, control);
}

bool InitStringFeedback(InputDevice *device, StringControlProc control, int maxSymbols, int supportedCount,
                        const uint32_t *supportedSymbols) {
  if (maxSymbols < 0 || supportedCount < 0) return false;
  auto *supported = static_cast<uint32_t *>(ServerAlloc(supportedCount * long(sizeof(uint32_t))));
  auto *displayed = static_cast<uint32_t *>(ServerAllocZeroed(maxSymbols * long(sizeof(uint32_t))));
  // A null pointer counts as a failure only when there was something to allocate, so a count of
  // zero is allowed for either array.
  if ((!supported && supportedCount) || (!displayed && maxSymbols)) {
    ServerFree(supported);
    ServerFree(displayed);
    return false;
  }
  if (supportedCount) std::memcpy(supported, supportedSymbols, supportedCount * sizeof(uint32_t));
  // The feedback takes over both arrays, and they are freed with it when the device is closed. The
  // caller keeps its own symbol array, since it was copied.
  StringControl defaults = {maxSymbols, supportedCount, 0, supported, displayed, 0};
  if (PushFeedback(device, &device->stringFeedbacks, defaults, control)) return true;
  // No feedback exists to own the arrays when the push fails, so they are freed here.
  ServerFree(supported);
  ServerFree(displayed);
  return false;
}

// When a later step fails, the classes already built stay attached to the device, and
// CloseInputDevice frees them.
bool SetupKeyboardClasses(InputDevice *device, const KeySymMap *keySyms, const uint8_t *modifierMap,
                          KeyboardBellProc bell, KeyboardControlProc control) {
  return InitKeyClass(device, keySyms, modifierMap) && InitFocusClass(device) &&
         InitKeyboardFeedback(device, bell, control);
}

bool SetupPointerClasses(InputDevice *device, const uint8_t *map, int numButtons, MotionHistoryProc motionProc,
                         PointerControlProc control, int motionBufferSize) {
  // A pointer gets two axes, in mode 0.
  return InitButtonClass(device, numButtons, map) && InitValuatorClass(device, 2, motionProc, motionBufferSize, 0) &&
         InitPointerFeedback(device, control);
}
