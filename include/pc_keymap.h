// The PC keyboard's key map: one row of four keysyms (unshifted, shifted,
// and the same two under the mode switch) for each internal key code from
// 0 to 0x95, which is key code 8 to 157.  The two built-in tables for the
// enhanced and the standard keyboard, the codes of the keymap files of the
// national layouts, and the key map the keyboard device is built from.
#pragma once
#include <cstdint>

struct KeySymMap;

namespace keysym {
constexpr uint32_t NoSymbol = 0;
constexpr uint32_t BackSpace = 0xFF08, Tab = 0xFF09, Linefeed = 0xFF0A, Return = 0xFF0D, Escape = 0xFF1B;
constexpr uint32_t Pause = 0xFF13, Scroll_Lock = 0xFF14, Sys_Req = 0xFF15, Delete = 0xFFFF;
constexpr uint32_t Multi_key = 0xFF20, Kana_Lock = 0xFF2D, Kana_Shift = 0xFF2E;
constexpr uint32_t Home = 0xFF50, Left = 0xFF51, Up = 0xFF52, Right = 0xFF53, Down = 0xFF54, Prior = 0xFF55,
                   Next = 0xFF56, End = 0xFF57, Begin = 0xFF58;
constexpr uint32_t Print = 0xFF61, Insert = 0xFF63, Menu = 0xFF67, Break = 0xFF6B;
constexpr uint32_t Mode_switch = 0xFF7E, Num_Lock = 0xFF7F;
constexpr uint32_t KP_Enter = 0xFF8D, KP_Home = 0xFF95, KP_Left = 0xFF96, KP_Up = 0xFF97, KP_Right = 0xFF98,
                   KP_Down = 0xFF99, KP_Prior = 0xFF9A, KP_Next = 0xFF9B, KP_End = 0xFF9C, KP_Insert = 0xFF9E,
                   KP_Delete = 0xFF9F;
constexpr uint32_t KP_Multiply = 0xFFAA, KP_Add = 0xFFAB, KP_Subtract = 0xFFAD, KP_Decimal = 0xFFAE,
                   KP_Divide = 0xFFAF, KP_0 = 0xFFB0;  // KP_0 + n is KP_n
constexpr uint32_t F1 = 0xFFBE;                         // F1 + n - 1 is Fn, to F12
constexpr uint32_t Shift_L = 0xFFE1, Shift_R = 0xFFE2, Control_L = 0xFFE3, Control_R = 0xFFE4,
                   Caps_Lock = 0xFFE5, Shift_Lock = 0xFFE6, Meta_L = 0xFFE7, Meta_R = 0xFFE8, Alt_L = 0xFFE9,
                   Alt_R = 0xFFEA;
// The key that locks the mode switch on and off.
constexpr uint32_t ModeLock = 0x1008FF01;
}  // namespace keysym

constexpr int KeymapWidth = 4;
constexpr int KeymapRows = 150;  // internal codes 0 to 0x95
constexpr int KeymapFirstKeycode = 8;
constexpr int KeymapLastKeycode = KeymapFirstKeycode + KeymapRows - 1;     // 157
constexpr int KeymapLastKeycodeWithoutNumLock = KeymapFirstKeycode + 0x7E;  // 134

struct PcKeymap {
  uint32_t rows[KeymapRows][KeymapWidth];
};

// The built-in tables, never changed: each key map is built from a copy.
extern const PcKeymap EnhancedKeymap;
extern const PcKeymap StandardKeymap;

// The key map of this server generation, from which the keyboard device's
// keysyms and modifier map were built.
extern PcKeymap KeyboardKeymap;
inline const uint32_t *KeymapRow(int keycode) { return KeyboardKeymap.rows[keycode - KeymapFirstKeycode]; }

// Keymap files: up to 128 records of 10 bytes.
constexpr int KeymapFileRecords = 128;
constexpr int KeymapRecordSize = 10;
// The internal code a record describes, or -1 for a record that is ignored.
int KeymapRecordRow(int record);
// The keysym of a code of column 0 to 3 of a record; special codes have the
// column's flag bit set.
uint32_t KeymapCodeKeysym(uint8_t code, bool special);

// Builds this generation's key map (the built-in table of the keyboard,
// the layout's file over it, the modifier keys as configured) and fills
// the keysyms record (its map is KeyboardKeymap) and the 256-byte modifier
// map.
void LoadKeymap(KeySymMap *keysyms, uint8_t *modifierMap);
