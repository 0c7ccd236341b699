// The region representation: creation and release, growth, copy, bounds,
// translation and the point and box tests.  The set operations live in
// region_bands.cpp, normalisation in region_normalize.cpp.
#include "region.h"

#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "mi/region_internal.h"

RegionBoxList miRegionEmptyList = {0, 0};
const RegionBox miRegionEmptyBox = {0, 0, 0, 0};

static long ListBytes(long places) { return static_cast<long>(sizeof(RegionBoxList)) + places * static_cast<long>(sizeof(RegionBox)); }

void miRegionReleaseList(BoxRegion *region) {
  if (region->boxes && region->boxes->capacity != 0) ServerFree(region->boxes);
}

void miRegionMakeEmpty(BoxRegion *region) {
  miRegionReleaseList(region);
  region->extents.x2 = region->extents.x1;
  region->extents.y2 = region->extents.y1;
  region->boxes = &miRegionEmptyList;
}

static bool IsEmptyBox(const RegionBox &b) { return b.x1 >= b.x2 || b.y1 >= b.y2; }

void miRegionInitInPlace(BoxRegion *region, const RegionBox *box, int size) {
  if (box && IsEmptyBox(*box)) {
    // The single-box state stands for a box with pixels; an empty box makes
    // an empty region at its corner.
    region->extents = {box->x1, box->y1, box->x1, box->y1};
    region->boxes = &miRegionEmptyList;
    return;
  }
  if (box) {
    region->extents = *box;
    region->boxes = nullptr;
    return;
  }
  region->extents = miRegionEmptyBox;
  region->boxes = &miRegionEmptyList;
  if (size > 1) {
    // Without the fatal flag: a region that cannot get its first list is
    // simply empty and grows later.
    auto *list = static_cast<RegionBoxList *>(ServerAlloc(ListBytes(size)));
    if (list) {
      list->capacity = size;
      list->count = 0;
      region->boxes = list;
    }
  }
}

BoxRegion *miRegionNew(const RegionBox *box, int size) {
  auto *region = static_cast<BoxRegion *>(ServerAllocOrDie(sizeof(BoxRegion)));
  miRegionInitInPlace(region, box, size);
  return region;
}

void miRegionFree(BoxRegion *region) {
  miRegionReleaseList(region);
  ServerFree(region);
}

void miRegionRelease(BoxRegion *region) { miRegionReleaseList(region); }

void miRegionResetToBox(BoxRegion *region, const RegionBox *box) {
  region->extents = *box;
  if (IsEmptyBox(*box)) {
    miRegionMakeEmpty(region);
    return;
  }
  miRegionReleaseList(region);
  region->boxes = nullptr;
}

void miRegionClear(BoxRegion *region) { miRegionMakeEmpty(region); }

bool miRegionHasArea(const BoxRegion *region) { return !region->boxes || region->boxes->count != 0; }

RegionBox *miRegionBounds(BoxRegion *region) { return &region->extents; }

// Growth doubles small lists and adds 250 places to big ones; a request for
// several places adds exactly that many.
bool miRegionReserve(BoxRegion *region, int n) {
  if (n < 1) n = 1;
  if (!region->boxes) {
    auto *list = static_cast<RegionBoxList *>(ServerAllocOrDie(ListBytes(n + 1)));
    list->capacity = n + 1;
    list->count = 1;
    RegionListBoxes(list)[0] = region->extents;
    region->boxes = list;
    return true;
  }
  if (region->boxes->capacity == 0) {
    auto *list = static_cast<RegionBoxList *>(ServerAllocOrDie(ListBytes(n)));
    list->capacity = n;
    list->count = 0;
    region->boxes = list;
    return true;
  }
  int count = region->boxes->count;
  int increment = n;
  if (n == 1) increment = count > 500 ? 250 : count;
  increment = std::max(increment, n);
  long capacity = static_cast<long>(count) + increment;
  if (capacity <= region->boxes->capacity) return true;  // room already
  region->boxes = static_cast<RegionBoxList *>(ServerReallocOrDie(region->boxes, ListBytes(capacity)));
  region->boxes->capacity = static_cast<int32_t>(capacity);
  return true;
}

