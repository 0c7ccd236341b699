// The screen saver's state shared with the window tree: on or off, and the
// per-screen saver records that the root windows reset every generation.
#include "screen_saver.h"

int SaverState = SaverStateOff;
ScreenSaverRecord ScreenSavers[MaxScreens];
