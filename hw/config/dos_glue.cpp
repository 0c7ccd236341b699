// The DOS platform glue: with the extender every port is open to the
// program, key events come through the event-queue service, and there is
// no console to switch, so the routines here have fixed results.  The
// keyboard's LEDs and repeat go through the BIOS (bios_keyboard_data.cpp).
#include "dos_glue.h"

int ConsoleDescriptor = -1;
int MouseDescriptor = -1;

int CompareNoCase(const char *a, const char *b) {
  if (*a == '\0') return *b == '\0' ? 0 : 1;
  auto fold = [](char c) { return static_cast<int8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  for (;; ++a, ++b) {
    int8_t x = fold(*a), y = fold(*b);
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
}

void ClearIoPortList(int) {}
void AddIoPorts(int, int, const uint16_t *) {}
void EnablePortAccess(int) {}
void DisablePortAccess(int) {}
void KeyboardPlatformInit() {}
int KeyboardOnDescriptor() { return ConsoleDescriptor; }
int KeyboardOffDescriptor() { return ConsoleDescriptor; }
void ReadKeyboardInput() {}
void MousePlatformInit() {}
int VtSwitchRequested() { return 0; }
int ReleaseConsole() { return 0; }
int AcquireConsole() { return 1; }
