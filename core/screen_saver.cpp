// The screen saver switch: on each screen the saver blanks the display
// through the screen's BlankScreen, or covers it with a saver window
// (black, or the root's background with the logo that moves at every
// cycle); input or a forced reset takes it off again.  The logo is drawn
// by saver_logo.cpp.
#include <cstdlib>

#include "allocator.h"
#include "cursor.h"
#include "dispatch.h"
#include "options.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver.h"
#include "window.h"

namespace {

constexpr int SaverKindOff = ScreenSaverDeactivate;
constexpr int SaverKindOn = ScreenSaverActivate;
constexpr int SaverKindCycle = 3;

// The saver window reaches this far above and left of the screen, so that
// each cycle can move it by up to 31 pixels and still cover the screen.
constexpr int SaverWindowMargin = 32;

// An invisible 16 x 16 cursor for the saver window, a resource of the
// server under the ID returned; 0 when it could not be made.
uint32_t MakeInvisibleCursor() {
  constexpr int Side = 16;
  const long bytes = CursorBitmapBytes(Side, Side);
  auto *source = static_cast<uint8_t *>(ServerAllocZeroed(bytes));
  auto *mask = static_cast<uint8_t *>(ServerAllocZeroed(bytes));
  if (!source || !mask) {
    ServerFree(source);
    ServerFree(mask);
    return 0;
  }
  CursorRecord *cursor = MakeCursorFromBits(source, mask, {Side, Side, Side / 2, Side / 2}, {});
  if (!cursor) return 0;
  const uint32_t id = FakeClientID(0);
  // A cursor that could not be added has been released already.
  return AddResource(id, ResourceTypeCursor, cursor) ? id : 0;
}

// The attribute list of a saver window of the kind, in attribute-bit order.
struct SaverAttributes {
  uint32_t mask = 0;
  uint32_t values[4] = {};
  int count = 0;
  void Add(uint32_t bit, uint32_t value) {
    mask |= bit;
    values[count++] = value;
  }
};

SaverAttributes AttributesFor(ScreenRecord *screen, WindowRecord *root, int kind, uint32_t cursorId) {
  SaverAttributes a;
  if (kind == SaverWindowBlack) {
    a.Add(CWBackPixel, screen->blackPixel);
  } else if (root->backgroundKind == BackgroundPixel) {
    a.Add(CWBackPixel, root->background.pixel);
  } else if (root->backgroundKind == BackgroundPixmap) {
    a.Add(CWBackPixmap, 0);  // the root's tile follows once the window exists
  }
  a.Add(CWOverrideRedirect, 1);
  if (cursorId) a.Add(CWCursor, cursorId);
  return a;
}

void TurnOff(ScreenRecord *screen, ScreenSaverRecord &saver) {
  if (saver.blankState == BlankedByScreen) {
    screen->BlankScreen(screen, ScreenSaverDeactivate);
  } else if (saver.saverWindow) {
    saver.saverWindow = nullptr;
    ReleaseResource(saver.saverWindowId, ResourceTypeNone);
  }
  saver.blankState = NotSaved;
}

void TurnOn(ScreenRecord *screen, ScreenSaverRecord &saver) {
  const int index = screen->index;
  if (SaverBlanking == 1) {
    if (screen->BlankScreen(screen, ScreenSaverActivate)) {
      saver.blankState = BlankedByScreen;
      return;
    }
    if (SaverExposures && MakeSaverWindow(index, SaverWindowBlack)) {
      saver.blankState = SaverWindowBlack;
      return;
    }
  }
  saver.blankState = SaverExposures && MakeSaverWindow(index, SaverWindowRoot) ? SaverWindowRoot : NotSaved;
}

// A new cycle moves the logo window so that its corner lies 0 to 31 pixels
// above and left of the screen's, and draws the logo anew.
void Cycle(ScreenRecord *screen, ScreenSaverRecord &saver) {
  WindowRecord *window = saver.saverWindow;
  if (saver.blankState != SaverWindowRoot || !window) return;
  // The root's visible area is worked out without the saver window.
  SaverState = SaverStateOff;
  if (LogoScreenSaver) screen->ClearArea(window, 0, 0, 0, 0, false);
  const int y = std::rand(), x = std::rand();
  screen->WindowRelocate(window, -(x % SaverWindowMargin), -(y % SaverWindowMargin), window->nextSibling,
                         TreeChangeKind::Move);
  if (LogoScreenSaver) DrawSaverLogo(window);
  SaverState = SaverStateOn;
}

}  // namespace

void SetScreenSaverState(int on, int mode) {
  const bool forced = on == ScreenSaverForce;
  int what = on, kind = on;
  if (forced) {
    RefreshTimeIfIdle();
    LastDeviceEventTime = CurrentServerTime;
    what = kind = mode == 0 ? ScreenSaverDeactivate : ScreenSaverActivate;
  } else if (on == SaverState) {
    kind = SaverKindCycle;
  }
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    ScreenSaverRecord &saver = ScreenSavers[i];
    if (forced) screen->BlankScreen(screen, ScreenSaverForce);
    if (saver.externalSaver && saver.externalSaver(screen, kind, forced)) continue;
    if (kind == SaverState) continue;
    if (kind == SaverKindOff) TurnOff(screen, saver);
    else if (kind == SaverKindOn) TurnOn(screen, saver);
    else Cycle(screen, saver);
  }
  SaverState = what;
}

bool MakeSaverWindow(int screenIndex, int kind) {
  ScreenRecord *screen = ScreenTable.screens[screenIndex];
  WindowRecord *root = RootWindows[screenIndex];
  ScreenSaverRecord &saver = ScreenSavers[screenIndex];
  const uint32_t cursorId = MakeInvisibleCursor();
  SaverAttributes a = AttributesFor(screen, root, kind, cursorId);
  ErrorReport error;
  WindowRecord *window = NewWindow(saver.saverWindowId, root, -SaverWindowMargin, -SaverWindowMargin,
                                   screen->width + SaverWindowMargin, screen->height + SaverWindowMargin, 0,
                                   WindowClassInputOutput, a.mask, a.values, 0, ServerClient,
                                   EffectiveVisual(root), &error);
  // The window holds its own reference on the cursor.
  if (cursorId) ReleaseResource(cursorId, ResourceTypeNone);
  saver.saverWindow = nullptr;
  if (!window) return false;
  // A window that could not be added has been destroyed already.
  if (!AddResource(window->drawable.id, ResourceTypeWindow, window)) return false;
  saver.saverWindow = window;
  if (kind == SaverWindowRoot && root->backgroundKind == BackgroundPixmap) {
    BuildRootTile(window);
    screen->ChangeWindowAttributes(window, CWBackPixmap);
  }
  DoMapWindow(window, ServerClient);
  if (kind == SaverWindowRoot && LogoScreenSaver) DrawSaverLogo(window);
  return true;
}

void ForgetSaverWindow(WindowRecord *window) {
  for (ScreenSaverRecord &saver : ScreenSavers)
    if (saver.saverWindow == window) saver.saverWindow = nullptr;
}
