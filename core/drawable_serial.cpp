// The serial numbers of drawables: one counter for windows and pixmaps.
#include "drawable.h"

static uint32_t LastSerialNumber = 0;

uint32_t NextSerialNumber() {
  if (++LastSerialNumber > SerialNumberLimit) LastSerialNumber = 1;
  return LastSerialNumber;
}
