// The pointer layer: where the hot spot is across the screens and when the
// cursor image moves.  Relative motion and warps move the hot spot within
// the limits the core sets, cross to the neighbouring screen at an edge and
// queue a MotionNotify for each new position; the image follows in
// miPointerRefresh, after queued input has been processed.  The layer also
// keeps the history of recent positions.
#include "mi_pointer.h"

#include "allocator.h"
#include "input_device.h"
#include "input_events.h"
#include "input_queue.h"
#include "privates.h"
#include "screen.h"
#include "sprite.h"
#include "timers.h"

PointerState Pointer;

namespace {

struct PointerScreenState {
  const CursorImageProcs *imageProcs;
  PointerDriverProcs *driverProcs;
  ScreenTeardownProc wrappedTeardown;
  bool waitForUpdate;
};

struct PrivateIndexOfGeneration {
  int index = -1;
  uint32_t generation = 0;
} PointerScreenIndex;

PointerScreenState *StateOf(ScreenRecord *screen) {
  return static_cast<PointerScreenState *>(screen->privates[PointerScreenIndex.index]);
}

bool CloseHook(int index, ScreenRecord *screen) {
  if (Pointer.currentScreen == screen) Pointer.currentScreen = nullptr;
  if (Pointer.cursorScreen == screen) Pointer.cursorScreen = nullptr;
  PointerScreenState *state = StateOf(screen);
  screen->ScreenTeardown = state->wrappedTeardown;
  screen->privates[PointerScreenIndex.index] = nullptr;
  ServerFree(state);
  return screen->ScreenTeardown(index, screen);
}

bool PrepareCursor(ScreenRecord *screen, CursorRecord *cursor) {
  return StateOf(screen)->imageProcs->Prepare(screen, cursor);
}

bool ReleaseCursor(ScreenRecord *screen, CursorRecord *cursor) {
  return StateOf(screen)->imageProcs->Release(screen, cursor);
}

void ShowOn(ScreenRecord *screen);

bool ShowCursor(ScreenRecord *screen, CursorRecord *cursor) {
  Pointer.currentCursor = cursor;
  Pointer.currentScreen = screen;
  // The cursor already shown may have new colours: the image layer is asked
  // again, and it alone knows whether anything changed.
  if (screen == Pointer.cursorScreen) ShowOn(screen);
  else miPointerRefresh();
  return true;
}

void Confine(ScreenRecord *, RegionBox *box) {
  Pointer.limits = *box;
  Pointer.confined = IsCursorConfinedToScreen();
}

// The hot spot may go wherever the core allows.
void ClampLimits(ScreenRecord *, CursorRecord *, RegionBox *hot, RegionBox *result) { *result = *hot; }

void IgnoreBox(ScreenRecord *, RegionBox *) {}

bool SetPosition(ScreenRecord *screen, int x, int y, bool generateEvent) {
  Pointer.generateEvents = generateEvent;
  StateOf(screen)->driverProcs->MovePointerTo(screen, x, y);
  if (!generateEvent) miPointerRefresh();
  return true;
}

// Moves the image on its screen unless the screen waits for the refresh.
void MoveImage(ScreenRecord *screen, int x, int y) {
  if (StateOf(screen)->waitForUpdate || screen != Pointer.cursorScreen) return;
  Pointer.shownX = x;
  Pointer.shownY = y;
  StateOf(screen)->imageProcs->Move(screen, x, y);
}

// Appends a position to the history ring; a second position within the
// same millisecond replaces the first, and a full ring drops its oldest.
void AddHistory(ScreenRecord *screen, int x, int y, uint32_t time) {
  uint32_t previous = (Pointer.historyEnd + MotionHistorySize - 1) % MotionHistorySize;
  bool empty = Pointer.historyStart == Pointer.historyEnd;
  uint32_t at = previous;
  if (empty || Pointer.history[previous].time != time) {
    at = Pointer.historyEnd;
    Pointer.historyEnd = (Pointer.historyEnd + 1) % MotionHistorySize;
    if (Pointer.historyEnd == Pointer.historyStart)
      Pointer.historyStart = (Pointer.historyStart + 1) % MotionHistorySize;
  }
  Pointer.history[at] = {time, int16_t(x), int16_t(y), screen};
}

void Place(ScreenRecord *screen, int x, int y, uint32_t time) {
  MoveImage(screen, x, y);
  Pointer.x = x;
  Pointer.y = y;
  Pointer.currentScreen = screen;
  WireEvent motion = MakeDeviceEvent(EventMotionNotify, 0, time, x, y);
  StateOf(screen)->driverProcs->QueueEvent(&motion);
  AddHistory(screen, x, y, time);
}

void ShowOn(ScreenRecord *screen) {
  StateOf(screen)->imageProcs->Show(screen, Pointer.currentCursor, Pointer.x, Pointer.y);
  Pointer.shownX = Pointer.x;
  Pointer.shownY = Pointer.y;
  Pointer.shownCursor = Pointer.currentCursor;
}

int Clamp(int v, int low, int high) { return v < low ? low : v >= high ? high - 1 : v; }

}  // namespace

