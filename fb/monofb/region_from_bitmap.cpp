// The region of the pixels that are 1 in a depth-1 pixmap (client clip masks
// and window shapes), built row by row with equal rows merged into bands.
#include "bit_rows.h"
#include "monofb.h"

namespace {

class BandBuilder {
 public:
  explicit BandBuilder(BoxRegion *region) : region_(region) {}

  void AddRun(int x1, int x2, int y) {
    if (region_->boxes->count >= region_->boxes->capacity) miRegionReserve(region_, 1);
    RegionListBoxes(region_->boxes)[region_->boxes->count++] = {static_cast<int16_t>(x1), static_cast<int16_t>(y),
                                                                static_cast<int16_t>(x2),
                                                                static_cast<int16_t>(y + 1)};
    if (x1 < region_->extents.x1) region_->extents.x1 = static_cast<int16_t>(x1);
    if (x2 > region_->extents.x2) region_->extents.x2 = static_cast<int16_t>(x2);
  }

  // Merges the row that started at box `rowStart` into the band kept last
  // when both hold the same boxes; an empty row keeps nothing but breaks
  // the band.
  void EndRow(int rowStart) {
    int rowBoxes = region_->boxes->count - rowStart;
    RegionBox *boxes = RegionListBoxes(region_->boxes);
    if (previousBand_ >= 0 && rowStart - previousBand_ == rowBoxes && SameColumns(boxes, rowStart, rowBoxes)) {
      for (int i = previousBand_; i < rowStart; ++i) ++boxes[i].y2;
      region_->boxes->count = rowStart;
      return;
    }
    previousBand_ = rowStart;
  }

 private:
  bool SameColumns(const RegionBox *boxes, int rowStart, int n) const {
    for (int i = 0; i < n; ++i) {
      const RegionBox &a = boxes[previousBand_ + i], &b = boxes[rowStart + i];
      if (a.x1 != b.x1 || a.x2 != b.x2) return false;
    }
    return true;
  }

  BoxRegion *region_;
  int previousBand_ = -1;
};

void FinishExtents(BoxRegion *region) {
  int count = region->boxes->count;
  if (count == 0) {
    miRegionClear(region);
    region->extents = {0, 0, 0, 0};
    return;
  }
  const RegionBox *boxes = RegionListBoxes(region->boxes);
  region->extents.y1 = boxes[0].y1;
  region->extents.y2 = boxes[count - 1].y2;
  if (count == 1) {
    RegionBox only = boxes[0];
    miRegionResetToBox(region, &only);
  }
}

}  // namespace

BoxRegion *monofbRegionFromBitmap(PixmapRecord *bitmap) {
  BoxRegion *region = miRegionNew(nullptr, 1);
  if (!region) return nullptr;
  // Region coordinates end at 32767; pixels beyond lie outside every region.
  int width = bitmap->drawable.width > RegionCoordinateMax ? RegionCoordinateMax : bitmap->drawable.width;
  int height = bitmap->drawable.height > RegionCoordinateMax ? RegionCoordinateMax : bitmap->drawable.height;
  miRegionReserve(region, 1);
  region->extents = {static_cast<int16_t>(width - 1), 0, 0, 0};
  BandBuilder bands(region);
  for (int y = 0; y < height; ++y) {
    int rowStart = region->boxes->count;
    monofb::ForEachRun(monofb::RowOf(bitmap, y), width, [&](int a, int b) { bands.AddRun(a, b, y); });
    bands.EndRow(rowStart);
  }
  FinishExtents(region);
  return region;
}
