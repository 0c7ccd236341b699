// The display start-up flags.  The server starts out owning the display,
// with no chipset found yet.
#include "display_flags.h"

int ScreensActive = 1;
int NoChipsetDetected = 1;