bool miPointerAttachScreen(ScreenRecord *screen, const CursorImageProcs *imageProcs, PointerDriverProcs *driverProcs,
                           bool waitForUpdate) {
  if (PointerScreenIndex.index < 0 || PointerScreenIndex.generation != PrivateIndices.generation) {
    int index = NextScreenPrivateIndex();
    if (index < 0) return false;
    PointerScreenIndex = {index, PrivateIndices.generation};
  }
  auto *state = static_cast<PointerScreenState *>(ServerAlloc(sizeof(PointerScreenState)));
  if (!state) return false;
  if (!driverProcs->QueueEvent) driverProcs->QueueEvent = miEventQueuePut;
  if (!driverProcs->SetEventScreen) driverProcs->SetEventScreen = miEventQueueSetScreen;
  *state = {imageProcs, driverProcs, screen->ScreenTeardown, waitForUpdate};
  screen->privates[PointerScreenIndex.index] = state;
  screen->ScreenTeardown = CloseHook;
  screen->ConfineCursor = Confine;
  screen->ClampCursorLimits = ClampLimits;
  screen->ShowCursor = ShowCursor;
  screen->PrepareCursor = PrepareCursor;
  screen->ReleaseCursorImage = ReleaseCursor;
  screen->SetPointerPosition = SetPosition;
  screen->RecolourCursor = miCursorRecolour;
  screen->PointerIgnoreBox = IgnoreBox;
  InputDevice *device = Pointer.device;
  Pointer = {};
  Pointer.device = device;
  Pointer.limits = {0, 0, 32767, 32767};
  return true;
}

void miPointerWarpTo(ScreenRecord *screen, int x, int y) {
  if (screen != Pointer.currentScreen) StateOf(screen)->driverProcs->SetEventScreen(screen, true);
  if (Pointer.generateEvents) {
    Place(screen, x, y, CurrentMilliseconds());
    return;
  }
  MoveImage(screen, x, y);
  Pointer.x = x;
  Pointer.y = y;
  Pointer.currentScreen = screen;
}

void miPointerMoveRelative(int dx, int dy, uint32_t time) { miPointerMoveTo(Pointer.x + dx, Pointer.y + dy, time); }

void miPointerMoveTo(int x, int y, uint32_t time) {
  ScreenRecord *screen = Pointer.currentScreen;
  if (!screen) return;
  bool outside = x < 0 || x >= screen->width || y < 0 || y >= screen->height;
  if (outside && !Pointer.confined) {
    ScreenRecord *next = screen;
    if (StateOf(screen)->driverProcs->PickScreenAtEdge(&next, &x, &y) && next != screen) {
      StateOf(screen)->driverProcs->SetEventScreen(next, false);
      Pointer.limits.x2 = int16_t(next->width);
      Pointer.limits.y2 = int16_t(next->height);
      screen = next;
    }
  }
  x = Clamp(x, Pointer.limits.x1, Pointer.limits.x2);
  y = Clamp(y, Pointer.limits.y1, Pointer.limits.y2);
  if (x == Pointer.x && y == Pointer.y && screen == Pointer.currentScreen) return;
  Place(screen, x, y, time);
}

void miPointerGetPosition(int *x, int *y) {
  *x = Pointer.x;
  *y = Pointer.y;
}

void miPointerRefresh() {
  ScreenRecord *screen = Pointer.currentScreen;
  if (!screen) return;
  if (screen != Pointer.cursorScreen) {
    if (ScreenRecord *old = Pointer.cursorScreen) {
      if (Pointer.currentCursor) StateOf(old)->imageProcs->Show(old, nullptr, 0, 0);
      StateOf(old)->driverProcs->ScreenEnteredOrLeft(old, false);
    }
    StateOf(screen)->driverProcs->ScreenEnteredOrLeft(screen, true);
    ShowOn(screen);
    Pointer.cursorScreen = screen;
  } else if (Pointer.currentCursor != Pointer.shownCursor) {
    ShowOn(screen);
  } else if (Pointer.x != Pointer.shownX || Pointer.y != Pointer.shownY) {
    Pointer.shownX = Pointer.x;
    Pointer.shownY = Pointer.y;
    StateOf(screen)->imageProcs->Move(screen, Pointer.x, Pointer.y);
  }
}

void miPointerSetDevice(ScreenRecord *, InputDevice *device) { Pointer.device = device; }

int miPointerHistorySize() { return MotionHistorySize; }

// Entries of every screen from start up to (not including) stop, oldest
// first; times compare as unsigned values.
int miPointerHistoryFetch(InputDevice *, TimeCoord *buffer, uint32_t start, uint32_t stop, ScreenRecord *) {
  int count = 0;
  for (uint32_t i = Pointer.historyStart; i != Pointer.historyEnd; i = (i + 1) % MotionHistorySize) {
    const MotionHistoryEntry &e = Pointer.history[i];
    if (e.time >= stop) break;
    if (e.time >= start) buffer[count++] = {e.time, e.x, e.y};
  }
  return count;
}
