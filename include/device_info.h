// The PC input devices' settings and procedures: what the Keyboard, Pointer
// and ServerFlags sections configure, read by the device start-up and the
// keyboard and mouse code.
#pragma once
#include <cstdint>

struct InputDevice;
struct ScreenRecord;
struct ServerTimer;
using InputDeviceProc = int (*)(InputDevice *device, int what);
using InputReaderProc = void (*)();

// The kinds of modifier that the LeftAlt, RightAlt, ScrollLock and RightCtl
// keys may be given.
enum ModifierKind { KindMeta = 0, KindCompose = 1, KindModeShift = 2, KindModeLock = 3, KindScrollLock = 4, KindControl = 5 };
enum ModifierKeySlot { LeftAltKey = 0, RightAltKey = 1, ScrollLockKey = 2, RightCtlKey = 3 };

// Mouse protocols (-1: none).
enum MouseProtocolNumber {
  MouseNone = -1, MouseMicrosoft = 0, MouseMouseSystems = 1, MouseMMSeries = 2, MouseLogitech = 3,
  MouseBusMouse = 4, MouseMouseMan = 5, MousePS2 = 6, MouseMMHitTab = 7, MouseXqueue = 10, MouseOSMouse = 11
};

struct DeviceInfoRecord {
  InputDevice *keyboard;
  InputDevice *pointer;
  InputDeviceProc keyboardProc;
  InputReaderProc keyboardReader;
  InputDeviceProc pointerProc;
  InputReaderProc pointerReader;
  // Keyboard section.
  int32_t autoRepeatDelay;  // ms
  int32_t autoRepeatRate;
  int32_t serverNumLock;
  int32_t modifierKeySettings[4];  // by ModifierKeySlot
  char *keymapLayout;              // Layout; null when not given
  // Pointer section.
  char *mouseDeviceName;
  int32_t mouseProtocol;
  int32_t mouseBaudRate;
  int32_t mouseSampleRate;
  int32_t emulate3Buttons;
  int32_t emulate3Timeout;  // ms
  int32_t chordMiddle;
  // ServerFlags section.
  int32_t noTrapSignals;
  int32_t dontZap;
  int32_t dontZoom;
  // The keyboard's state and the settings clients change.
  int32_t keyboardType;  // 1 standard, 2 enhanced
  int32_t bellPitch;     // Hz
  int32_t bellDuration;  // ms
  int32_t autoRepeatMode;
  uint8_t autoRepeatKeys[32];  // the control's per-key bits, one per keycode
  uint32_t keyboardLeds;  // X LED mask
  int32_t composeLockOn;
  int32_t scanPrefix;  // 0, or 0x60, 0x61, 0x1D while a prefixed sequence goes on
  int32_t capsLockOn, numLockOn, scrollLockOn, modeLockOn;
  int32_t lockKeysHeld;  // LockHeld bits
  // The pointer's state and the controls clients change.
  int32_t accelNumerator, accelDenominator, accelThreshold;
  int32_t lastMouseButtons;  // raw bits of the last button report
  int32_t emulationState;
  ServerTimer *threeButtonTimer;
  uint32_t inputEventQueue;  // linear address of the platform's queue record, 0 when none
  uint32_t lastMotionTick;
  // The screen the pointer was last moved to.
  ScreenRecord *currentPointerScreen;
};

extern DeviceInfoRecord DeviceInfo;
extern int FatalSignalCaught;

// The PC keyboard's and mouse's device procedures and the mouse reader (the
// keyboard's reader is a platform routine, dos_glue.h).
int KeyboardDeviceProc(InputDevice *device, int what);
int MouseDeviceProc(InputDevice *device, int what);
void ReadMouseInput();
// Whether the keyboard lets the key be a modifier (non-zero: it does).
int IsModifierAllowed(uint8_t keycode, InputDevice *device);
