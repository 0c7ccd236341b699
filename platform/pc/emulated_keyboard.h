// The PC's keyboard and its controller.  Each scan-code byte (set 1: a make
// code, a break code with bit 7 set, or an 0xE0 / 0xE1 prefix) arrives in
// the controller's output buffer (port 0x60, status at 0x64) with an
// interrupt on IRQ 1 (vector 09h).  The keyboard takes the LED (0xED) and
// typematic (0xF3) commands written to port 0x60, answering each byte with
// an acknowledgement in the output buffer, and repeats the key held last at
// the typematic rate.
#pragma once
#include <cstdint>

constexpr int KeyboardInterrupt = 0x09;
constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t KeyboardStatusPort = 0x64;
constexpr uint8_t KeyboardOutputFull = 0x01;  // status bit
constexpr uint8_t KeyboardSetLeds = 0xED;
constexpr uint8_t KeyboardSetTypematic = 0xF3;
constexpr uint8_t KeyboardAcknowledge = 0xFA;
// The typematic byte the keyboard starts with: 500 ms, 10.9 per second.
constexpr uint8_t KeyboardDefaultTypematic = 0x2B;

// Puts the keyboard on the port bus (idempotent).
void InstallEmulatedKeyboard();
// Back to the state after power-on: no key held, LEDs off, the default
// typematic byte.
void ResetEmulatedKeyboard();

// What the user does: the keyboard sends one scan-code byte.
void PcKeyboardSend(uint8_t byte);
// Sends the typematic repeats of the held key that are due by the clock.
void PcKeyboardSendDueRepeats();
// Milliseconds until the next repeat is due (0: due now), -1 when no key
// repeats.
int PcKeyboardNextRepeatIn();

// The LEDs as the keyboard shows them (bit 0 Scroll Lock, bit 1 Num Lock,
// bit 2 Caps Lock) and its typematic byte (bits 5-6 delay, bits 0-4 rate).
uint8_t PcKeyboardLeds();
uint8_t PcKeyboardTypematic();
// The typematic byte's delay before the first repeat and the time between
// repeats, in milliseconds.
int TypematicDelayMilliseconds(uint8_t typematic);
int TypematicPeriodMilliseconds(uint8_t typematic);
