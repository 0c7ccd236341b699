// The platform routines through which the display driver and the input
// devices reach the operating system (I/O port grants, keyboard and
// console services, the console-switch protocol), and the case-insensitive
// comparison of configuration keywords.  Under DOS most routines have
// fixed results; callers rely only on the contracts noted here.
#pragma once
#include <cstdint>

// 0 when the strings are equal apart from the case of A-Z; otherwise the
// difference of the first differing pair (folded, as signed 8-bit values),
// or 1 when only the first string is empty.
int CompareNoCase(const char *a, const char *b);

// The descriptors the keyboard and the pointer hand to the OS layer's
// watch list; -1 until their start-up sets them.
extern int ConsoleDescriptor;
extern int MouseDescriptor;

// Afterwards the listed ports are usable.
void ClearIoPortList(int driverIndex);
void AddIoPorts(int driverIndex, int count, const uint16_t *ports);
// Port I/O works from EnablePortAccess until DisablePortAccess.
void EnablePortAccess(int driverIndex);
void DisablePortAccess(int driverIndex);
void KeyboardPlatformInit();
// The descriptor to watch (or to stop watching), or -1 for none.
int KeyboardOnDescriptor();
int KeyboardOffDescriptor();
// Typematic byte: bits 5-6 the delay, bits 0-4 the rate.
void SetKeyboardRepeat(uint8_t typematic);
// The keyboard's LEDs show the lock states afterwards.
void UpdateKeyboardLeds();
// Key events reach the input queue through the event-queue service.
void ReadKeyboardInput();
void MousePlatformInit();
// Non-zero asks for a console switch.
int VtSwitchRequested();
// Non-zero: the console was given up / is back.
int ReleaseConsole();
int AcquireConsole();
