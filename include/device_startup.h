// Device-dependent start-up and shut-down of screens and input devices.
#pragma once

// Closes the input devices and puts the display back in text mode; called on
// the fatal-error path.
void AbortDisplayAndInput();
