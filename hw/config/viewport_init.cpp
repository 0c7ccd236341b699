// The first placement of a screen's viewport once its driver is probed: a
// configured origin is kept, otherwise the mode's window is centred on the
// virtual screen; either way it ends inside the virtual screen.
#include "viewport.h"

#include "config_records.h"
#include "screen_driver.h"

void InitViewport(ScreenDriver *d) {
  int w = d->modes->hDisplay, h = d->modes->vDisplay;
  if (d->frameX0 < 0) {
    d->frameX0 = (d->virtualX - w) / 2;
    d->frameY0 = (d->virtualY - h) / 2;
  }
  d->frameX1 = d->frameX0 + w - 1;
  d->frameY1 = d->frameY0 + h - 1;
  if (d->frameX1 >= d->virtualX) {
    d->frameX0 = d->virtualX - w;
    d->frameX1 = d->frameX0 + w - 1;
  }
  if (d->frameY1 >= d->virtualY) {
    d->frameY0 = d->virtualY - h;
    d->frameY1 = d->frameY0 + h - 1;
  }
}
