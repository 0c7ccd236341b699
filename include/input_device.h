// Input devices: the device record, the lists of devices of a generation,
// their start-up and shut-down through the device procedures, the classes
// that give a device keys, buttons, axes and a focus, and the feedbacks
// that carry its controls.  Event processing, focus and grabs work on these
// records; the device procedures themselves belong to the PC input layer.
#pragma once
#include <cstdint>

#include "device_info.h"  // InputDeviceProc
#include "input_controls.h"
#include "server_time.h"
#include "x_protocol.h"

struct ClientRecord;
struct InputDevice;
struct PassiveGrab;
struct ScreenRecord;
struct WindowRecord;

// The phases a device procedure is called with; 0 from it is success.
enum DevicePhase : int { DeviceInitialise = 0, DeviceOn = 1, DeviceOff = 2, DeviceClose = 3 };

constexpr int MaxInputDevices = 9;

using ProcessInputProc = void (*)(WireEvent *events, InputDevice *device, int count);
using ActivateGrabProc = void (*)(InputDevice *device, PassiveGrab *grab, ServerTime time, bool fromPassive);
using DeactivateGrabProc = void (*)(InputDevice *device);

// keysyms[(keycode - minKeyCode) * mapWidth + column]
struct KeySymMap {
  uint32_t *map;
  uint8_t minKeyCode;
  uint8_t maxKeyCode;
  int32_t mapWidth;
};

constexpr int ModifierCount = 8;  // Shift, Lock, Control, Mod1 to Mod5

struct KeyClass {
  uint8_t down[32];  // bit per keycode
  uint8_t *modifierKeyMap;  // ModifierCount rows of maxKeysPerModifier keycodes
  KeySymMap keySyms;
  int32_t modifierKeyCount[ModifierCount];
  uint8_t modifierMap[256];  // per keycode, its modifier bits
  uint8_t maxKeysPerModifier;
  uint16_t state;
  uint16_t prevState;
};

struct ButtonClass {
  uint8_t numButtons;
  uint8_t buttonsDown;
  uint16_t state;       // 0x100 << (button - 1) for logical buttons 1 to 5
  uint32_t motionMask;  // ButtonMotion while a button is down
  uint8_t down[32];     // bit per physical button
  uint8_t map[256];     // physical to logical button
};

// One entry of a motion history as GetMotionEvents sends it.
struct TimeCoord {
  uint32_t time;
  int16_t x, y;
};
static_assert(sizeof(TimeCoord) == 8);

using MotionHistoryProc = int (*)(InputDevice *device, TimeCoord *buffer, uint32_t start, uint32_t stop,
                                  ScreenRecord *screen);

// No device here describes its axes; the record keeps their range for a
// device that does.
struct AxisInfo {
  int32_t minValue, maxValue, resolution;
};

struct ValuatorClass {
  MotionHistoryProc motionProc;
  int32_t motionBufferSize;
  WindowRecord *motionHintWindow;
  AxisInfo *axes;
  uint16_t axisCount;
  int32_t *axisValues;
  uint8_t mode;
};

// The focus window field holds a window or one of these marks.
inline WindowRecord *const FocusNone = nullptr;
inline WindowRecord *const FocusPointerRoot = reinterpret_cast<WindowRecord *>(1);
inline WindowRecord *const FocusFollowKeyboard = reinterpret_cast<WindowRecord *>(3);
inline bool IsFocusWindow(const WindowRecord *focus) {
  return focus != FocusNone && focus != FocusPointerRoot && focus != FocusFollowKeyboard;
}
constexpr int32_t RevertToNone = 0;
constexpr int32_t RevertToPointerRoot = 1;
constexpr int32_t RevertToParent = 2;
constexpr int32_t RevertToFollowKeyboard = 3;

struct FocusClass {
  WindowRecord *window;
  int32_t revertTo;
  ServerTime time;
  WindowRecord **trace;  // root first, down to the focus window
  int32_t traceSize;
  int32_t traceCount;
};

