// Moving pixels within the banked screen and between it and backing
// pixmaps: backing-store save and restore and the window move's copy, all
// through the copy blit core with GXcopy and every plane.
#include "allocator.h"
#include "privates.h"
#include "screen.h"
#include "vga256.h"
#include "vga256_target.h"
#include "window.h"

namespace {

// One source point per box of the region: the box's top-left corner moved
// by (dx, dy); null when there is no memory.
WirePoint *PointsFor(BoxRegion *region, int dx, int dy) {
  const int n = miRegionBoxCount(region);
  auto *points = static_cast<WirePoint *>(ServerAlloc(long(n) * long(sizeof(WirePoint))));
  if (!points) return nullptr;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < n; ++i) points[i] = {int16_t(boxes[i].x1 + dx), int16_t(boxes[i].y1 + dy)};
  return points;
}

void CopyRegion(DrawableHeader *source, DrawableHeader *destination, BoxRegion *region, int dx, int dy) {
  if (miRegionIsEmpty(region)) return;
  WirePoint *points = PointsFor(region, dx, dy);
  if (!points) return;
  Vga256LowLevelProcs.blitCopy(source, destination, GXcopy, region, points, 0xFFFFFFFFu, 0);
  ServerFree(points);
}

}  // namespace

void vga256BackingSave(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *) {
  PixmapRecord *screen = vga256ScreenPixmap(backing->drawable.screen);
  CopyRegion(&screen->drawable, &backing->drawable, region, x, y);
}

void vga256BackingRestore(PixmapRecord *backing, BoxRegion *region, int x, int y, WindowRecord *) {
  PixmapRecord *screen = vga256ScreenPixmap(backing->drawable.screen);
  CopyRegion(&backing->drawable, &screen->drawable, region, -x, -y);
}

void vga256CopyWindowBits(WindowRecord *window, WirePoint oldOrigin, BoxRegion *oldRegion) {
  const int dx = oldOrigin.x - window->drawable.x, dy = oldOrigin.y - window->drawable.y;
  miRegionShift(oldRegion, -dx, -dy);
  BoxRegion destination;
  miRegionInitInPlace(&destination, nullptr, 1);
  miRegionIntersect(&destination, &window->borderClip, oldRegion);
  WindowRecord *root = RootWindows[window->drawable.screen->index];
  CopyRegion(&root->drawable, &root->drawable, &destination, dx, dy);
  miRegionRelease(&destination);
}
