// Regions from loose boxes: appending box lists without ordering them,
// turning an unsorted (possibly overlapping) box list into a banded region
// (taken as it is once sorted when it follows the banded order, else swept
// by region_sweep.cpp), and building a region from protocol rectangles.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "mi/region_internal.h"
#include "region.h"

namespace {

bool Before(const RegionBox &a, const RegionBox &b) { return a.y1 < b.y1 || (a.y1 == b.y1 && a.x1 < b.x1); }

// `first` may follow `last` in banded order: in a lower band, or in the same
// band to its right.
bool Follows(const RegionBox &first, const RegionBox &last) {
  return first.y1 > last.y2 || (first.y1 == last.y1 && first.y2 == last.y2 && first.x1 > last.x2);
}

long ListBytes(long places) { return static_cast<long>(sizeof(RegionBoxList) + places * sizeof(RegionBox)); }

void ShrinkIfSparse(BoxRegion *region) {
  RegionBoxList *list = region->boxes;
  if (list->count < list->capacity / 2 && list->capacity > 50) {
    auto *smaller = static_cast<RegionBoxList *>(ServerRealloc(list, ListBytes(list->count)));
    if (smaller) {
      smaller->capacity = smaller->count;
      region->boxes = smaller;
    }
  }
}

void ToSingleBox(BoxRegion *region) {
  region->extents = RegionListBoxes(region->boxes)[0];
  miRegionReleaseList(region);
  region->boxes = nullptr;
}

// The sorted boxes taken as a banded region while they follow in banded
// order.
struct RegionWorkItem {
  BoxRegion region;
  int previousBand;
  int currentBand;
};

RegionBox &LastBox(RegionWorkItem &item) {
  return RegionListBoxes(item.region.boxes)[item.region.boxes->count - 1];
}

void PushBox(RegionWorkItem &item, const RegionBox &box) {
  if (item.region.boxes->count >= item.region.boxes->capacity) miRegionReserve(&item.region, 1);
  RegionListBoxes(item.region.boxes)[item.region.boxes->count++] = box;
}

// Offers a box to an item; false when the item cannot take it.
bool OfferBox(RegionWorkItem &item, const RegionBox &box, bool *overlap) {
  RegionBox &last = LastBox(item);
  if (box.y1 == last.y1 && box.y2 == last.y2) {
    if (box.x1 <= last.x2) {
      if (box.x1 < last.x2) *overlap = true;
      last.x2 = std::max(last.x2, box.x2);
    } else {
      PushBox(item, box);
    }
    return true;
  }
  if (box.y1 >= last.y2) {
    item.region.extents.x2 = std::max(item.region.extents.x2, last.x2);
    item.region.extents.x1 = std::min(item.region.extents.x1, box.x1);
    item.previousBand = miRegionCoalesce(&item.region, item.previousBand, item.currentBand);
    item.currentBand = item.region.boxes->count;
    PushBox(item, box);
    return true;
  }
  return false;
}

void FinishItem(RegionWorkItem &item) {
  RegionBox &last = LastBox(item);
  item.region.extents.y2 = last.y2;
  item.region.extents.x2 = std::max(item.region.extents.x2, last.x2);
  miRegionCoalesce(&item.region, item.previousBand, item.currentBand);
  if (item.region.boxes->count == 1) ToSingleBox(&item.region);
}

// Takes the sorted boxes, in place, as one banded region for as long as
// each next box extends its last band or starts one below it; returns how
// many were taken.  The run never writes past the box being read.
int TakeBandedRun(BoxRegion *region, RegionWorkItem *run, bool *overlap) {
  const RegionBox *box = RegionListBoxes(region->boxes);
  const int count = region->boxes->count;
  *run = {{box[0], region->boxes}, 0, 0};
  region->boxes->count = 1;
  int taken = 1;
  while (taken < count && OfferBox(*run, RegionBox(box[taken]), overlap)) ++taken;
  return taken;
}

bool SameColumns(const RegionBox *a, const RegionBox *b, int n) {
  for (int k = 0; k < n; ++k) {
    if (a[k].x1 != b[k].x1 || a[k].x2 != b[k].x2) return false;
  }
  return true;
}

// True when a box list already meets every rule of the banded order.
bool IsBanded(const RegionBox *box, int count) {
  int prevStart = -1, prevEnd = -1;
  for (int start = 0; start < count;) {
    int end = start + 1;
    while (end < count && box[end].y1 == box[start].y1) ++end;
    for (int k = start; k < end; ++k) {
      if (box[k].x1 >= box[k].x2 || box[k].y2 != box[start].y2) return false;
      if (k > start && box[k].x1 <= box[k - 1].x2) return false;
    }
    if (prevStart >= 0) {
      if (box[start].y1 < box[prevStart].y2) return false;
      if (box[start].y1 == box[prevStart].y2 && end - start == prevEnd - prevStart &&
          SameColumns(box + start, box + prevStart, end - start)) {
        return false;
      }
    }
    prevStart = start;
    prevEnd = end;
    start = end;
  }
  return true;
}

}  // namespace

