// The mouse with its driver on interrupt 33h: reset (function 0), the
// position and button state (3), the motion counters (0Bh: the mickeys
// moved since the last read) and the event handler (0Ch: a far routine the
// driver calls with the condition mask, the buttons and the position at
// each change the mask selects).  Three buttons: bit 0 left, bit 1 right,
// bit 2 middle.
#pragma once
#include <cstdint>

constexpr int MouseInterrupt = 0x33;
// Event handler condition bits.
constexpr uint16_t MouseMoved = 0x01;
constexpr uint16_t MouseButtonChanges = 0x7E;  // each button pressed and released
constexpr int MouseButtonCount = 3;

// Installs the driver (idempotent), as DOS loads it before the program.
void InstallEmulatedMouse();
// Back to the state after loading: no buttons down, nothing counted, no
// event handler.
void ResetEmulatedMouse();

// What the user does: moves the mouse by the mickeys, or changes the
// buttons to the state given (one report, however many buttons changed).
void PcMouseMove(int dx, int dy);
void PcMouseButtons(int buttons);
// Whether motion was counted that no read of the counters has taken.
bool PcMouseMotionPending();
