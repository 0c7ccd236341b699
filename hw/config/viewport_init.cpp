// The first placement of a screen's viewport once its driver is probed: a
// configured origin is kept, otherwise the mode's window is centred on the
// virtual screen; either way it ends inside the virtual screen.
#include "viewport.h"

#include "config_records.h"
#include "screen_driver.h"

// Keeps a configured origin on one axis within 0 .. extent - size (a
// ViewPort of 0x7fffffff or 0x80000000 included), then sets the last pixel.
static void KeepAxisInside(int32_t &origin, int32_t &last, int size, int32_t extent) {
  if (origin > extent - size) origin = extent - size;
  if (origin < 0) origin = 0;
  last = origin + size - 1;
}

void InitViewport(ScreenDriver *d) {
  int w = d->modes->hDisplay, h = d->modes->vDisplay;
  if (d->frameX0 < 0) {
    d->frameX0 = (d->virtualX - w) / 2;
    d->frameY0 = (d->virtualY - h) / 2;
  }
  KeepAxisInside(d->frameX0, d->frameX1, w, d->virtualX);
  KeepAxisInside(d->frameY0, d->frameY1, h, d->virtualY);
}
