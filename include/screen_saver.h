// The screen saver's state as the window tree sees it: whether the saver is
// on, and each screen's saver window that covers the root while it is.
#pragma once
#include <cstdint>

#include "screen.h"
#include "screen_saver_settings.h"  // SaverState

struct WindowRecord;

struct ScreenSaverRecord {
  WindowRecord *saverWindow;
  uint32_t saverWindowId;
  // 0 blanked by the screen, 1 not saved, 2 saver window with the root's
  // background, 3 saver window in black.
  uint8_t blankState;
  // (screen, kind, forced) -> true when the extension dealt with the screen.
  bool (*externalSaver)(ScreenRecord *screen, int kind, bool forced);
};
extern ScreenSaverRecord ScreenSavers[MaxScreens];
