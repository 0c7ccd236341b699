// Building the key map of a server generation: a fresh copy of the
// built-in table of the keyboard the BIOS reports, the rows of the
// layout's keymap file laid over it, the Alt, Scroll Lock and right Ctrl
// keys made the modifiers the Keyboard section asks for, and the modifier
// map read off the result.
#include <cstdio>
#include <cstring>
#include <string>

#include "device_info.h"
#include "diagnostics.h"
#include "input_device.h"
#include "options.h"
#include "pc_keyboard.h"
#include "pc_keymap.h"
#include "platform/dos/files.h"

PcKeymap KeyboardKeymap;

namespace {

using namespace keysym;

constexpr uint8_t ShiftMask = 1, LockMask = 2, ControlMask = 4, Mod1Mask = 8, Mod2Mask = 16, Mod3Mask = 32,
                  Mod4Mask = 64, Mod5Mask = 128;
constexpr long KeymapFileSize = long(KeymapFileRecords) * KeymapRecordSize;

// A layout names a file of the program's "drv" directory, nothing beyond it.
bool PlainName(const char *layout) { return *layout && !std::strpbrk(layout, "/\\:"); }

void ApplyRecord(uint32_t *row, const uint8_t *record) {
  uint8_t flags = record[8];
  row[0] = KeymapCodeKeysym(record[0], flags & 0x80);
  row[1] = KeymapCodeKeysym(record[1], flags & 0x40);
  row[2] = KeymapCodeKeysym(record[4], flags & 0x08);
  row[3] = KeymapCodeKeysym(record[5], flags & 0x04);
  if (row[3] == row[2]) row[3] = NoSymbol;
  if (row[2] == row[1]) row[2] = NoSymbol;
  if (row[1] == row[0]) row[1] = NoSymbol;
  if (row[2] == row[0] && row[3] == row[1]) row[2] = row[3] = NoSymbol;
}

// The file's 128 records (bytes past them, a DOS end-of-file mark among
// them, are not read), or false with the reason told.  A file that ends
// before its 128 records is not a keymap: half a layout over the built-in
// one would be neither.
bool ReadKeymapFile(const std::string &path, uint8_t *records) {
  std::FILE *file = PlainName(DeviceInfo.keymapLayout) ? DosOpenFile(path.c_str(), "rb") : nullptr;
  if (!file) {
    // The message has no line break of its own: it is pushed out now,
    // not when some later message ends the line.
    PrintError("Keyboard map file %s not found", path.c_str());
    std::fflush(stderr);
    return false;
  }
  size_t got = std::fread(records, 1, size_t(KeymapFileSize), file);
  std::fclose(file);
  if (got < size_t(KeymapFileSize)) {
    PrintError("Keyboard map file %s not found", path.c_str());
    PrintError(": it holds %ld bytes where a keymap has %ld; the built-in map is kept\n", long(got), KeymapFileSize);
    return false;
  }
  return true;
}

void ApplyKeymapFile() {
  std::string path = std::string(ProgramDirectory ? ProgramDirectory : "") + "drv/keymap." + DeviceInfo.keymapLayout;
  uint8_t records[KeymapFileSize];
  if (!ReadKeymapFile(path, records)) return;
  for (int i = 0; i < KeymapFileRecords; i++) {
    int row = KeymapRecordRow(i);
    if (row >= 0) ApplyRecord(KeyboardKeymap.rows[row], records + i * KeymapRecordSize);
  }
}

int ModifierKeySlot(uint32_t plain) {
  switch (plain) {
    case Alt_L: return LeftAltKey;
    case Alt_R: return RightAltKey;
    case Scroll_Lock: return ScrollLockKey;
    case Control_R: return RightCtlKey;
    default: return -1;
  }
}

void MakeModifierKey(uint32_t *row, int kind) {
  switch (kind) {
    case KindMeta:
      if (row[0] == Alt_R) {
        row[1] = Meta_R;
      } else {
        row[0] = Alt_L;
        row[1] = Meta_L;
      }
      break;
    case KindCompose: row[0] = Multi_key; break;
    case KindModeShift:
      row[0] = Mode_switch;
      row[1] = NoSymbol;
      break;
    case KindModeLock:
      row[0] = Mode_switch;
      row[1] = ModeLock;
      break;
    case KindScrollLock: row[0] = Scroll_Lock; break;
    case KindControl: row[0] = Control_R; break;
    default: break;
  }
}

void MakeModifierKeys() {
  for (auto &row : KeyboardKeymap.rows) {
    int slot = ModifierKeySlot(row[0]);
    if (slot >= 0) MakeModifierKey(row, DeviceInfo.modifierKeySettings[slot]);
  }
}

uint8_t ModifierOf(uint32_t plain) {
  switch (plain) {
    case Shift_L:
    case Shift_R: return ShiftMask;
    case Caps_Lock: return LockMask;
    case Control_L:
    case Control_R: return ControlMask;
    case Alt_L:
    case Alt_R: return Mod1Mask;
    case Num_Lock: return DeviceInfo.serverNumLock ? 0 : Mod2Mask;
    case Mode_switch: return Mod3Mask;
    case Kana_Lock:
    case Kana_Shift: return Mod4Mask;
    case Scroll_Lock: return Mod5Mask;
    default: return 0;
  }
}

}  // namespace

void LoadKeymap(KeySymMap *keysyms, uint8_t *modifierMap) {
  DeviceInfo.keyboardType = BiosKeyboardType();
  KeyboardKeymap = DeviceInfo.keyboardType == 1 ? StandardKeymap : EnhancedKeymap;
  if (DeviceInfo.keymapLayout) ApplyKeymapFile();
  MakeModifierKeys();
  std::memset(modifierMap, 0, 256);
  for (int k = KeymapFirstKeycode; k <= KeymapLastKeycode; k++) modifierMap[k] = ModifierOf(KeymapRow(k)[0]);
  keysyms->map = &KeyboardKeymap.rows[0][0];
  keysyms->minKeyCode = KeymapFirstKeycode;
  keysyms->maxKeyCode = uint8_t(DeviceInfo.serverNumLock ? KeymapLastKeycode : KeymapLastKeycodeWithoutNumLock);
  keysyms->mapWidth = KeymapWidth;
}
