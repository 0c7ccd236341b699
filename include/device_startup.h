// Device-dependent start-up and shut-down of screens and input devices.
#pragma once

// Closes the input devices and puts the display back in text mode; called on
// the fatal-error path.
void AbortDisplayAndInput();

struct ScreenTableRecord;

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
