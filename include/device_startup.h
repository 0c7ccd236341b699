// Device-dependent start-up and shut-down of screens and input devices.
#pragma once
#include <cstdint>

#include "screen.h"

// Closes the input devices and puts the display back in text mode; called on
// the fatal-error path.
void AbortDisplayAndInput();

struct WaitTime;
struct DescriptorMask;

// Once per generation, after the private indices are reset: fills the
// image formats of the screen table and adds each configured screen.
void SetUpScreens(ScreenTableRecord &table, int argc, char **argv);
// Once per generation, after the screens exist: the built-in extensions.
void RegisterExtensions(int argc, char **argv);
// Once per generation, after the root windows exist: keyboard and pointer.
void SetUpInputDevices(int argc, char **argv);
// Drains the input event queue into the core's event processing.
void ProcessQueuedInput();
// After a terminate: leaves graphics mode and restores text mode.
void ShutDownDisplay();

// The pixmap formats of all screens (depth, bits per pixel, scanline pad),
// built on the first generation and kept for the later ones.
extern PixmapFormat PixmapFormatTable[MaxPixmapFormats];
extern int PixmapFormatCount;

// Gamma-corrected colour values by 8-bit input, computed on the first
// generation from the exponents of the options and the Monitor section.
extern uint8_t RedGammaTable[256], GreenGammaTable[256], BlueGammaTable[256];

// The screen private under which each screen keeps its ScreenDriver record.
extern int ScreenInfoPrivateIndex;
struct ScreenDriver;
ScreenDriver *DriverOfScreen(int index);

// The screens' wait hooks: the wakeup one reads the keyboard and the mouse
// once per round of the wait loop.
void ScreenBlockHook(void *data, WaitTime **timeout, DescriptorMask *readMask);
void ScreenWakeupHook(void *data, int result, DescriptorMask *readMask);
// Gives the display and the input devices up, or takes them back, when the
// platform asks for a console switch.
void SwitchVirtualTerminal();
// The handler of the fatal signals: the server ends through the fatal path.
[[noreturn]] void HandleFatalSignal(int number);
