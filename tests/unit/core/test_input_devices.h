// A core keyboard and pointer for unit tests, built through the device
// layer as the PC input layer builds its own: a keyboard over a keycode
// range with a small key map and modifier map, and a pointer with a given
// number of buttons and motion buffer.  The controls the core passes to the
// device procedures and the bells it rings are recorded.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "input_device.h"

namespace input_test {

struct DeviceSettings {
  uint8_t minKeyCode = 8;
  uint8_t maxKeyCode = 255;
  int keymapWidth = 2;
  int buttons = 3;
  int motionBufferSize = 0;
  MotionHistoryProc motionProc = nullptr;
};

// Keycodes of the test key map.
constexpr uint8_t ShiftKey = 50, ControlKey = 37, LockKey = 66, Mod1Key = 64, KeyA = 38;

struct DeviceRecorder {
  std::vector<KeyboardControl> keyboardControls;
  std::vector<PointerControl> pointerControls;
  std::vector<int> bells;
  std::vector<int> phases;
};
inline DeviceSettings Settings;
inline DeviceRecorder Recorded;

inline void RecordKeyboardControl(InputDevice *, KeyboardControl *c) { Recorded.keyboardControls.push_back(*c); }
inline void RecordPointerControl(InputDevice *, PointerControl *c) { Recorded.pointerControls.push_back(*c); }
inline void RecordBell(int volume, InputDevice *, void *, int) { Recorded.bells.push_back(volume); }
inline int NoHistory(InputDevice *, TimeCoord *, uint32_t, uint32_t, ScreenRecord *) { return 0; }

inline int TestKeyboardProc(InputDevice *device, int phase) {
  Recorded.phases.push_back(phase);
  if (phase != DeviceInitialise) return 0;
  const DeviceSettings &s = Settings;
  int rows = s.maxKeyCode - s.minKeyCode + 1;
  std::vector<uint32_t> keysyms(size_t(rows) * s.keymapWidth);
  for (int k = s.minKeyCode; k <= s.maxKeyCode; k++) keysyms[size_t(k - s.minKeyCode) * s.keymapWidth] = 0x1000u + k;
  uint8_t modifiers[256] = {};
  modifiers[ShiftKey] = 1;
  modifiers[LockKey] = 2;
  modifiers[ControlKey] = 4;
  modifiers[Mod1Key] = 8;
  KeySymMap map = {keysyms.data(), s.minKeyCode, s.maxKeyCode, s.keymapWidth};
  SetupKeyboardClasses(device, &map, modifiers, RecordBell, RecordKeyboardControl);
  return 0;
}

inline int TestPointerProc(InputDevice *device, int phase) {
  Recorded.phases.push_back(100 + phase);
  if (phase != DeviceInitialise) return 0;
  uint8_t map[256];
  for (int i = 0; i < 256; i++) map[i] = uint8_t(i);
  SetupPointerClasses(device, map, Settings.buttons, Settings.motionProc ? Settings.motionProc : NoHistory,
                      RecordPointerControl, Settings.motionBufferSize);
  return 0;
}

// Creates, adopts and starts the two core devices.
inline void MakeCoreDevices(const DeviceSettings &settings = {}) {
  Settings = settings;
  Recorded = {};
  ForgetInputDevices();
  InputDevice *keyboard = NewInputDevice(TestKeyboardProc, true);
  InputDevice *pointer = NewInputDevice(TestPointerProc, true);
  ASSERT_TRUE(keyboard && pointer);
  AdoptAsCoreKeyboard(keyboard);
  AdoptAsCorePointer(pointer);
  ASSERT_EQ(StartInputDevices(), 0);
}

inline void SetKeyDown(int key, bool down = true) {
  uint8_t &byte = KeyboardDevice()->key->down[key >> 3];
  byte = down ? byte | uint8_t(1 << (key & 7)) : byte & ~uint8_t(1 << (key & 7));
}
inline void SetButtonDown(int button, bool down = true) {
  uint8_t &byte = PointerDevice()->button->down[button >> 3];
  byte = down ? byte | uint8_t(1 << (button & 7)) : byte & ~uint8_t(1 << (button & 7));
}

}  // namespace input_test
