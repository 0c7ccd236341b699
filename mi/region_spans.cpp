// Clipping span lists (a start point and a width per span) to a region, with
// the sort by y that unsorted span lists need first.
#include <algorithm>

#include "mi_span_sort.h"
#include "region.h"

namespace {

// Writes the part of [x, x + width) inside [x1, x2) on row y.
void EmitPiece(int64_t x, int64_t right, int y, int x1, int x2, ScreenPoint *&pointOut, int32_t *&widthOut,
               int *written) {
  int64_t left = std::max<int64_t>(x, x1);
  int64_t end = std::min<int64_t>(right, x2);
  if (left >= end) return;
  *pointOut++ = {static_cast<int16_t>(left), static_cast<int16_t>(y)};
  *widthOut++ = static_cast<int32_t>(end - left);
  ++*written;
}

}  // namespace

int miRegionClipSpans(const BoxRegion *region, ScreenPoint *points, int32_t *widths, int count,
                      ScreenPoint *pointsOut, int32_t *widthsOut, bool sorted) {
  int written = 0;
  if (count <= 0 || !miRegionHasArea(region)) return 0;
  if (!region->boxes) {
    const RegionBox &e = region->extents;
    for (int i = 0; i < count; ++i) {
      if (points[i].y < e.y1 || points[i].y >= e.y2) continue;
      EmitPiece(points[i].x, points[i].x + int64_t{widths[i]}, points[i].y, e.x1, e.x2, pointsOut, widthsOut,
                &written);
    }
    return written;
  }
  if (!sorted && count > 1) miSortSpansOn<&ScreenPoint::y>(points, widths, count);
  const RegionBox *band = RegionListBoxes(region->boxes);
  const RegionBox *end = band + region->boxes->count;
  int i = 0;
  while (band != end && i < count) {
    const RegionBox *bandEnd = band + 1;
    while (bandEnd != end && bandEnd->y1 == band->y1) ++bandEnd;
    while (i < count && points[i].y < band->y1) ++i;
    for (; i < count && points[i].y < band->y2; ++i) {
      int64_t right = points[i].x + int64_t{widths[i]};
      for (const RegionBox *b = band; b != bandEnd; ++b) {
        EmitPiece(points[i].x, right, points[i].y, b->x1, b->x2, pointsOut, widthsOut, &written);
      }
    }
    band = bandEnd;
  }
  return written;
}
