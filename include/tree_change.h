// One change of the window tree as the screen's window procedures see it:
// the caller marks the overlapped windows, then the save-under pass, the
// revalidation and exposure of what was marked, the end of the save-unders
// and the after-hook run in that order.  Written once for every change.
#pragma once

#include "screen.h"
#include "window.h"

struct TreeChange {
  ScreenRecord *screen;
  WindowRecord *layer;  // the top window of the changed layer
  bool marked = false;  // whether the marking found windows to revalidate
  bool saveUnders = false;  // whether the save-under pass changed something
  WindowRecord *saveUndersFrom = nullptr;

  // The save-under pass over the layer's siblings from `from`.
  void CheckSaveUnders(WindowRecord *from) {
    saveUndersFrom = from;
    saveUnders = CoreSaveUnders(screen) && screen->SaveUnderChange(layer, from);
  }
  void Revalidate(WindowRecord *first, TreeChangeKind kind) const {
    if (marked) screen->WindowTreeRevalidate(layer->parent, first, kind);
  }
  void Expose() const {
    if (marked) screen->ExposeAfterValidate(layer->parent);
  }
  void Finish(WindowRecord *first, TreeChangeKind kind) const {
    if (saveUnders) screen->SaveUnderAfter(layer, saveUndersFrom);
    if (marked && screen->AfterTreeRevalidate) screen->AfterTreeRevalidate(layer->parent, first, kind);
  }
  // Every step, when nothing has to happen between them.
  void Run(WindowRecord *saveUndersFrom, WindowRecord *first, TreeChangeKind kind) {
    CheckSaveUnders(saveUndersFrom);
    Revalidate(first, kind);
    Expose();
    Finish(first, kind);
  }
};