// Feedbacks: a procedure part, a control record and the link.
using KeyboardBellProc = void (*)(int percent, InputDevice *device, void *control, int feedbackClass);
using KeyboardControlProc = void (*)(InputDevice *device, KeyboardControl *control);
using PointerControlProc = void (*)(InputDevice *device, PointerControl *control);

struct BellControl {
  int32_t percent, pitch, duration;
  uint8_t id;
};
struct LedControl {
  uint32_t ledMask, ledValues;
  uint8_t id;
};
struct IntegerControl {
  int32_t resolution, minimum, maximum, displayed;
  uint8_t id;
};
struct StringControl {
  int32_t maxSymbols, supportedCount, displayedCount;
  uint32_t *supportedSymbols;
  uint32_t *displayedSymbols;
  uint8_t id;
};
using BellControlProc = void (*)(InputDevice *device, BellControl *control);
using LedControlProc = void (*)(InputDevice *device, LedControl *control);
using IntegerControlProc = void (*)(InputDevice *device, IntegerControl *control);
using StringControlProc = void (*)(InputDevice *device, StringControl *control);

struct KeyboardFeedback {
  KeyboardBellProc bell;
  KeyboardControlProc control;
  KeyboardControl controls;
  KeyboardFeedback *next;
};
struct PointerFeedback {
  PointerControlProc control;
  PointerControl controls;
  PointerFeedback *next;
};
struct BellFeedback {
  KeyboardBellProc bell;
  BellControlProc control;
  BellControl controls;
  BellFeedback *next;
};
struct LedFeedback {
  LedControlProc control;
  LedControl controls;
  LedFeedback *next;
};
struct IntegerFeedback {
  IntegerControlProc control;
  IntegerControl controls;
  IntegerFeedback *next;
};
struct StringFeedback {
  StringControlProc control;
  StringControl controls;
  StringFeedback *next;
};

// The grab record; it lives with the grabs, a device only embeds one.
struct GrabDetail {
  uint16_t exact;
  uint32_t *coverage;  // 256 bits still covered by an Any grab; null: all
};

struct PassiveGrab {
  PassiveGrab *next;
  uint32_t resource;
  ClientRecord *client;  // the owner: a later client may reuse the resource's slot
  InputDevice *device;
  WindowRecord *window;
  unsigned ownerEvents : 1;
  unsigned keyboardMode : 1;  // 0 synchronous, 1 asynchronous
  unsigned pointerMode : 1;
  unsigned coreGrab : 1;
  unsigned coreModifiers : 1;
  uint8_t type;
  GrabDetail modifiers;
  InputDevice *modifierDevice;
  GrabDetail detail;
  WindowRecord *confineTo;
  struct CursorRecord *cursor;
  uint32_t eventMask;
};

struct InputDevice {
  void *devicePrivate;
  ProcessInputProc processInput;
  ProcessInputProc realProcessInput;
  ProcessInputProc frozenProcessInput;
  bool on;
  InputDevice *next;
  ServerTime grabTime;
  bool startOnInit;
  InputDeviceProc deviceProc;
  bool initialized;
  PassiveGrab *grab;
  bool frozen;
  int32_t syncState;
  PassiveGrab *otherGrab;
  WireEvent *savedEvents;
  int32_t savedEventCount;
  uint32_t type;
  char *name;
  uint8_t id;
  uint8_t activatingKey;
  bool fromPassiveGrab;
  PassiveGrab activeGrab;
  ActivateGrabProc activateGrab;
  DeactivateGrabProc deactivateGrab;
  KeyClass *key;
  ValuatorClass *valuator;
  ButtonClass *button;
  FocusClass *focus;
  void *proximity;
  KeyboardFeedback *keyboardFeedbacks;
  PointerFeedback *pointerFeedbacks;
  IntegerFeedback *integerFeedbacks;
  StringFeedback *stringFeedbacks;
  BellFeedback *bellFeedbacks;
  LedFeedback *ledFeedbacks;
};

// The device layer's state for the current generation.
struct InputDeviceState {
  int32_t deviceCount;
  InputDevice *enabled;
  InputDevice *disabled;
  InputDevice *coreKeyboard;
  InputDevice *corePointer;
};
extern InputDeviceState InputDevices;
// Empties the lists; part of the per-generation event reset.
void ForgetInputDevices();

