// The emulated ROM BIOS keyboard handler and interrupt 16h over the BIOS
// data area and the keyboard's ports.  The LEDs follow the lock bits of
// 0x417 whenever the BIOS runs: after a lock key, and at every interrupt
// 16h check, as a program that writes the lock bits relies on.
#include "platform/pc/bios_keyboard.h"

#include <initializer_list>

#include "platform/dos/dpmi.h"
#include "platform/pc/emulated_keyboard.h"

namespace {

constexpr uint16_t ZeroFlag = 0x0040;

uint8_t &Byte(uint32_t address) { return ConventionalMemory()[address]; }

void Set(uint32_t address, uint8_t bits, bool on) {
  Byte(address) = on ? Byte(address) | bits : Byte(address) & uint8_t(~bits);
}

// Sends a command byte and its data to the keyboard, reading each
// acknowledgement as the BIOS does, by polling.
void KeyboardCommand(uint8_t command, uint8_t data) {
  for (uint8_t byte : {command, data}) {
    outportb(KeyboardDataPort, byte);
    if (inportb(KeyboardStatusPort) & KeyboardOutputFull) inportb(KeyboardDataPort);
  }
}

// Scroll, Num and Caps Lock of 0x417 (bits 4-6) are the LED bits 0-2.
void SyncLeds() {
  uint8_t wanted = (Byte(BiosKeyboardFlags) >> 4) & 7;
  if ((Byte(BiosKeyboardLedFlags) & 7) == wanted) return;
  KeyboardCommand(KeyboardSetLeds, wanted);
  Byte(BiosKeyboardLedFlags) = uint8_t((Byte(BiosKeyboardLedFlags) & ~7) | wanted);
}

// A lock key toggles its state on the press that is not a repeat.
void LockKey(uint8_t lock, bool release) {
  bool held = Byte(BiosKeyboardHeld) & lock;
  Set(BiosKeyboardHeld, lock, !release);
  if (!release && !held) Byte(BiosKeyboardFlags) ^= lock;
}

void ShiftKey(uint8_t code, bool prefixed, bool release) {
  switch (code) {
    case 0x2A: Set(BiosKeyboardFlags, BiosLeftShift, !release); break;
    case 0x36: Set(BiosKeyboardFlags, BiosRightShift, !release); break;
    case 0x1D:
      if (prefixed) Set(BiosKeyboardMode, BiosRightControl, !release);
      else Set(BiosKeyboardHeld, 0x01, !release);
      Set(BiosKeyboardFlags, BiosControl, (Byte(BiosKeyboardMode) & BiosRightControl) || (Byte(BiosKeyboardHeld) & 0x01));
      break;
    case 0x38:
      if (prefixed) Set(BiosKeyboardMode, BiosRightAlt, !release);
      else Set(BiosKeyboardHeld, 0x02, !release);
      Set(BiosKeyboardFlags, BiosAlt, (Byte(BiosKeyboardMode) & BiosRightAlt) || (Byte(BiosKeyboardHeld) & 0x02));
      break;
    case 0x46: if (!prefixed) LockKey(BiosScrollLock, release); break;  // E0 46 is Ctrl+Break
    case 0x45: LockKey(BiosNumLock, release); break;
    case 0x3A: LockKey(BiosCapsLock, release); break;
    case 0x52: LockKey(BiosInsert, release); break;
    default: break;
  }
}

int PauseBytesLeft = 0;

void KeyboardIrq(RealModeRegisters &) {
  uint8_t byte = inportb(KeyboardDataPort);
  if (byte == 0xE0) {
    Set(BiosKeyboardMode, BiosLastE0, true);
    return;
  }
  if (byte == 0xE1) {
    Set(BiosKeyboardMode, BiosLastE1, true);
    PauseBytesLeft = 2;
    return;
  }
  bool prefixed = Byte(BiosKeyboardMode) & BiosLastE0;
  Set(BiosKeyboardMode, BiosLastE0 | BiosLastE1, false);
  if (PauseBytesLeft > 0) {
    PauseBytesLeft--;
    return;
  }
  uint8_t code = byte & 0x7F;
  if (prefixed && (code == 0x2A || code == 0x36)) return;  // the grey keys' fake shifts
  ShiftKey(code, prefixed, byte & 0x80);
  SyncLeds();
}

void SetTypematic(RealModeRegisters &regs) {
  uint8_t delay = (regs.ebx >> 8) & 3, rate = regs.ebx & 0x1F;
  KeyboardCommand(KeyboardSetTypematic, uint8_t(delay << 5 | rate));
}

void Interrupt16(RealModeRegisters &regs) {
  switch ((regs.eax >> 8) & 0xFF) {
    case 0x01:
    case 0x11:  // no key waiting: the keys go to the program's own queue
      SyncLeds();
      regs.flags |= ZeroFlag;
      break;
    case 0x02:
    case 0x12: regs.eax = (regs.eax & 0xFFFFFF00u) | Byte(BiosKeyboardFlags); break;
    case 0x03:
      if ((regs.eax & 0xFF) == 0x05) SetTypematic(regs);
      break;
    default: break;
  }
}

}  // namespace

void InstallEmulatedBiosKeyboard() {
  if (GetRealModeHandler(BiosKeyboardInterrupt) == Interrupt16) return;
  InstallEmulatedKeyboard();
  SetRealModeHandler(KeyboardInterrupt, KeyboardIrq);
  SetRealModeHandler(BiosKeyboardInterrupt, Interrupt16);
  Byte(BiosKeyboardMode) = BiosEnhancedKeyboard;
  Byte(BiosKeyboardFlags) = BiosNumLock;
  SyncLeds();
}
