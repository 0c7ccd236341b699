// The screen saver's settings as the generation start-up and the wait loop
// read them, the time of the last input event, and the switch that turns
// the saver on and off.
#pragma once
#include <cstdint>

#include "server_time.h"

// Whether the saver is on.
constexpr int SaverStateOn = 0;
constexpr int SaverStateOff = 1;
extern int SaverState;
// Current settings (milliseconds; a time-out of 0 disables the saver).  They
// take the defaults of the command line at the start of every generation.
extern int32_t SaverTimeout;
extern int32_t SaverInterval;
extern int32_t SaverBlanking;
extern int32_t SaverExposures;
extern int32_t DefaultSaverExposures;
// When the last input event arrived, kept by input event processing.
extern ServerTime LastDeviceEventTime;

// What SetScreenSaverState is asked to do.
constexpr int ScreenSaverActivate = 0;
constexpr int ScreenSaverDeactivate = 1;
constexpr int ScreenSaverForce = 2;
// on: activate, deactivate or force; mode (force only): 0 reset, 1 activate.
void SetScreenSaverState(int on, int mode);