bool miRegionAssign(BoxRegion *dst, const BoxRegion *src) {
  if (dst == src) return true;
  dst->extents = src->extents;
  if (!src->boxes || src->boxes->capacity == 0) {
    miRegionReleaseList(dst);
    dst->boxes = src->boxes;
    return true;
  }
  int count = src->boxes->count;
  if (!dst->boxes || dst->boxes->capacity < count) {
    miRegionReleaseList(dst);
    dst->boxes = static_cast<RegionBoxList *>(ServerAllocOrDie(ListBytes(count)));
    dst->boxes->capacity = count;
  }
  dst->boxes->count = count;
  std::memmove(RegionListBoxes(dst->boxes), RegionListBoxes(src->boxes), count * sizeof(RegionBox));
  return true;
}

void miRegionRecomputeBounds(BoxRegion *region) {
  if (!region->boxes) return;
  if (region->boxes->capacity == 0 || region->boxes->count == 0) {
    region->extents.x2 = region->extents.x1;
    region->extents.y2 = region->extents.y1;
    return;
  }
  const RegionBox *box = RegionListBoxes(region->boxes);
  int count = region->boxes->count;
  RegionBox bounds = {box[0].x1, box[0].y1, box[0].x2, box[count - 1].y2};
  for (int i = 1; i < count; ++i) {
    bounds.x1 = std::min(bounds.x1, box[i].x1);
    bounds.x2 = std::max(bounds.x2, box[i].x2);
  }
  region->extents = bounds;
}

// ---- translation ----------------------------------------------------------

namespace {

// A box under translation, in wide arithmetic so that no corner wraps.
struct WideBox {
  int64_t x1, y1, x2, y2;
};

WideBox Translate(const RegionBox &box, int32_t dx, int32_t dy) {
  return {box.x1 + int64_t{dx}, box.y1 + int64_t{dy}, box.x2 + int64_t{dx}, box.y2 + int64_t{dy}};
}

bool InsideRange(const WideBox &b) {
  return b.x1 >= RegionCoordinateMin && b.y1 >= RegionCoordinateMin && b.x2 <= RegionCoordinateMax &&
         b.y2 <= RegionCoordinateMax;
}

int16_t Clamp(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, RegionCoordinateMin, RegionCoordinateMax));
}

RegionBox ClampBox(const WideBox &b) { return {Clamp(b.x1), Clamp(b.y1), Clamp(b.x2), Clamp(b.y2)}; }

// Merges touching bands that hold the same boxes.  Clipping at the range
// limits leaves them behind when it cuts away the boxes that told two bands
// apart, or cuts the boxes of both to the same edge.
void CoalesceAllBands(BoxRegion *region) {
  RegionBox *box = RegionListBoxes(region->boxes);
  int count = region->boxes->count;
  int previous = 0;
  region->boxes->count = 0;
  for (int start = 0; start < count;) {
    int end = start + 1;
    while (end < count && box[end].y1 == box[start].y1) ++end;
    // The output never overtakes the input: bands only move down the list.
    int current = region->boxes->count;
    std::memmove(box + current, box + start, (end - start) * sizeof(RegionBox));
    region->boxes->count = current + (end - start);
    previous = miRegionCoalesce(region, previous, current);
    start = end;
  }
}

}  // namespace

