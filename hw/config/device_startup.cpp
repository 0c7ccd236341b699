// Device-dependent start-up and shut-down.
#include "device_startup.h"

// SEAM: display and input shut-down; the device start-up of hw/config replaces it.
void AbortDisplayAndInput() {}
