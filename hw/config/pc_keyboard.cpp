// The PC keyboard as the X keyboard device: scan codes of set 1 (with the
// 0xE0 and 0xE1 prefixes) into key events on the input queue, the keypad
// under the server's own Num Lock, the lock keys, auto-repeat, the zap and
// zoom keys and the mode-switch wrap of the standard keyboard; the device
// procedure and the controls clients change.  The key map is built by
// keymap_loading.cpp, the bell lives in pc_bell.cpp.
#include "pc_keyboard.h"

#include <cstring>

#include "device_info.h"
#include "diagnostics.h"
#include "dos_glue.h"
#include "input_device.h"
#include "input_events.h"
#include "input_queue.h"
#include "client_connections.h"
#include "pc_keymap.h"
#include "platform/dos/clock.h"
#include "viewport.h"

namespace {

using namespace keysym;

constexpr uint16_t ShiftMask = 1, LockMask = 2, ControlMask = 4, Mod1Mask = 8, Mod3Mask = 32, Mod5Mask = 128;
enum LockHeld { HeldCapsLock = 1, HeldNumLock = 2, HeldScrollLock = 4, HeldModeLock = 8 };

// The keypad's make codes in the order of their Num Lock translations.
constexpr uint8_t KeypadCodes[] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
constexpr uint8_t KeypadDigits = 0x80, KeypadCursorKeys = 0x8B;

struct PrefixedCode {
  uint8_t code, internal;
};
// The keys sent after 0xE0 and the internal codes they stand for.
constexpr PrefixedCode E0Codes[] = {
    {0x1C, 0x64}, {0x1D, 0x65}, {0x35, 0x68}, {0x37, 0x67}, {0x38, 0x69}, {0x46, 0x6A}, {0x47, 0x59},
    {0x48, 0x5A}, {0x49, 0x5B}, {0x4B, 0x5C}, {0x4C, 0x5D}, {0x4D, 0x5E}, {0x4F, 0x5F}, {0x50, 0x60},
    {0x51, 0x61}, {0x52, 0x62}, {0x53, 0x63}, {0x5B, 0x6B}, {0x5C, 0x6C}, {0x5D, 0x6D},
};

KeyClass *Keys() { return DeviceInfo.keyboard->key; }
bool IsDown(int keycode) { return Keys()->down[keycode >> 3] & (1 << (keycode & 7)); }
uint16_t ModifierState() { return Keys()->state; }

int TranslateKeypad(uint8_t code) {
  for (int i = 0; i < int(sizeof KeypadCodes); i++) {
    if (KeypadCodes[i] != code) continue;
    bool shifted = ModifierState() & ShiftMask;
    return ((DeviceInfo.numLockOn != 0) != shifted ? KeypadDigits : KeypadCursorKeys) + i;
  }
  return code;
}

// The internal code of the byte, or -1 when the byte only moves the prefix
// state on or is dropped.  Lock keys mark the LEDs for an update.
int TranslateScanCode(uint8_t code, bool *ledsChanged) {
  switch (DeviceInfo.scanPrefix) {
    case 0x60:
      DeviceInfo.scanPrefix = 0;
      for (const PrefixedCode &p : E0Codes)
        if (p.code == code) return p.internal;
      return -1;  // the fake shifts of the grey keys among them
    case 0x61:
      DeviceInfo.scanPrefix = code == 0x1D ? 0x1D : 0;
      return -1;
    case 0x1D:
      DeviceInfo.scanPrefix = 0;
      return code == 0x45 ? 0x66 : -1;  // Pause
    default: break;
  }
  if (code == 0x3A || code == 0x45 || code == 0x46) *ledsChanged = true;
  if (code == 0x60 || code == 0x61) {
    DeviceInfo.scanPrefix = code;
    return -1;
  }
  return DeviceInfo.serverNumLock ? TranslateKeypad(code) : code;
}

// Ctrl+Alt+Backspace and Ctrl+Alt with keypad 9 or 3.  True when the key
// is used up by a mode switch.
bool ServerKey(int code, bool press) {
  uint16_t state = ModifierState();
  if (!(state & ControlMask) || !(state & (Mod1Mask | Mod3Mask))) return false;
  if (code == 0x0E && !DeviceInfo.dontZap) RequestServerTerminate();
  if ((code == 0x49 || code == 0x51) && !DeviceInfo.dontZoom) {
    if (press && DeviceInfo.currentPointerScreen)
      SwitchToAdjacentMode(DeviceInfo.currentPointerScreen, code == 0x49 ? 1 : -1);
    return true;
  }
  return false;
}

int HeldBit(const uint32_t *row) {
  if (row[0] == Caps_Lock) return HeldCapsLock;
  if (row[0] == Num_Lock) return HeldNumLock;
  if (row[0] == Scroll_Lock) return HeldScrollLock;
  if (row[1] == ModeLock) return HeldModeLock;
  return 0;
}

// A typematic repeat of a held lock key is dropped: false.
bool NoteLockKeyHeld(const uint32_t *row, bool press) {
  int bit = HeldBit(row);
  if (!bit) return true;
  if (!press) {
    DeviceInfo.lockKeysHeld &= ~bit;
    return true;
  }
  if (DeviceInfo.lockKeysHeld & bit) return false;
  DeviceInfo.lockKeysHeld |= bit;
  return true;
}

bool IsLockKey(int keycode, const uint32_t *row) {
  return (Keys()->modifierMap[keycode] & LockMask) || row[0] == Scroll_Lock || row[0] == Num_Lock ||
         row[1] == ModeLock;
}

// A lock key goes down on one press and up on the next; its releases are
// not posted.  The event type to post, or 0.
uint8_t LockKeyEvent(int keycode, const uint32_t *row, bool press) {
  if (!press) return 0;
  int32_t on = IsDown(keycode) ? 0 : 1;
  if (Keys()->modifierMap[keycode] & LockMask) DeviceInfo.capsLockOn = on;
  if (row[0] == Num_Lock) DeviceInfo.numLockOn = on;
  if (row[0] == Scroll_Lock) DeviceInfo.scrollLockOn = on;
  if (row[1] == ModeLock) DeviceInfo.modeLockOn = on;
  return on ? EventKeyPress : EventKeyRelease;
}

// The key that carries Mod5, for the mode-switch wrap: the lowest key code
// whose modifier bits hold it, or 0 when none does.  Only the keyboard's
// own key codes count: clients were never told of any other.
int ModeSwitchKey() {
  const KeyClass *keys = Keys();
  for (int k = keys->keySyms.minKeyCode; k <= keys->keySyms.maxKeyCode; k++)
    if (keys->modifierMap[k] & Mod5Mask) return k;
  return 0;
}

// A press of a key that is already down is a typematic repeat: it is kept
// while auto-repeat is on, the key's own bit is set and it is no modifier.
bool Repeats(int keycode) {
  bool keyBit = DeviceInfo.autoRepeatKeys[keycode >> 3] & (1 << (keycode & 7));
  return DeviceInfo.autoRepeatMode == 1 && keyBit && Keys()->modifierMap[keycode] == 0;
}

void Post(uint8_t type, int keycode, uint32_t time) {
  WireEvent event = MakeDeviceEvent(type, uint8_t(keycode), time);
  miEventQueuePut(&event);
}

// The standard keyboard has no AltGr: Alt with a key that has symbols
// under the mode switch presses the Mod5 key around it.
void PostKey(int code, uint8_t type, const uint32_t *row) {
  int keycode = code + KeymapFirstKeycode;
  uint32_t t = CurrentMilliseconds();
  int wrap = 0;
  if ((code < 0x47 || code > 0x53) && DeviceInfo.keyboardType == 1 && (ModifierState() & Mod1Mask) &&
      row[2] != NoSymbol)
    wrap = ModeSwitchKey();
  if (wrap) Post(EventKeyPress, wrap, t);
  Post(type, keycode, t);
  if (wrap) Post(EventKeyRelease, wrap, t);
}

}  // namespace