void miRegionShift(BoxRegion *region, int32_t dx, int32_t dy) {
  WideBox extents = Translate(region->extents, dx, dy);
  int count = region->boxes ? region->boxes->count : 0;
  RegionBox *box = region->boxes ? RegionListBoxes(region->boxes) : nullptr;
  // An unsorted list carries no bounds to judge by (x2 <= x1 marks it).
  bool unsorted = count > 0 && region->extents.x1 >= region->extents.x2;
  if (!unsorted && InsideRange(extents)) {
    region->extents = ClampBox(extents);
    for (int i = 0; i < count; ++i) box[i] = ClampBox(Translate(box[i], dx, dy));
    return;
  }
  RegionBox clamped = ClampBox(extents);
  if (!unsorted && (IsEmptyBox(clamped) || !miRegionHasArea(region))) {
    // Everything left the range (or there was nothing): empty at the clamped
    // corner, so that the region never reappears somewhere else.
    region->extents = clamped;
    miRegionMakeEmpty(region);
    return;
  }
  region->extents = clamped;
  if (!region->boxes) return;
  // Boxes that straddle the limit are cut to it; boxes beyond it go.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    RegionBox moved = ClampBox(Translate(box[i], dx, dy));
    if (!IsEmptyBox(moved)) box[kept++] = moved;
  }
  region->boxes->count = kept;
  if (kept == 0) {
    miRegionMakeEmpty(region);
    return;
  }
  if (unsorted) return;
  CoalesceAllBands(region);
  if (region->boxes->count == 1) {
    region->extents = box[0];
    miRegionReleaseList(region);
    region->boxes = nullptr;
  } else {
    miRegionRecomputeBounds(region);
  }
}

// ---- point and box tests --------------------------------------------------

int miRegionTestBox(const BoxRegion *region, const RegionBox *box) {
  if (!miRegionHasArea(region) || !BoxesOverlap(region->extents, *box)) return RegionTestOut;
  if (!region->boxes) return BoxContains(region->extents, *box) ? RegionTestIn : RegionTestPart;
  // Walk the bands with a point that sweeps the box from its top-left
  // corner; boxes in a band are maximal, so a gap in a band means partly out.
  bool partIn = false, partOut = false;
  int x = box->x1, y = box->y1;
  const RegionBox *b = RegionListBoxes(region->boxes);
  const RegionBox *end = b + region->boxes->count;
  for (; b != end; ++b) {
    if (b->y2 <= y) continue;
    if (b->y1 > y) {
      partOut = true;
      if (partIn || b->y1 >= box->y2) break;
      y = b->y1;
    }
    if (b->x2 <= x) continue;
    if (b->x1 > x) {
      partOut = true;
      if (partIn) break;
    }
    if (b->x1 < box->x2) {
      partIn = true;
      if (partOut) break;
    }
    if (b->x2 < box->x2) {
      partOut = true;
      break;
    }
    y = b->y2;
    if (y >= box->y2) break;
    x = box->x1;
  }
  if (!partIn) return RegionTestOut;
  return y < box->y2 ? RegionTestPart : RegionTestIn;
}

bool miRegionHasPoint(const BoxRegion *region, int x, int y, RegionBox *found) {
  const RegionBox &e = region->extents;
  if (!miRegionHasArea(region) || x < e.x1 || x >= e.x2 || y < e.y1 || y >= e.y2) return false;
  if (!region->boxes) {
    *found = e;
    return true;
  }
  const RegionBox *b = RegionListBoxes(region->boxes);
  const RegionBox *end = b + region->boxes->count;
  for (; b != end; ++b) {
    if (b->y2 <= y) continue;
    if (y < b->y1 || x < b->x1) return false;
    if (x < b->x2) {
      *found = *b;
      return true;
    }
  }
  return false;
}

int miRegionWidestBand(const BoxRegion *region) {
  if (!region->boxes) return 1;
  const RegionBox *b = RegionListBoxes(region->boxes);
  int count = region->boxes->count;
  int widest = 0;
  for (int i = 0; i < count;) {
    int j = i + 1;
    while (j < count && b[j].y1 == b[i].y1) ++j;
    widest = std::max(widest, j - i);
    i = j;
  }
  return widest;
}