bool miRegionAppendUnsorted(BoxRegion *dst, const BoxRegion *src) {
  if (!src->boxes && dst->boxes == &miRegionEmptyList) {
    dst->extents = src->extents;
    dst->boxes = nullptr;
    return true;
  }
  int srcCount = miRegionBoxCount(src);
  if (srcCount == 0) return true;
  int dstCount = miRegionBoxCount(dst);
  int wanted = dstCount == 0 ? std::max(srcCount, 200) : srcCount;
  if (!dst->boxes || dst->boxes->capacity - dst->boxes->count < srcCount) miRegionReserve(dst, wanted);

  bool prepend = false;
  if (dstCount == 0) {
    dst->extents = src->extents;
  } else if (dst->extents.x1 < dst->extents.x2) {
    const RegionBox *srcBox = miRegionBoxArray(src);
    const RegionBox *dstBox = RegionListBoxes(dst->boxes);
    if (Follows(srcBox[0], dstBox[dstCount - 1])) {
      dst->extents.x1 = std::min(dst->extents.x1, src->extents.x1);
      dst->extents.x2 = std::max(dst->extents.x2, src->extents.x2);
      dst->extents.y2 = src->extents.y2;
    } else if (Follows(dstBox[0], srcBox[srcCount - 1])) {
      prepend = true;
      dst->extents.x1 = std::min(dst->extents.x1, src->extents.x1);
      dst->extents.x2 = std::max(dst->extents.x2, src->extents.x2);
      dst->extents.y1 = src->extents.y1;
    } else {
      dst->extents.x2 = dst->extents.x1;
    }
  }
  RegionBox *out = RegionListBoxes(dst->boxes);
  const RegionBox *in = miRegionBoxArray(src);
  if (prepend) {
    std::memmove(out + srcCount, out, dstCount * sizeof(RegionBox));
    std::memcpy(out, in, srcCount * sizeof(RegionBox));
  } else {
    std::memmove(out + dstCount, in, srcCount * sizeof(RegionBox));
  }
  dst->boxes->count = dstCount + srcCount;
  return true;
}

bool miRegionNormalize(BoxRegion *region, bool *overlap) {
  *overlap = false;
  if (!region->boxes || region->boxes->count == 0) return true;
  if (region->extents.x1 < region->extents.x2) {
    if (region->boxes->count == 1) {
      ToSingleBox(region);
    } else {
      ShrinkIfSparse(region);
    }
    return true;
  }
  RegionBox *box = RegionListBoxes(region->boxes);
  const int count = region->boxes->count;
  std::sort(box, box + count, Before);
  RegionWorkItem run;
  const int taken = TakeBandedRun(region, &run, overlap);
  if (taken == count) {
    FinishItem(run);
    *region = run.region;
    return true;
  }
  // The run so far covers the pixels of the boxes it took: the sweep takes
  // it with the rest.
  const int kept = region->boxes->count;
  std::memmove(box + kept, box + taken, (count - taken) * sizeof(RegionBox));
  region->boxes->count = kept + count - taken;
  miRegionSweepBoxes(region, overlap);
  if (region->boxes->count == 1)
    ToSingleBox(region);
  else
    ShrinkIfSparse(region);
  return true;
}

BoxRegion *miRegionFromRectangles(int count, WireRectangle *rectangles, int ordering) {
  BoxRegion *region = miRegionNew(nullptr, 0);
  if (count <= 0) return region;
  auto toBox = [](const WireRectangle &r) {
    int x1 = std::max<int>(r.x, RegionCoordinateMin), y1 = std::max<int>(r.y, RegionCoordinateMin);
    int x2 = std::min(r.x + int{r.width}, RegionCoordinateMax);
    int y2 = std::min(r.y + int{r.height}, RegionCoordinateMax);
    return RegionBox{static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                     static_cast<int16_t>(y2)};
  };
  auto skipped = [](const RegionBox &b) { return b.x1 >= b.x2 || b.y1 >= b.y2; };
  if (count == 1) {
    RegionBox box = toBox(rectangles[0]);
    if (!skipped(box)) miRegionResetToBox(region, &box);
    return region;
  }
  auto *list = static_cast<RegionBoxList *>(ServerAllocOrDie(ListBytes(count)));
  list->capacity = count;
  int kept = 0;
  RegionBox *box = RegionListBoxes(list);
  for (int i = 0; i < count; ++i) {
    RegionBox b = toBox(rectangles[i]);
    if (!skipped(b)) box[kept++] = b;
  }
  list->count = kept;
  if (kept == 0) {
    ServerFree(list);
    return region;
  }
  region->boxes = list;
  // A list the client called banded is used as it is only when it truly is:
  // touching boxes or repeated bands would break the tests that rely on the
  // banded order.
  if (ordering == RectanglesYXBanded && IsBanded(box, kept)) {
    miRegionRecomputeBounds(region);
    if (kept == 1) ToSingleBox(region);
    return region;
  }
  region->extents = {0, 0, 0, 0};
  bool overlap;
  miRegionNormalize(region, &overlap);
  return region;
}
