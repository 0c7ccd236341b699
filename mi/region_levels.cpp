// The per-level regions of walks down the window tree: one region a level,
// kept in one array that grows as the walk goes deeper.
#include "allocator.h"
#include "region.h"

RegionLevels::~RegionLevels() {
  for (int i = 0; i < used_; i++) miRegionRelease(&regions_[i]);
  ServerFree(regions_);
}

BoxRegion *RegionLevels::At(int level) {
  while (level >= used_) {
    if (used_ == capacity_) {
      const int grown = capacity_ ? 2 * capacity_ : 16;
      auto *more = static_cast<BoxRegion *>(ServerRealloc(regions_, long(grown) * long(sizeof(BoxRegion))));
      if (!more) return nullptr;
      regions_ = more;
      capacity_ = grown;
    }
    miRegionInitInPlace(&regions_[used_++], nullptr, 1);
  }
  return &regions_[level];
}
