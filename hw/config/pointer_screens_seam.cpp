// SEAM: the pointer-screen procedures for one screen (no crossing, no cursor hook, no current pointer screen); the pointer screens of hw/config replace this file.
// With the single screen the server brings up, the pointer never leaves it
// at an edge, and a warp only moves the pointer layer's hot spot.
#include "mi_pointer.h"
#include "pointer_screens.h"

namespace {

bool StayOnScreen(ScreenRecord **, int *, int *) { return false; }
void NoCursorHook(ScreenRecord *, bool) {}

}  // namespace

PointerDriverProcs PointerScreenProcs = {
    .PickScreenAtEdge = StayOnScreen,
    .ScreenEnteredOrLeft = NoCursorHook,
    .MovePointerTo = miPointerWarpTo,
    .QueueEvent = nullptr,
    .SetEventScreen = nullptr,
};