// Device life cycle.
InputDevice *NewInputDevice(InputDeviceProc deviceProc, bool startOnInit);
bool TurnDeviceOn(InputDevice *device);
bool TurnDeviceOff(InputDevice *device);
// 0 when both core devices are enabled, else BadImplementation.
int StartInputDevices();
void CloseInputDevice(InputDevice *device);
void CloseAllInputDevices();
void AdoptAsCoreKeyboard(InputDevice *device);
void AdoptAsCorePointer(InputDevice *device);
InputDevice *KeyboardDevice();
InputDevice *PointerDevice();
void KeyboardKeycodeRange(uint8_t *minKeyCode, uint8_t *maxKeyCode);
int32_t PointerMotionBufferSize();

// Class builders; false when memory is short (nothing is attached then).
bool InitKeyClass(InputDevice *device, const KeySymMap *keySyms, const uint8_t *modifierMap);
bool InitButtonClass(InputDevice *device, int numButtons, const uint8_t *map);
bool InitValuatorClass(InputDevice *device, int axisCount, MotionHistoryProc motionProc, int motionBufferSize,
                       int mode);
bool InitFocusClass(InputDevice *device);
bool InitKeyboardFeedback(InputDevice *device, KeyboardBellProc bell, KeyboardControlProc control);
bool InitPointerFeedback(InputDevice *device, PointerControlProc control);
bool InitBellFeedback(InputDevice *device, KeyboardBellProc bell, BellControlProc control);
bool InitLedFeedback(InputDevice *device, LedControlProc control);
bool InitIntegerFeedback(InputDevice *device, IntegerControlProc control);
bool InitStringFeedback(InputDevice *device, StringControlProc control, int maxSymbols, int supportedCount,
                        const uint32_t *supportedSymbols);
bool SetupKeyboardClasses(InputDevice *device, const KeySymMap *keySyms, const uint8_t *modifierMap,
                          KeyboardBellProc bell, KeyboardControlProc control);
bool SetupPointerClasses(InputDevice *device, const uint8_t *map, int numButtons, MotionHistoryProc motionProc,
                         PointerControlProc control, int motionBufferSize);

// Mapping operations.
bool CopyKeySymbolMap(KeySymMap *destination, const KeySymMap *source);
bool BuildModifierKeyTable(KeyClass *keys);
// The first non-zero byte outside low..high or repeated later, in *bad.
bool FindBadOrRepeatedByte(const uint8_t *list, int length, int low, int high, uint8_t *bad);
bool ModifierKeysFreeToChange(InputDevice *device, const uint8_t *map1, int perModifier1, const uint8_t *map2,
                              int perModifier2);
enum MappingRequest : uint8_t { MappingModifier = 0, MappingKeyboard = 1, MappingPointer = 2 };
void BroadcastMappingNotify(MappingRequest request, int firstKeycode, int count);
int CountSetBits(uint32_t value);
void SetFeedbackLedBit(InputDevice *device, int led, bool on);
void ClearMotionHintWindow(InputDevice *device, ClientRecord *client);

// The device requests.
int HandleSetModifierMapping(ClientRecord *client);
int HandleGetModifierMapping(ClientRecord *client);
int HandleChangeKeyboardMapping(ClientRecord *client);
int HandleGetKeyboardMapping(ClientRecord *client);
int HandleSetPointerMapping(ClientRecord *client);
int HandleGetPointerMapping(ClientRecord *client);
int HandleChangeKeyboardControl(ClientRecord *client);
int HandleGetKeyboardControl(ClientRecord *client);
int HandleBell(ClientRecord *client);
// Rings the core keyboard's bell at a Bell request's percent (-100..100) of
// its base volume, with the keyboard's own pitch and duration.
void RingKeyboardBell(int percent);
int HandleChangePointerControl(ClientRecord *client);
int HandleGetPointerControl(ClientRecord *client);
int HandleGetMotionEvents(ClientRecord *client);
int HandleQueryKeymap(ClientRecord *client);