void PostKeyboardScanCode(uint8_t byte) {
  bool press = !(byte & 0x80), ledsChanged = false;
  int code = TranslateScanCode(byte & 0x7F, &ledsChanged);
  if (code >= 0 && !ServerKey(code, press)) {
    int keycode = code + KeymapFirstKeycode;
    const uint32_t *row = KeymapRow(keycode);
    uint8_t type = press ? EventKeyPress : EventKeyRelease;
    if (!NoteLockKeyHeld(row, press)) {
      type = 0;
    } else if (IsLockKey(keycode, row)) {
      type = LockKeyEvent(keycode, row, press);
      ledsChanged = true;
    } else if (press && IsDown(keycode) && !Repeats(keycode)) {
      type = 0;
    }
    if (type) PostKey(code, type, row);
  }
  if (ledsChanged) UpdateKeyboardLeds();
}

void ReleaseHeldKeys(bool full) {
  InputDevice *device = DeviceInfo.keyboard;
  if (device && device->key) {
    for (int k = device->key->keySyms.minKeyCode; k <= device->key->keySyms.maxKeyCode; k++) {
      uint32_t plain = KeymapRow(k)[0];
      if (!IsDown(k) || plain == Caps_Lock || plain == Shift_Lock || plain == Num_Lock || plain == Scroll_Lock ||
          plain == Kana_Lock)
        continue;
      WireEvent event = MakeDeviceEvent(EventKeyRelease, uint8_t(k), CurrentMilliseconds());
      device->processInput(&event, device, 1);
    }
  }
  DeviceInfo.scanPrefix = 0;
  if (!full) return;
  DeviceInfo.capsLockOn = DeviceInfo.numLockOn = DeviceInfo.scrollLockOn = DeviceInfo.modeLockOn = 0;
  DeviceInfo.composeLockOn = 0;
  SetKeyboardRepeat(TypematicByte(DeviceInfo.autoRepeatDelay, DeviceInfo.autoRepeatRate));
}

