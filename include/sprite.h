// The sprite: the pointer as the core sees it.  A physical position on a
// screen (where the pointer layer has it), a logical position that events
// report (different only while frozen events are replayed), the window
// under it with the chain of its ancestors, the cursor shown and the limits
// that confine it.
#pragma once
#include <cstdint>

#include "region.h"

struct BoxRegion;
struct CursorRecord;
struct ScreenRecord;
struct WindowRecord;

struct SpriteState {
  CursorRecord *spriteCursor;
  RegionBox hotLimits;    // the confining window's border extents, or the root's
  bool confinedToScreen;  // an active grab confines the pointer to a window
  BoxRegion *hotShape;    // the confining window's shaped border, or null
  RegionBox physLimits;   // hotLimits as the screen clamped them
  WindowRecord *spriteWindow;
  ScreenRecord *hotScreen;
  int32_t hotX, hotY;
  ScreenRecord *physScreen;
  int32_t physX, physY;
};
extern SpriteState Sprite;

// The windows from the root of the sprite's screen down to the sprite
// window; SpriteTraceCount entries are valid.
extern WindowRecord **SpriteTrace;
extern int32_t SpriteTraceCount;
extern int32_t SpriteTraceSize;

// The per-generation reset (part of SetUpEventDelivery).
void ResetSpriteState();
// The start of the sprite on a root window at the start of a generation.
void CenterSpriteOnRoot(WindowRecord *root);
// Events now come from another screen, at this position on it.
void SwitchSpriteScreen(ScreenRecord *screen, int x, int y);
bool IsCursorConfinedToScreen();

WindowRecord *SpriteRootWindow();
WindowRecord *SpriteWindow();
CursorRecord *SpriteCursor();
void SpritePosition(int *x, int *y);

// a is a proper ancestor of b.
bool IsWindowAncestor(const WindowRecord *a, const WindowRecord *b);
// The first proper ancestor of b that is also an ancestor of a; null for
// windows on different screens.
WindowRecord *NearestCommonAncestor(WindowRecord *a, WindowRecord *b);
