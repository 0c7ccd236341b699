// The Tessary-VidModeExtension's own state and procedures, shared by its
// files: its error base, the requests on a screen's video mode and monitor,
// and the clients' mode-switch locks.
#pragma once
#include <cstdint>

struct ClientRecord;
struct ScreenDriver;

struct VidModeState {
  int32_t errorBase;  // + 1 bad horizontal timings, + 2 bad vertical, + 3 mode unsuitable
};
extern VidModeState VidMode;

// The screen of the current request (a 16-bit number after the header):
// BadLength for a request too short to hold it, BadValue for a screen that
// does not exist; else 0 and the screen's driver record.
int vidModeRequestScreen(ClientRecord *client, int *screen, ScreenDriver **driver);

int vidModeGetModeLine(ClientRecord *client);
int vidModeModModeLine(ClientRecord *client);
int vidModeSwitchMode(ClientRecord *client);
int vidModeGetMonitor(ClientRecord *client);
int vidModeLockModeSwitch(ClientRecord *client);
int vidModeGetPowerSaveTimes(ClientRecord *client);
int vidModeSetPowerSaveTimes(ClientRecord *client);