uint8_t TypematicByte(int delay, int rate) {
  uint8_t delayBits = delay <= 375 ? 0x00 : delay <= 625 ? 0x20 : delay <= 875 ? 0x40 : 0x60;
  uint8_t rateBits = rate <= 2 ? 0x1F : rate <= 29 ? uint8_t(58 / rate - 2) : 0;
  return delayBits | rateBits;
}

void ApplyKeyboardControl(InputDevice *, KeyboardControl *control) {
  DeviceInfo.bellPitch = control->bellPitch;
  DeviceInfo.bellDuration = control->bellDuration;
  DeviceInfo.autoRepeatMode = control->autoRepeat ? 1 : 0;
  std::memcpy(DeviceInfo.autoRepeatKeys, control->autoRepeats, sizeof DeviceInfo.autoRepeatKeys);
  DeviceInfo.keyboardLeds = control->leds & ~0xE0000000u;
  DeviceInfo.composeLockOn = (control->leds >> 15) & 1;
  UpdateKeyboardLeds();
}

int IsModifierAllowed(uint8_t, InputDevice *) { return 1; }

int KeyboardDeviceProc(InputDevice *device, int what) {
  switch (what) {
    case DeviceInitialise: {
      KeyboardPlatformInit();
      KeySymMap keysyms;
      uint8_t modifierMap[256];
      LoadKeymap(&keysyms, modifierMap);
      DefaultKeyboardControl.leds = ReadBiosLedState();
      device->on = false;
      DeviceInfo.scanPrefix = 0;
      SetupKeyboardClasses(device, &keysyms, modifierMap, RingBell, ApplyKeyboardControl);
      ReleaseHeldKeys(true);
      break;
    }
    case DeviceOn: {
      int d = KeyboardOnDescriptor();
      if (d != -1) WatchDeviceDescriptor(d);
      device->on = true;
      ReleaseHeldKeys(false);
      break;
    }
    case DeviceOff:
    case DeviceClose: {
      int d = KeyboardOffDescriptor();
      if (d != -1) UnwatchDeviceDescriptor(d);
      device->on = false;
      if (what == DeviceClose) SilenceBell();
      break;
    }
    default: break;
  }
  return 0;
}
