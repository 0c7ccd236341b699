// The sprite: its start on the root of a generation, its moves for motion
// events and tree changes with the window under it rebuilt as the trace of
// mapped windows from the root down, the switch between screens, and the
// cursor it shows.
#include "sprite.h"

#include "allocator.h"
#include "child_boxes.h"
#include "cursor.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "grab.h"
#include "input_device.h"
#include "input_events.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "window_links.h"

SpriteState Sprite;
WindowRecord **SpriteTrace = nullptr;
int32_t SpriteTraceCount = 0;
int32_t SpriteTraceSize = 0;

namespace {

constexpr int InitialTraceSize = 32;
constexpr int TraceGrowth = 10;

bool SpriteStarted() { return Sprite.hotScreen && SpriteTraceCount > 0; }

void AppendToTrace(WindowRecord *w) {
  if (SpriteTraceCount == SpriteTraceSize) {
    SpriteTraceSize += TraceGrowth;
    SpriteTrace = static_cast<WindowRecord **>(
        ServerReallocOrDie(SpriteTrace, SpriteTraceSize * long(sizeof(WindowRecord *))));
  }
  SpriteTrace[SpriteTraceCount++] = w;
}

bool SameHotSpot(const CursorRecord *a, const CursorRecord *b) {
  return a && b && a->bits->hotX == b->bits->hotX && a->bits->hotY == b->bits->hotY;
}

}  // namespace

bool PointInOuterBox(const WindowRecord *w, int x, int y) {
  const DrawableHeader &d = w->drawable;
  long bw = w->borderWidth;
  return x >= d.x - bw && x < long(d.x) + d.width + bw && y >= d.y - bw && y < long(d.y) + d.height + bw;
}

void ResetSpriteState() {
  if (!SpriteTrace) {
    SpriteTrace = static_cast<WindowRecord **>(ServerAlloc(InitialTraceSize * long(sizeof(WindowRecord *))));
    if (!SpriteTrace) FatalServerError("failed to allocate spriteTrace");
    SpriteTraceSize = InitialTraceSize;
  }
  SpriteTraceCount = 0;
  Sprite = {};
}

void CenterSpriteOnRoot(WindowRecord *root) {
  ScreenRecord *screen = root->drawable.screen;
  Sprite.hotScreen = Sprite.physScreen = screen;
  Sprite.hotX = Sprite.physX = screen->width / 2;
  Sprite.hotY = Sprite.physY = screen->height / 2;
  Sprite.hotLimits = {0, 0, int16_t(screen->width), int16_t(screen->height)};
  Sprite.spriteWindow = root;
  CursorRecord *cursor = root->cursorNone || !root->optional ? nullptr : root->optional->cursor;
  if (cursor) ReferenceCursor(cursor);
  Sprite.spriteCursor = cursor;
  SpriteTrace[0] = root;
  SpriteTraceCount = 1;
  screen->ClampCursorLimits(screen, cursor, &Sprite.hotLimits, &Sprite.physLimits);
  Sprite.confinedToScreen = false;
  screen->ConfineCursor(screen, &Sprite.physLimits);
  screen->SetPointerPosition(screen, Sprite.physX, Sprite.physY, false);
  screen->ShowCursor(screen, cursor);
}

// The sprite's root goes at the end of a generation: the sprite stops and
// lets go of its cursor.
void StopSpriteOnRoot(WindowRecord *root) {
  if (!SpriteStarted() || SpriteTrace[0] != root) return;
  if (Sprite.spriteCursor) ReleaseCursor(Sprite.spriteCursor, 0);
  Sprite = {};
  SpriteTraceCount = 0;
}

void SwitchSpriteScreen(ScreenRecord *screen, int x, int y) {
  Sprite.physX = x;
  Sprite.physY = y;
  if (screen != Sprite.physScreen) ConfineSpriteToWindow(RootWindows[screen->index], true, false);
}

bool IsCursorConfinedToScreen() { return Sprite.confinedToScreen; }

void InjectPointerMotion(int x, int y) {
  uint32_t time = Replay.replaying ? Replay.replayTime.milliseconds : CurrentServerTime.milliseconds;
  WireEvent motion = MakeDeviceEvent(EventMotionNotify, 0, time, x, y);
  InputDevice *pointer = PointerDevice();
  pointer->processInput(&motion, pointer, 1);
}

