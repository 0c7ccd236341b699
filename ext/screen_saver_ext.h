// The MIT-SCREEN-SAVER extension's own records and procedures, shared by its
// files: each screen's private record (the clients' selections, the saver
// window attributes a client set), the hook the core's screen saver calls,
// and the requests.
#pragma once
#include <cstdint>

#include "resource.h"

struct ClientRecord;
struct CursorRecord;
struct PixmapRecord;
struct ScreenRecord;

// Event mask bits.
constexpr uint32_t SaverNotifyMask = 0x1;
constexpr uint32_t SaverCycleMask = 0x2;
// The states ScreenSaverNotify and QueryInfo report.
constexpr uint8_t SaverReportOff = 0;
constexpr uint8_t SaverReportOn = 1;
constexpr uint8_t SaverReportCycle = 2;
constexpr uint8_t SaverReportDisabled = 3;

// One client's selection of the saver's events on one screen.
struct SaverSelection {
  SaverSelection *next;
  ClientRecord *client;
  ScreenRecord *screen;
  uint32_t resource;
  uint32_t mask;
};

// The window a client wants in place of the server's own saver.
struct SaverAttributes {
  ScreenRecord *screen;
  ClientRecord *client;
  uint32_t resource;
  int16_t x, y;
  uint16_t width, height, borderWidth;
  uint8_t windowClass;
  uint8_t depth;
  uint32_t visual;
  CursorRecord *cursor;
  PixmapRecord *backgroundPixmap;
  PixmapRecord *borderPixmap;
  uint32_t colormap;
  uint32_t mask;     // with CWOverrideRedirect; without the bits held above
  uint32_t *values;  // in mask-bit order
};

struct SaverScreenPrivate {
  SaverSelection *selections;  // in the order the clients first selected
  SaverAttributes *attributes;
  uint32_t hasWindow;          // a window built from the attributes is shown
  uint32_t installedColormap;  // installed for that window, or 0
};

struct SaverExtensionState {
  int32_t eventBase;
  ResourceType attributesType;
  ResourceType selectionType;
  int32_t screenPrivateIndex;
};
extern SaverExtensionState Saver;

struct DrawableHeader;
// The drawable naming the screen of the current request (at byte 4), or
// null when there is none.
DrawableHeader *saverRequestDrawable(ClientRecord *client);

SaverScreenPrivate *saverScreenPrivate(ScreenRecord *screen);      // null when there is none
SaverScreenPrivate *saverGetScreenPrivate(ScreenRecord *screen);   // made when missing; null without memory
void saverCheckScreenPrivate(ScreenRecord *screen);                // freed when it holds nothing

// The hook of the core's screen saver: action 0 activate, 1 deactivate, 3
// cycle; true when the extension showed or took away the saver itself.
bool saverScreenHook(ScreenRecord *screen, int action, bool forced);
bool saverCreateWindow(ScreenRecord *screen);
bool saverDestroyWindow(ScreenRecord *screen);

// Frees the screen's attributes (and, while their window is shown, has the
// core's saver start again without it).
void saverFreeScreenAttributes(ScreenRecord *screen);
int saverFreeAttributes(void *value, ResourceId id);
int saverFreeSelection(void *value, ResourceId id);

// The kind QueryInfo and ScreenSaverNotify report for the screen.
uint8_t saverKind(ScreenRecord *screen);

int saverSetAttributes(ClientRecord *client);
int saverUnsetAttributes(ClientRecord *client);
