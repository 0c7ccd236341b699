// The dispatcher's entry into input processing: drains the input event
// queue into the core devices, brings the cursor image up to where event
// processing left the pointer, and pans the viewport after it.
#include "device_info.h"
#include "device_startup.h"
#include "input_queue.h"
#include "mi_pointer.h"
#include "viewport.h"

void ProcessQueuedInput() {
  miEventQueueDrain();
  miPointerRefresh();
  if (!DeviceInfo.currentPointerScreen) return;
  int x, y;
  miPointerGetPosition(&x, &y);
  PanViewportToPointer(DeviceInfo.currentPointerScreen, x, y);
}
