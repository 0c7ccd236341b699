// The ROM BIOS's keyboard service: the IRQ 1 handler that keeps the shift
// and lock states in the BIOS data area, and interrupt 16h with the
// key-available check (which brings the keyboard's LEDs in line with the
// lock states), the shift flags and the typematic rate.  The BIOS keeps no
// characters: the console reads its keys from the terminal.
#pragma once
#include <cstdint>

constexpr int BiosKeyboardInterrupt = 0x16;

// The keyboard bytes of the BIOS data area.
constexpr uint32_t BiosKeyboardFlags = 0x417;     // shift and lock states
constexpr uint32_t BiosKeyboardHeld = 0x418;      // keys held
constexpr uint32_t BiosKeyboardMode = 0x496;      // enhanced keyboard, last prefix, right Ctrl and Alt
constexpr uint32_t BiosKeyboardLedFlags = 0x497;  // bits 0-2 the LEDs as last sent
// 0x417
constexpr uint8_t BiosRightShift = 0x01, BiosLeftShift = 0x02, BiosControl = 0x04, BiosAlt = 0x08;
constexpr uint8_t BiosScrollLock = 0x10, BiosNumLock = 0x20, BiosCapsLock = 0x40, BiosInsert = 0x80;
// 0x496
constexpr uint8_t BiosLastE1 = 0x01, BiosLastE0 = 0x02, BiosRightControl = 0x04, BiosRightAlt = 0x08;
constexpr uint8_t BiosEnhancedKeyboard = 0x10;

// Installs interrupts 09h and 16h (idempotent) and sets the data area as
// the BIOS leaves it at boot: an enhanced keyboard, Num Lock on.
void InstallEmulatedBiosKeyboard();
