// SEAM: the keyboard and mouse device procedures (a default US key map over keycodes 8 to 255, a 3-button pointer, a silent bell) and the mouse reader fed by the input script; the PC keyboard and mouse code of hw/config replaces this file.
// The keyboard device reports keycode = scan code + 8, as the PC keyboard
// does; the pointer has three buttons and no motion history; the controls
// clients change are kept for the readers.
#include <cstring>

#include "device_info.h"
#include "input_device.h"
#include "input_script.h"

namespace {

constexpr int MinKeycode = 8;
constexpr int MaxKeycode = 255;
constexpr int KeymapWidth = 2;
constexpr int KeyCount = MaxKeycode - MinKeycode + 1;

// Modifier bits.
constexpr uint8_t ShiftMask = 1, LockMask = 2, ControlMask = 4, Mod1Mask = 8, Mod2Mask = 16, Mod5Mask = 128;

struct KeyRow {
  uint8_t scanCode;
  uint32_t unshifted, shifted;
  uint8_t modifiers;
};

// Scan-code set 1, with the grey keys after their 0xE0 prefix folded into
// the codes above 0x58.
const KeyRow UsKeys[] = {
    {0x01, 0xFF1B, 0, 0},  // Escape
    {0x02, '1', '!', 0}, {0x03, '2', '@', 0}, {0x04, '3', '#', 0}, {0x05, '4', '$', 0}, {0x06, '5', '%', 0},
    {0x07, '6', '^', 0}, {0x08, '7', '&', 0}, {0x09, '8', '*', 0}, {0x0A, '9', '(', 0}, {0x0B, '0', ')', 0},
    {0x0C, '-', '_', 0}, {0x0D, '=', '+', 0},
    {0x0E, 0xFF08, 0, 0},  // BackSpace
    {0x0F, 0xFF09, 0, 0},  // Tab
    {0x10, 'q', 'Q', 0}, {0x11, 'w', 'W', 0}, {0x12, 'e', 'E', 0}, {0x13, 'r', 'R', 0}, {0x14, 't', 'T', 0},
    {0x15, 'y', 'Y', 0}, {0x16, 'u', 'U', 0}, {0x17, 'i', 'I', 0}, {0x18, 'o', 'O', 0}, {0x19, 'p', 'P', 0},
    {0x1A, '[', '{', 0}, {0x1B, ']', '}', 0},
    {0x1C, 0xFF0D, 0, 0},            // Return
    {0x1D, 0xFFE3, 0, ControlMask},  // Control_L
    {0x1E, 'a', 'A', 0}, {0x1F, 's', 'S', 0}, {0x20, 'd', 'D', 0}, {0x21, 'f', 'F', 0}, {0x22, 'g', 'G', 0},
    {0x23, 'h', 'H', 0}, {0x24, 'j', 'J', 0}, {0x25, 'k', 'K', 0}, {0x26, 'l', 'L', 0},
    {0x27, ';', ':', 0}, {0x28, '\'', '"', 0}, {0x29, '`', '~', 0},
    {0x2A, 0xFFE1, 0, ShiftMask},  // Shift_L
    {0x2B, '\\', '|', 0},
    {0x2C, 'z', 'Z', 0}, {0x2D, 'x', 'X', 0}, {0x2E, 'c', 'C', 0}, {0x2F, 'v', 'V', 0}, {0x30, 'b', 'B', 0},
    {0x31, 'n', 'N', 0}, {0x32, 'm', 'M', 0},
    {0x33, ',', '<', 0}, {0x34, '.', '>', 0}, {0x35, '/', '?', 0},
    {0x36, 0xFFE2, 0, ShiftMask},       // Shift_R
    {0x37, 0xFFAA, 0, 0},               // KP_Multiply
    {0x38, 0xFFE9, 0xFFE7, Mod1Mask},   // Alt_L, Meta_L
    {0x39, ' ', 0, 0},
    {0x3A, 0xFFE5, 0, LockMask},        // Caps_Lock
    {0x3B, 0xFFBE, 0, 0}, {0x3C, 0xFFBF, 0, 0}, {0x3D, 0xFFC0, 0, 0}, {0x3E, 0xFFC1, 0, 0},  // F1-F4
    {0x3F, 0xFFC2, 0, 0}, {0x40, 0xFFC3, 0, 0}, {0x41, 0xFFC4, 0, 0}, {0x42, 0xFFC5, 0, 0},  // F5-F8
    {0x43, 0xFFC6, 0, 0}, {0x44, 0xFFC7, 0, 0},                                              // F9, F10
    {0x45, 0xFF7F, 0, Mod2Mask},        // Num_Lock
    {0x46, 0xFF14, 0, Mod5Mask},        // Scroll_Lock
    {0x47, 0xFF95, 0xFFB7, 0}, {0x48, 0xFF97, 0xFFB8, 0}, {0x49, 0xFF9A, 0xFFB9, 0},  // KP 7 8 9
    {0x4A, 0xFFAD, 0, 0},                                                             // KP_Subtract
    {0x4B, 0xFF96, 0xFFB4, 0}, {0x4C, 0, 0xFFB5, 0}, {0x4D, 0xFF98, 0xFFB6, 0},       // KP 4 5 6
    {0x4E, 0xFFAB, 0, 0},                                                             // KP_Add
    {0x4F, 0xFF9C, 0xFFB1, 0}, {0x50, 0xFF99, 0xFFB2, 0}, {0x51, 0xFF9B, 0xFFB3, 0},  // KP 1 2 3
    {0x52, 0xFF9E, 0xFFB0, 0}, {0x53, 0xFF9F, 0xFFAE, 0},                             // KP 0 .
    {0x54, 0xFF15, 0, 0},               // Sys_Req
    {0x56, '<', '>', 0},
    {0x57, 0xFFC8, 0, 0}, {0x58, 0xFFC9, 0, 0},  // F11, F12
    {0x59, 0xFF50, 0, 0}, {0x5A, 0xFF52, 0, 0}, {0x5B, 0xFF55, 0, 0}, {0x5C, 0xFF51, 0, 0},  // Home Up Prior Left
    {0x5D, 0xFF58, 0, 0}, {0x5E, 0xFF53, 0, 0}, {0x5F, 0xFF57, 0, 0}, {0x60, 0xFF54, 0, 0},  // Begin Right End Down
    {0x61, 0xFF56, 0, 0}, {0x62, 0xFF63, 0, 0}, {0x63, 0xFFFF, 0, 0},                        // Next Insert Delete
    {0x64, 0xFF8D, 0, 0},               // KP_Enter
    {0x65, 0xFFE4, 0, ControlMask},     // Control_R
    {0x66, 0xFF13, 0, 0},               // Pause
    {0x67, 0xFF61, 0, 0},               // Print
    {0x68, 0xFFAF, 0, 0},               // KP_Divide
    {0x69, 0xFFEA, 0xFFE8, Mod1Mask},   // Alt_R, Meta_R
    {0x6A, 0xFF6B, 0, 0},               // Break
    {0x6D, 0xFF67, 0, 0},               // Menu
};

uint32_t KeySyms[KeyCount * KeymapWidth];
uint8_t ModifierMap[256];

void BuildUsKeymap(KeySymMap *map) {
  std::memset(KeySyms, 0, sizeof KeySyms);
  std::memset(ModifierMap, 0, sizeof ModifierMap);
  for (const KeyRow &row : UsKeys) {
    int keycode = row.scanCode + MinKeycode;
    KeySyms[(keycode - MinKeycode) * KeymapWidth] = row.unshifted;
    KeySyms[(keycode - MinKeycode) * KeymapWidth + 1] = row.shifted;
    ModifierMap[keycode] = row.modifiers;
  }
  *map = {KeySyms, MinKeycode, MaxKeycode, KeymapWidth};
}

// No speaker is emulated yet: the bell is silent, and never waits.
void RingBell(int, InputDevice *, void *, int) {}

void ApplyKeyboardControl(InputDevice *, KeyboardControl *) {}

void ApplyPointerControl(InputDevice *, PointerControl *control) {
  InputScriptAcceleration = {control->numerator, control->denominator, control->threshold};
}

int NoMotionHistory(InputDevice *, TimeCoord *, uint32_t, uint32_t, ScreenRecord *) { return 0; }

}  // namespace

int KeyboardDeviceProc(InputDevice *device, int what) {
  switch (what) {
    case DeviceInitialise: {
      KeySymMap map;
      BuildUsKeymap(&map);
      device->on = false;
      SetupKeyboardClasses(device, &map, ModifierMap, RingBell, ApplyKeyboardControl);
      break;
    }
    case DeviceOn: device->on = true; break;
    case DeviceOff:
    case DeviceClose: device->on = false; break;
    default: break;
  }
  return 0;
}

int MouseDeviceProc(InputDevice *device, int what) {
  static const uint8_t map[4] = {0, 1, 2, 3};
  switch (what) {
    case DeviceInitialise:
      device->on = false;
      SetupPointerClasses(device, map, 3, NoMotionHistory, ApplyPointerControl, 0);
      break;
    case DeviceOn:
      ResetInputScriptButtons();
      device->on = true;
      break;
    case DeviceOff:
    case DeviceClose: device->on = false; break;
    default: break;
  }
  return 0;
}

int IsModifierAllowed(uint8_t, InputDevice *) { return 1; }

void ReadMouseInput() { ReadInputScript(); }
