// Switching a screen to the next or previous mode of its mode ring, the
// viewport keeping its centre as far as the virtual screen allows, and the
// lock that holds switching off.
#include "config_records.h"
#include "device_startup.h"
#include "screen_driver.h"
#include "viewport.h"

int32_t ModeSwitchLocked = 0;

namespace {

// The axis of a viewport of the new size around the old centre, inside
// [0, virtual size).
void Recentre(int32_t &first, int32_t &last, int size, int virtualSize) {
  first = (first + last - size) / 2;
  last = first + size - 1;
  if (first < 0) {
    first = 0;
    last = size - 1;
  } else if (last >= virtualSize) {
    first = virtualSize - size;
    last = first + size - 1;
  }
}

}  // namespace

void SwitchToAdjacentMode(ScreenRecord *screen, int direction) {
  if (ModeSwitchLocked) return;
  ScreenDriver *d = DriverOfScreen(screen->index);
  ModeLine *current = d->modes;
  if (current->next != current) {
    d->modes = direction > 0 ? current->next : current->previous;
    if (d->SwitchMode(d->modes)) {
      Recentre(d->frameX0, d->frameX1, d->modes->hDisplay, d->virtualX);
      Recentre(d->frameY0, d->frameY1, d->modes->vDisplay, d->virtualY);
    } else {
      d->modes = current;
    }
  }
  d->AdjustFrame(d->frameX0, d->frameY0);
}

void SetModeSwitchLock(ScreenRecord *, int lock) { ModeSwitchLocked = lock; }
