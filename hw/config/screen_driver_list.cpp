// The list of built-in screen drivers with their driver-name tokens: the
// SVGA driver alone, named "svga" or "vga256" in a Screen section.
#include "screen_driver.h"

ScreenDriver *ScreenDriverList[] = {&SvgaScreenDriver};
const int ScreenDriverCount = 1;
const int ScreenDriverTokens[] = {1010, -1};

int ScreensProbed = 0;
