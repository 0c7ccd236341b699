// What the two halves of the sprite layer share: the per-screen and per-GC
// records, the box tests, and lifting the cursor.  sprite.cpp holds the
// cursor state and the screen wrappers, sprite_gc.cpp the GC wrappers.
#pragma once
#include <cstdint>

#include "drawable.h"
#include "gc.h"
#include "mi_cursor.h"
#include "region.h"
#include "screen.h"
#include "x_protocol.h"

struct GCFuncTable;
struct GCOpTable;
struct GCRecord;

namespace sprite_detail {

struct SoftCursorScreen {
  // The screen's procedures from before the layer, in slot order.
  ScreenTeardownProc ScreenTeardown;
  GetImageProc GetImage;
  GetSpansProc GetSpans;
  CheckSourceProc CheckSource;
  CreateGCProc CreateGC;
  BeforeWaitProc BeforeWaitHook;
  ColormapProc InstallColormap;
  StoreColorsProc StoreColors;
  PaintWindowProc PaintBackground;
  PaintWindowProc PaintBorder;
  CopyWindowBitsProc CopyWindowBits;
  ClearAreaProc ClearArea;
  SaveObscuredProc SaveObscured;
  RestoreExposedProc RestoreExposed;

  CursorRecord *currentCursor;
  int32_t cursorX, cursorY;  // the hot spot on the screen
  // The cursor image grown by 8 pixels on every side, cut to the screen:
  // what the save area holds.
  RegionBox savedBox;
  bool cursorShown;   // on the screen, the save area holding what is under it
  bool cursorWanted;  // the pointer layer wants it shown
  WindowRecord *lastWindow;
  bool lastWindowMeets;
  bool coloursStale;
  WireColorItem sourceColour, maskColour;
  ColormapRecord *installedColormap;
  ColormapRecord *colourColormap;
  const CursorDrawProcs *drawProcs;
};

// Behind every GC of a screen with the layer.
struct SoftCursorGC {
  GCFuncTable *wrappedFuncs;
  // The ops below the layer while the GC's drawing is watched (it was last
  // validated for a viewable window with something visible); else null.
  GCOpTable *wrappedOps;
};

// The layer's private slots in screens and GCs, for the generation that
// reserved them.
struct SpriteIndices {
  int screen = -1, gc = -1;
  uint32_t generation = 0;
};
extern SpriteIndices SpriteIndex;

// Every watched drawing call reads both: in line.
inline SoftCursorScreen *ScreenStateOf(ScreenRecord *screen) {
  return static_cast<SoftCursorScreen *>(screen->privates[SpriteIndex.screen]);
}
inline SoftCursorGC *GCStateOf(GCRecord *gc) { return static_cast<SoftCursorGC *>(gc->privates[SpriteIndex.gc]); }
// Takes the cursor off the screen, putting back what was under it.
void Lift(ScreenRecord *screen);
// The window may show the cursor: the cached answer per window until the
// next lift or show.  Fails at once while the cursor is not shown.
bool WindowMeetsNow(DrawableHeader *drawable);
inline bool WindowMeets(DrawableHeader *drawable) {
  const SoftCursorScreen *s = ScreenStateOf(drawable->screen);
  if (!s->cursorShown || drawable->type != DrawableWindow) return false;
  if (reinterpret_cast<const WindowRecord *>(drawable) == s->lastWindow) return s->lastWindowMeets;
  return WindowMeetsNow(drawable);
}

// Box (x1, y1, x2, y2) meets the saved box, edges included.
inline bool Meets(const RegionBox &b, long x1, long y1, long x2, long y2) {
  return x1 <= b.x2 && x2 >= b.x1 && y1 <= b.y2 && y2 >= b.y1;
}
// The rectangle (x, y, w, h) of a drawable at (dx, dy) meets it.
inline bool RectangleMeets(const RegionBox &b, long dx, long dy, long x, long y, long w, long h) {
  return Meets(b, x + dx, y + dy, x + dx + w, y + dy + h);
}

extern const GCFuncTable SpriteGCFuncs;
extern const GCOpTable SpriteGCOps;
// Wraps a GC just made on a screen with the layer.
void WatchNewGC(GCRecord *gc);

}  // namespace sprite_detail
