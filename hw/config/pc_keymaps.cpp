// The built-in key maps of the PC keyboard, for scan-code set 1 with the
// prefixed keys and the keypad under the server's Num Lock at their
// internal codes, and the codes of the keymap files.  The standard
// (84-key) keyboard's table lacks the separate cursor keys of the enhanced
// one.
#include "pc_keymap.h"

namespace {

using namespace keysym;

struct Row {
  uint8_t code;
  uint32_t plain, shifted;
};

// Rows of both tables.  Letters stand as one upper-case keysym.
constexpr Row CommonRows[] = {
    {0x01, Escape, 0},
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x0E, BackSpace, 0}, {0x0F, Tab, 0},
    {0x10, 'Q', 0}, {0x11, 'W', 0}, {0x12, 'E', 0}, {0x13, 'R', 0}, {0x14, 'T', 0},
    {0x15, 'Y', 0}, {0x16, 'U', 0}, {0x17, 'I', 0}, {0x18, 'O', 0}, {0x19, 'P', 0},
    {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1C, Return, 0}, {0x1D, Control_L, 0},
    {0x1E, 'A', 0}, {0x1F, 'S', 0}, {0x20, 'D', 0}, {0x21, 'F', 0}, {0x22, 'G', 0},
    {0x23, 'H', 0}, {0x24, 'J', 0}, {0x25, 'K', 0}, {0x26, 'L', 0},
    {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x2A, Shift_L, 0}, {0x2B, '\\', '|'},
    {0x2C, 'Z', 0}, {0x2D, 'X', 0}, {0x2E, 'C', 0}, {0x2F, 'V', 0}, {0x30, 'B', 0},
    {0x31, 'N', 0}, {0x32, 'M', 0},
    {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'}, {0x36, Shift_R, 0}, {0x37, KP_Multiply, 0},
    {0x38, Alt_L, Meta_L}, {0x39, ' ', 0}, {0x3A, Caps_Lock, 0},
    {0x3B, F1, 0}, {0x3C, F1 + 1, 0}, {0x3D, F1 + 2, 0}, {0x3E, F1 + 3, 0}, {0x3F, F1 + 4, 0},
    {0x40, F1 + 5, 0}, {0x41, F1 + 6, 0}, {0x42, F1 + 7, 0}, {0x43, F1 + 8, 0}, {0x44, F1 + 9, 0},
    {0x45, Num_Lock, 0}, {0x46, Scroll_Lock, 0},
    {0x47, KP_Home, KP_0 + 7}, {0x48, KP_Up, KP_0 + 8}, {0x49, KP_Prior, KP_0 + 9}, {0x4A, KP_Subtract, 0},
    {0x4B, KP_Left, KP_0 + 4}, {0x4C, 0, KP_0 + 5}, {0x4D, KP_Right, KP_0 + 6}, {0x4E, KP_Add, 0},
    {0x4F, KP_End, KP_0 + 1}, {0x50, KP_Down, KP_0 + 2}, {0x51, KP_Next, KP_0 + 3},
    {0x52, KP_Insert, KP_0}, {0x53, KP_Delete, KP_Decimal},
    {0x54, Sys_Req, 0}, {0x56, '<', '>'}, {0x57, F1 + 10, 0}, {0x58, F1 + 11, 0},
    {0x64, KP_Enter, 0}, {0x65, Control_R, 0}, {0x66, Pause, 0}, {0x67, Print, 0}, {0x68, KP_Divide, 0},
    {0x69, Alt_R, Meta_R}, {0x6A, Break, 0}, {0x6B, Meta_L, 0}, {0x6C, Meta_R, 0}, {0x6D, Menu, 0},
    // The keypad under the server's Num Lock: digits, then cursor keys.
    {0x80, KP_0 + 7, 0}, {0x81, KP_0 + 8, 0}, {0x82, KP_0 + 9, 0}, {0x83, KP_0 + 4, 0},
    {0x84, KP_0 + 5, 0}, {0x85, KP_0 + 6, 0}, {0x86, KP_0 + 1, 0}, {0x87, KP_0 + 2, 0},
    {0x88, KP_0 + 3, 0}, {0x89, KP_0, 0}, {0x8A, KP_Decimal, 0},
    {0x8B, Home, 0}, {0x8C, Up, 0}, {0x8D, Prior, 0}, {0x8E, Left, 0}, {0x8F, Begin, 0},
    {0x90, Right, 0}, {0x91, End, 0}, {0x92, Down, 0}, {0x93, Next, 0}, {0x94, Insert, 0},
    {0x95, Delete, 0},
};

// The enhanced keyboard's grey cursor keys.
constexpr Row EnhancedRows[] = {
    {0x59, Home, 0}, {0x5A, Up, 0}, {0x5B, Prior, 0}, {0x5C, Left, 0}, {0x5D, Begin, 0}, {0x5E, Right, 0},
    {0x5F, End, 0}, {0x60, Down, 0}, {0x61, Next, 0}, {0x62, Insert, 0}, {0x63, Delete, 0},
};

constexpr void Fill(PcKeymap &map, const Row *rows, int count) {
  for (int i = 0; i < count; i++) {
    map.rows[rows[i].code][0] = rows[i].plain;
    map.rows[rows[i].code][1] = rows[i].shifted;
  }
}

constexpr PcKeymap Build(bool enhanced) {
  PcKeymap map{};
  Fill(map, CommonRows, int(sizeof CommonRows / sizeof CommonRows[0]));
  if (enhanced) Fill(map, EnhancedRows, int(sizeof EnhancedRows / sizeof EnhancedRows[0]));
  return map;
}

// Special codes of the keymap files, from 0x02.
constexpr uint32_t SpecialCodes[] = {Shift_L, Shift_R, Caps_Lock, Num_Lock, Scroll_Lock, Alt_L, 0,
                                     Control_L, Alt_L, Alt_R, Control_L, Control_R};

}  // namespace

constinit const PcKeymap EnhancedKeymap = Build(true);
constinit const PcKeymap StandardKeymap = Build(false);

int KeymapRecordRow(int record) {
  if ((record >= 1 && record <= 54) || (record >= 56 && record <= 70) || (record >= 86 && record <= 88))
    return record;
  if (record == 114) return 0x69;  // right Alt
  if (record == 115) return 0x65;  // right Control
  return -1;
}

uint32_t KeymapCodeKeysym(uint8_t code, bool special) {
  if (special) {
    if (code >= 0x02 && code <= 0x0D) return SpecialCodes[code - 0x02];
    if (code >= 0x1B && code <= 0x26) return F1 + (code - 0x1B);
    return NoSymbol;
  }
  switch (code) {
    case 0x08: return BackSpace;
    case 0x09: return Tab;
    case 0x0A: return Linefeed;
    case 0x0D: return Return;
    case 0x1B: return Escape;
    case 0x7F: return Delete;
    default: return (code >= 0x20 && code <= 0x7E) || code >= 0xA0 ? code : NoSymbol;
  }
}
