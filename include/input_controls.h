// The keyboard and pointer control records that input devices copy into
// their feedbacks, and the server-wide defaults that the command line sets.
#pragma once
#include <cstdint>

struct KeyboardControl {
  int32_t click;         // key-click volume, percent
  int32_t bellPercent;
  int32_t bellPitch;     // Hz
  int32_t bellDuration;  // ms
  bool autoRepeat;       // the global auto-repeat mode
  uint8_t autoRepeats[32];  // one bit per keycode
  uint32_t leds;         // bit n-1 for LED n
  uint8_t id;
};

struct PointerControl {
  int32_t numerator;
  int32_t denominator;
  int32_t threshold;
  uint8_t id;
};

// What ChangeKeyboardControl and ChangePointerControl restore on request
// for the default; the keyboard device stores its initial LED state here.
extern KeyboardControl DefaultKeyboardControl;
extern PointerControl DefaultPointerControl;
