// The pointer-screen procedures the screen bring-up hands to the pointer
// layer: the pointer leaves one screen at its left or right edge for the
// neighbouring one (wrapping round), a screen's driver is told when the
// cursor enters or leaves it, and a warp records the pointer's screen.
#include "pointer_screens.h"

#include "device_info.h"
#include "device_startup.h"
#include "mi_pointer.h"
#include "screen.h"
#include "screen_driver.h"

namespace {

bool WrapPointerToNextScreen(ScreenRecord **screen, int *x, int *) {
  int count = ScreenTable.screenCount;
  ScreenRecord *from = *screen;
  if (count < 2 || (*x >= 0 && *x < from->width)) return false;
  if (*x < 0) {
    *screen = ScreenTable.screens[(from->index + count - 1) % count];
    *x += (*screen)->width;
  } else {
    *x -= from->width;
    *screen = ScreenTable.screens[(from->index + 1) % count];
  }
  return true;
}

void SwitchPointerScreen(ScreenRecord *screen, bool entering) {
  DriverOfScreen(screen->index)->EnterLeaveCursor(entering);
}

void MovePointerToScreen(ScreenRecord *screen, int x, int y) {
  miPointerWarpTo(screen, x, y);
  DeviceInfo.currentPointerScreen = screen;
}

}  // namespace

PointerDriverProcs PointerScreenProcs = {
    .PickScreenAtEdge = WrapPointerToNextScreen,
    .ScreenEnteredOrLeft = SwitchPointerScreen,
    .MovePointerTo = MovePointerToScreen,
    .QueueEvent = nullptr,
    .SetEventScreen = nullptr,
};
