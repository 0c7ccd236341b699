// A region's boxes as the rectangle list that the fill operations take,
// moved by an offset (in 32 bits, kept inside the coordinate range).
#include "allocator.h"
#include "region.h"

WireRectangle *miRegionRectangles(const BoxRegion *region, int dx, int dy, int *count) {
  *count = miRegionHasArea(region) ? miRegionBoxCount(region) : 0;
  auto *rects = static_cast<WireRectangle *>(ServerAlloc(long(*count ? *count : 1) * long(sizeof(WireRectangle))));
  if (!rects) return nullptr;
  const RegionBox *boxes = miRegionBoxArray(region);
  for (int i = 0; i < *count; i++) {
    RegionBox b = ClampedBox(long(boxes[i].x1) + dx, long(boxes[i].y1) + dy, long(boxes[i].x2) + dx,
                             long(boxes[i].y2) + dy);
    rects[i] = {b.x1, b.y1, uint16_t(b.x2 - b.x1), uint16_t(b.y2 - b.y1)};
  }
  return rects;
}

