// Where the sprite may go: the limits of the window it is confined to (the
// root's, or an active grab's confine-to window), the screen's own clamp of
// them, the shaped confinement searched band by band, and the replay's
// clamping of frozen motion to the confine-to window.
#include <algorithm>

#include "grab.h"
#include "input_device.h"
#include "input_events.h"
#include "screen.h"
#include "sprite.h"
#include "window.h"

namespace {

// Clamps into the window's border extents, then into its shape.
void ClampIntoWindow(WindowRecord *window, int32_t *x, int32_t *y) {
  ClampToBox(window->borderRegion.extents, x, y);
  if (WindowBoundingShape(window)) ConfinePointToRegion(&window->borderRegion, x, y);
}

// The boxes [first, end) of the band that starts at box first.
int BandEnd(const RegionBox *boxes, int count, int first) {
  int end = first;
  while (end < count && boxes[end].y1 == boxes[first].y1) end++;
  return end;
}

// Along a row of a band: the first inside point from x rightward, else
// from x - 1 leftward.
int NearestInBand(const RegionBox *boxes, int first, int end, int x) {
  for (int i = first; i < end; i++)
    if (boxes[i].x2 > x) return std::max(x, int(boxes[i].x1));
  return std::min(x - 1, boxes[end - 1].x2 - 1);
}

}  // namespace

void ClampToBox(const RegionBox &box, int32_t *x, int32_t *y) {
  *x = *x < box.x1 ? box.x1 : *x >= box.x2 ? box.x2 - 1 : *x;
  *y = *y < box.y1 ? box.y1 : *y >= box.y2 ? box.y2 - 1 : *y;
}

// The rows are searched from the point's row down, then from the row above
// it up; a band of rows has the same boxes, so each band is looked at once.
void ConfinePointToRegion(BoxRegion *region, int *x, int *y) {
  RegionBox found;
  if (miRegionIsEmpty(region) || miRegionHasPoint(region, *x, *y, &found)) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  int count = miRegionBoxCount(region);
  int first = 0;
  while (first < count && boxes[first].y2 <= *y) first++;
  int row;
  if (first < count) {
    row = std::max(*y, int(boxes[first].y1));
  } else {
    first = count - 1;
    while (first > 0 && boxes[first - 1].y1 == boxes[count - 1].y1) first--;
    row = boxes[first].y2 - 1;
  }
  *x = NearestInBand(boxes, first, BandEnd(boxes, count, first), *x);
  *y = row;
}

void ApplyCursorConfinement(CursorRecord *cursor, bool generateEvents, bool confineToScreen, ScreenRecord *screen) {
  if (!cursor) return;
  if (!screen) screen = Sprite.physScreen;
  int32_t x = Sprite.physX, y = Sprite.physY;
  screen->ClampCursorLimits(screen, cursor, &Sprite.hotLimits, &Sprite.physLimits);
  Sprite.confinedToScreen = confineToScreen;
  screen->ConfineCursor(screen, &Sprite.physLimits);
  ClampToBox(Sprite.physLimits, &x, &y);
  if (Sprite.hotShape) ConfinePointToRegion(Sprite.hotShape, &x, &y);
  if (screen != Sprite.physScreen) {
    Sprite.physScreen = screen;
    Sprite.physX = x;
    Sprite.physY = y;
  } else if (x == Sprite.physX && y == Sprite.physY) {
    return;
  }
  screen->SetPointerPosition(screen, x, y, generateEvents);
  if (!generateEvents) InjectPointerMotion(x, y);
}

void ConfineSpriteToWindow(WindowRecord *window, bool generateEvents, bool confineToScreen) {
  if (Replay.replaying) {
    ClampSpriteToConfineWindow(nullptr, window);
    InjectPointerMotion(Sprite.hotX, Sprite.hotY);
    return;
  }
  Sprite.hotLimits = window->borderRegion.extents;
  Sprite.hotShape = WindowBoundingShape(window) ? &window->borderRegion : nullptr;
  ApplyCursorConfinement(Sprite.spriteCursor, generateEvents, confineToScreen, window->drawable.screen);
}

void ClampSpriteToConfineWindow(FrozenEvent *queued, WindowRecord *window) {
  if (queued) {
    Sprite.hotScreen = queued->screen;
    Sprite.hotX = EventRootX(queued->events);
    Sprite.hotY = EventRootY(queued->events);
    PassiveGrab *grab = PointerDevice()->grab;
    window = grab ? grab->confineTo : nullptr;
  }
  if (window) {
    if (Sprite.hotScreen != window->drawable.screen) {
      Sprite.hotScreen = window->drawable.screen;
      Sprite.hotX = Sprite.hotY = 0;
    }
    ClampIntoWindow(window, &Sprite.hotX, &Sprite.hotY);
    if (queued) {
      queued->screen = Sprite.hotScreen;
      SetEventRootPosition(queued->events, Sprite.hotX, Sprite.hotY);
    }
  }
  SpriteTrace[0] = RootWindows[Sprite.hotScreen->index];
}