// The sprite holds its own reference on the cursor it shows.
void ChangeSpriteCursor(CursorRecord *cursor) {
  CursorRecord *old = Sprite.spriteCursor;
  if (cursor == old) return;
  if (!SameHotSpot(cursor, old)) ApplyCursorConfinement(cursor, false, Sprite.confinedToScreen, nullptr);
  Sprite.physScreen->ShowCursor(Sprite.physScreen, cursor);
  if (cursor) ReferenceCursor(cursor);
  Sprite.spriteCursor = cursor;
  if (old) ReleaseCursor(old, 0);
}

void UpdateSpriteCursor() {
  if (Replay.replaying || !SpriteStarted()) return;
  PassiveGrab *grab = PointerDevice()->grab;
  if (grab && grab->cursor) {
    ChangeSpriteCursor(grab->cursor);
    return;
  }
  WindowRecord *w = Sprite.spriteWindow;
  if (grab && !IsWindowAncestor(grab->window, w)) w = grab->window;
  while (w && !(w->optional && w->optional->cursor)) w = w->parent;
  ChangeSpriteCursor(w ? w->optional->cursor : nullptr);
}

void RecheckSpriteCursor(WindowRecord *) { UpdateSpriteCursor(); }

static bool HoldsPoint(WindowRecord *w, int x, int y) {
  RegionBox found;
  return w->mapped && PointInOuterBox(w, x, y) &&
         (!WindowBoundingShape(w) || miRegionHasPoint(&w->borderRegion, x, y, &found));
}

// The topmost child that holds the point, found among the few children
// whose boxes reach it instead of by testing every child in turn.
static WindowRecord *TopChildHolding(WindowRecord *parent, int x, int y) {
  ChildBoxTable *table = ChildBoxesOf(parent);
  WindowRecord *top = nullptr;
  if (!table) return top;
  table->ForEachReaching(x, y, x + 1, y + 1, [&](WindowRecord *w) {
    if ((!top || ChildStacksAbove(w, top)) && HoldsPoint(w, x, y)) top = w;
  });
  return top;
}

// Children are clipped to their parent's inside: a point on a window's
// border lies in that window, whatever children reach under the border.
static bool InsideOf(const WindowRecord *w, int x, int y) {
  const DrawableHeader &d = w->drawable;
  return x >= d.x && x < long(d.x) + d.width && y >= d.y && y < long(d.y) + d.height;
}

WindowRecord *FindSpriteWindow(int x, int y) {
  SpriteTraceCount = 1;
  for (WindowRecord *w = TopChildHolding(SpriteTrace[0], x, y); w;
       w = InsideOf(w, x, y) ? TopChildHolding(w, x, y) : nullptr)
    AppendToTrace(w);
  return SpriteTrace[SpriteTraceCount - 1];
}

bool UpdateSpriteFromEvent(WireEvent *event) {
  if (!SpriteStarted()) return true;
  WindowRecord *old = Sprite.spriteWindow;
  if (event && !Replay.replaying) {
    if (Sprite.hotScreen != Sprite.physScreen) {
      Sprite.hotScreen = Sprite.physScreen;
      SpriteTrace[0] = RootWindows[Sprite.hotScreen->index];
    }
    int32_t x = EventRootX(event), y = EventRootY(event);
    Sprite.hotX = x;
    Sprite.hotY = y;
    ClampToBox(Sprite.physLimits, &Sprite.hotX, &Sprite.hotY);
    if (Sprite.hotShape) ConfinePointToRegion(Sprite.hotShape, &Sprite.hotX, &Sprite.hotY);
    Sprite.physX = Sprite.hotX;
    Sprite.physY = Sprite.hotY;
    if (Sprite.hotX != x || Sprite.hotY != y)
      Sprite.physScreen->SetPointerPosition(Sprite.physScreen, Sprite.hotX, Sprite.hotY, false);
    SetEventRootPosition(event, Sprite.hotX, Sprite.hotY);
  }
  Sprite.spriteWindow = FindSpriteWindow(Sprite.hotX, Sprite.hotY);
  if (Sprite.spriteWindow == old) return true;
  if (old) {
    if (!event) RefreshTimeIfIdle();
    SendCrossingEvents(old, Sprite.spriteWindow, NotifyNormal);
  }
  UpdateSpriteCursor();
  return false;
}

void RefreshSpriteWindow() { UpdateSpriteFromEvent(nullptr); }

WindowRecord *SpriteRootWindow() { return SpriteTrace[0]; }
WindowRecord *SpriteWindow() { return Sprite.spriteWindow; }
CursorRecord *SpriteCursor() { return Sprite.spriteCursor; }
void SpritePosition(int *x, int *y) {
  *x = Sprite.physX;
  *y = Sprite.physY;
}
