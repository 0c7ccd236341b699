// The PC keyboard as the X keyboard device: scan codes into key events,
// the bell on the PC speaker, the controls clients change, and the BIOS
// data area's keyboard bytes.  The device procedure itself is declared in
// device_info.h.
#pragma once
#include <cstdint>

struct InputDevice;
struct KeyboardControl;

// One scan-code byte from the input poll.
void PostKeyboardScanCode(uint8_t byte);
// Releases every key held down except the lock keys, straight into event
// processing; with full, also clears the lock states and sets the
// keyboard's typematic rate from the Keyboard section.
void ReleaseHeldKeys(bool full);
// The bell and control procedures of the keyboard feedback.
void RingBell(int percent, InputDevice *device, void *control, int feedbackClass);
void ApplyKeyboardControl(InputDevice *device, KeyboardControl *control);
// Sounds the speaker at pitch Hz for duration x percent / 50 milliseconds;
// a timer stops it, so the server goes on meanwhile.
void SoundBell(int percent, int pitch, int duration);
// Stops a bell that sounds and forgets its timer (the device's close).
void SilenceBell();

// The typematic byte for a repeat delay in milliseconds and a rate per
// second: bits 5-6 the delay, bits 0-4 the rate.
uint8_t TypematicByte(int delay, int rate);

// BIOS data area: the lock and LED state as the keyboard starts (the lock
// states cleared; the LED bits, Scroll Lock 1, Num Lock 2, Caps Lock 4) and
// the keyboard type (2 with an enhanced keyboard, else 1).
uint32_t ReadBiosLedState();
int BiosKeyboardType();
