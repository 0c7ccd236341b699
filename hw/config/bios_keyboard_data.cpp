// The keyboard through the BIOS: its type and LED state in the BIOS data
// area, the LEDs set from the lock states and the LEDs clients ask for, and
// the typematic rate, both through interrupt 16h.
#include "device_info.h"
#include "dos_glue.h"
#include "pc_keyboard.h"
#include "platform/dos/dpmi.h"

namespace {

constexpr uint32_t KeyboardFlags = 0x417, KeyboardMode = 0x496, KeyboardLedFlags = 0x497;
constexpr uint8_t EnhancedKeyboard = 0x10;
constexpr uint8_t LockStates = 0xF0;  // Scroll, Num, Caps Lock and Insert of 0x417
constexpr int BiosKeyboard = 0x16;
// The PC keyboard's three LEDs (0x497 bits 0-2; the lock states sit four
// bits higher in 0x417) and the X LEDs shown on them: LED 1 Caps Lock,
// LED 2 Num Lock, LED 3 Scroll Lock.
constexpr uint8_t ScrollLed = 1, NumLed = 2, CapsLed = 4;

uint8_t &BiosByte(uint32_t address) { return ConventionalMemory()[address]; }

void KeyboardService(uint16_t ax, uint16_t bx = 0) {
  RealModeRegisters regs{};
  regs.eax = ax;
  regs.ebx = bx;
  SimulateRealModeInterrupt(BiosKeyboard, regs);
}

// The key-available check, through which the BIOS brings the LEDs in line
// with the lock states of 0x417.
void CheckForKey() { KeyboardService(0x0100); }

}  // namespace

int BiosKeyboardType() { return BiosByte(KeyboardMode) & EnhancedKeyboard ? 2 : 1; }

uint32_t ReadBiosLedState() {
  BiosByte(KeyboardFlags) &= uint8_t(~LockStates);
  CheckForKey();
  return BiosByte(KeyboardLedFlags) & 7;
}

void UpdateKeyboardLeds() {
  uint32_t x = DeviceInfo.keyboardLeds;
  uint8_t leds = 0;
  if (DeviceInfo.capsLockOn || (x & 1)) leds |= CapsLed;
  if (DeviceInfo.numLockOn || (x & 2)) leds |= NumLed;
  if (DeviceInfo.scrollLockOn || DeviceInfo.modeLockOn || (x & 4)) leds |= ScrollLed;
  BiosByte(KeyboardFlags) = uint8_t((BiosByte(KeyboardFlags) & ~0x70) | leds << 4);
  CheckForKey();
}

void SetKeyboardRepeat(uint8_t typematic) {
  KeyboardService(0x0305, uint16_t(((typematic >> 5) & 3) << 8 | (typematic & 0x1F)));
}
