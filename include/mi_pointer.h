// The pointer layer: the hot spot across the screens, moved by relative
// mouse motion and warps, clamped to the current limits, crossing to a
// neighbouring screen at the edges; it queues a MotionNotify for every new
// position, keeps the motion history, fills the cursor slots of each
// screen and moves the cursor image through the sprite layer.
#pragma once
#include <cstdint>

#include "region.h"

struct CursorRecord;
struct InputDevice;
struct ScreenRecord;
struct TimeCoord;
struct WireEvent;

// Supplied by the sprite layer: the cursor image.
struct CursorImageProcs {
  bool (*Prepare)(ScreenRecord *screen, CursorRecord *cursor);
  bool (*Release)(ScreenRecord *screen, CursorRecord *cursor);
  void (*Show)(ScreenRecord *screen, CursorRecord *cursor, int x, int y);  // null cursor hides it
  void (*Move)(ScreenRecord *screen, int x, int y);
};

// Supplied by the display driver: how the screens are arranged.
struct PointerDriverProcs {
  bool (*PickScreenAtEdge)(ScreenRecord **screen, int *x, int *y);
  void (*ScreenEnteredOrLeft)(ScreenRecord *screen, bool entering);
  void (*MovePointerTo)(ScreenRecord *screen, int x, int y);
  void (*QueueEvent)(const WireEvent *event);
  void (*SetEventScreen)(ScreenRecord *screen, bool fromCore);
};

struct MotionHistoryEntry {
  uint32_t time;
  int16_t x, y;
  ScreenRecord *screen;
};
constexpr int MotionHistorySize = 256;

struct PointerState {
  ScreenRecord *currentScreen;
  ScreenRecord *cursorScreen;
  CursorRecord *currentCursor;
  CursorRecord *shownCursor;
  RegionBox limits;
  bool confined;
  int32_t x, y;
  int32_t shownX, shownY;
  InputDevice *device;
  MotionHistoryEntry history[MotionHistorySize];
  uint32_t historyStart, historyEnd;
  bool generateEvents;
};
extern PointerState Pointer;

bool miPointerAttachScreen(ScreenRecord *screen, const CursorImageProcs *imageProcs, PointerDriverProcs *driverProcs,
                           bool waitForUpdate);
// Called by the driver's MovePointerTo.
void miPointerWarpTo(ScreenRecord *screen, int x, int y);
void miPointerMoveRelative(int dx, int dy, uint32_t time);
void miPointerMoveTo(int x, int y, uint32_t time);
void miPointerGetPosition(int *x, int *y);
void miPointerRefresh();
void miPointerSetDevice(ScreenRecord *screen, InputDevice *device);
// The motion history procedures a pointer device may install.
int miPointerHistorySize();
int miPointerHistoryFetch(InputDevice *device, TimeCoord *buffer, uint32_t start, uint32_t stop,
                          ScreenRecord *screen);

// The screen's RecolourCursor slot: shows a displayed cursor in its new
// colours.
void miCursorRecolour(ScreenRecord *screen, CursorRecord *cursor, bool displayed);
