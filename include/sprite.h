// The sprite: the pointer as the core sees it.  A physical position on a
// screen (where the pointer layer has it), a logical position that events
// report (different only while frozen events are replayed), the window
// under it with the chain of its ancestors, the cursor shown and the limits
// that confine it; and the crossing events sent when it changes windows.
#pragma once
#include <cstdint>

#include "region.h"

struct BoxRegion;
struct ClientRecord;
struct CursorRecord;
struct FrozenEvent;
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
// The sprite stops when the root it is on is destroyed.
void StopSpriteOnRoot(WindowRecord *root);
// Events now come from another screen, at this position on it.
void SwitchSpriteScreen(ScreenRecord *screen, int x, int y);
bool IsCursorConfinedToScreen();

// Confinement.
void ConfineSpriteToWindow(WindowRecord *window, bool generateEvents, bool confineToScreen);
void ApplyCursorConfinement(CursorRecord *cursor, bool generateEvents, bool confineToScreen, ScreenRecord *screen);
void ClampSpriteToConfineWindow(FrozenEvent *queued, WindowRecord *window);
// Clamps a point to x1 <= x < x2 and y1 <= y < y2 of the box.
void ClampToBox(const RegionBox &box, int32_t *x, int32_t *y);
// Moves the point to the nearest inside point found row by row.
void ConfinePointToRegion(BoxRegion *region, int *x, int *y);
// A motion of the core pointer to the point, processed at once.
void InjectPointerMotion(int x, int y);

// The cursor and the window under the pointer.
void ChangeSpriteCursor(CursorRecord *cursor);
void UpdateSpriteCursor();
WindowRecord *FindSpriteWindow(int x, int y);
// The point lies in the window's box with its border (root coordinates).
bool PointInOuterBox(const WindowRecord *window, int x, int y);
// Moves the sprite for a motion event (or for a change of the tree without
// one); false when it changed windows.
bool UpdateSpriteFromEvent(WireEvent *event);

WindowRecord *SpriteRootWindow();
WindowRecord *SpriteWindow();
CursorRecord *SpriteCursor();
void SpritePosition(int *x, int *y);

// a is a proper ancestor of b.
bool IsWindowAncestor(const WindowRecord *a, const WindowRecord *b);
// The first proper ancestor of b that is also an ancestor of a; null for
// windows on different screens.
WindowRecord *NearestCommonAncestor(WindowRecord *a, WindowRecord *b);
// The windows strictly between an ancestor (null: above the root) and a
// descendant, top first, in a buffer kept for the next call; -1 when the
// descendant is not below the ancestor.
int WindowsBetween(WindowRecord *ancestor, WindowRecord *descendant, WindowRecord ***windows);

// Crossing and focus event modes and details.
enum NotifyMode : uint8_t { NotifyNormal = 0, NotifyGrab = 1, NotifyUngrab = 2, NotifyWhileGrabbed = 3 };
enum NotifyDetail : uint8_t {
  NotifyAncestor = 0,
  NotifyVirtual = 1,
  NotifyInferior = 2,
  NotifyNonlinear = 3,
  NotifyNonlinearVirtual = 4,
  NotifyPointer = 5,
  NotifyPointerRoot = 6,
  NotifyDetailNone = 7,
};
void SendCrossingEvents(WindowRecord *from, WindowRecord *to, NotifyMode mode);
void SendEnterLeave(uint8_t type, NotifyMode mode, NotifyDetail detail, WindowRecord *window, uint32_t child);
// The KeymapNotify that follows an EnterNotify or FocusIn.
WireEvent KeymapNotifyEvent();

// The sprite requests.
int HandleQueryPointer(ClientRecord *client);
int HandleWarpPointer(ClientRecord *client);
int HandleRecolorCursor(ClientRecord *client);
