// The viewport following the pointer: when queued input has taken the
// pointer outside the part of the virtual screen the monitor shows, the
// viewport moves just far enough to bring it back in.
#include "config_records.h"
#include "device_startup.h"
#include "screen.h"
#include "screen_driver.h"
#include "viewport.h"

namespace {

// Moves [first, last] (of the given size) to take in p; true when it moved.
bool Follow(int32_t &first, int32_t &last, int size, int p) {
  if (first > p) {
    first = p;
    last = p + size - 1;
    return true;
  }
  if (last < p) {
    last = p;
    first = p - size + 1;
    return true;
  }
  return false;
}

}  // namespace

void PanViewportToPointer(ScreenRecord *screen, int x, int y) {
  ScreenDriver *d = DriverOfScreen(screen->index);
  bool moved = Follow(d->frameX0, d->frameX1, d->modes->hDisplay, x);
  moved |= Follow(d->frameY0, d->frameY1, d->modes->vDisplay, y);
  if (moved) d->AdjustFrame(d->frameX0, d->frameY0);
}
