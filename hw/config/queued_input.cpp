// The dispatcher's entry into input processing: drains the input event
// queue into the core devices and brings the cursor image up to where event
// processing left the pointer.
#include "device_startup.h"
#include "input_queue.h"
#include "mi_pointer.h"

void ProcessQueuedInput() {
  miEventQueueDrain();
  miPointerRefresh();
  // SEAM: panning the viewport to the pointer (miPointerGetPosition, then PanViewportToPointer of the current pointer screen); the viewport code of hw/config adds it here.
}
