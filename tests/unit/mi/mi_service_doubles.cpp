// Stand-ins for core services that the mi code calls, for as long as the
// core's own are not linked into this test program; each is weak, so the
// core's definition wins once it exists.
#include "drawable.h"
#include "region.h"
#include "screen.h"
#include "window.h"

__attribute__((weak)) ScreenTableRecord ScreenTable;
__attribute__((weak)) PadInfoEntry PadInfo[PadInfoDepths];

__attribute__((weak)) uint32_t NextSerialNumber() {
  static uint32_t serial = 0;
  if (++serial > SerialNumberLimit) serial = 1;
  return serial;
}

__attribute__((weak)) BoxRegion *InteriorVisibleRegion(WindowRecord *window) {
  BoxRegion *region = miRegionNew(nullptr, 1);
  miRegionIntersect(region, &window->borderClip, &window->insideRegion);
  return region;
}
