// The screen saver's state as the window tree sees it: whether the saver is
// on, and each screen's saver window that covers the root while it is; the
// saver window and logo, and the screen-saver requests.
#pragma once
#include <cstdint>

#include "screen.h"
#include "screen_saver_settings.h"  // SaverState

struct WindowRecord;

// ScreenSaverRecord::blankState, and the kinds of saver window.
constexpr uint8_t BlankedByScreen = 0;
constexpr uint8_t NotSaved = 1;
constexpr uint8_t SaverWindowRoot = 2;   // the root's background, with the logo
constexpr uint8_t SaverWindowBlack = 3;

struct ScreenSaverRecord {
  WindowRecord *saverWindow;
  uint32_t saverWindowId;
  uint8_t blankState;
  // (screen, kind, forced) -> true when the extension dealt with the screen.
  bool (*externalSaver)(ScreenRecord *screen, int kind, bool forced);
};
extern ScreenSaverRecord ScreenSavers[MaxScreens];

// Makes, maps and records the saver window of a screen (kind
// SaverWindowRoot or SaverWindowBlack); false when it could not be made.
bool MakeSaverWindow(int screenIndex, int kind);
// The logo at a random size and place on a saver window.
void DrawSaverLogo(WindowRecord *window);
// A window going away stops being any screen's saver window.
void ForgetSaverWindow(WindowRecord *window);

struct ClientRecord;
int HandleSetScreenSaver(ClientRecord *client);
int HandleGetScreenSaver(ClientRecord *client);
int HandleForceScreenSaver(ClientRecord *client);
