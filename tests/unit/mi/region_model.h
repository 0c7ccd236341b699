// A brute-force model for region tests: a pixel grid, the rasterisation of a
// region into it, and a checker for every rule of the banded representation.
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "region.h"

namespace region_model {

// The grid covers [kLow, kHigh) in x and y; random regions stay inside it.
constexpr int kLow = -8;
constexpr int kHigh = 40;
// 48 cells a side.
constexpr int kSide = kHigh - kLow;

struct Pixels {
  // One char per cell, row by row. A vector of bool could not hand out the char reference that
  // at() returns.
  std::vector<char> bit = std::vector<char>(kSide * kSide, 0);
  // No bounds check: both coordinates must lie in the grid. An x of 40 would give offset 48 and
  // land in the first column of the next row.
  char &at(int x, int y) { return bit[(y - kLow) * kSide + (x - kLow)]; }
  char at(int x, int y) const { return bit[(y - kLow) * kSide + (x - kLow)]; }
  bool operator==(const Pixels &) const = default;
  void AddBox(int x1, int y1, int x2, int y2) {
    // Half-open like the region boxes, so an empty or inverted box adds nothing.
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) at(x, y) = 1;
  }
  int Count() const {
    int n = 0;
    // Counts by summing, which works because cells hold only 0 or 1.
    for (char c : bit) n += c;
    return n;
  }
};

// Boxes must lie inside the grid, since they are painted without clipping.
inline Pixels Rasterize(const BoxRegion *region) {
  Pixels p;
  if (miRegionIsEmpty(region)) return p;
  const RegionBox *box = miRegionBoxArray(region);
  for (int i = 0; i < miRegionBoxCount(region); ++i) p.AddBox(box[i].x1, box[i].y1, box[i].x2, box[i].y2);
  return p;
}

// Every rule of the banded order, the single-box and empty states and exact
// extents; returns a description of the first rule broken, or "".
inline std::string Violation(const BoxRegion *r) {
  const RegionBox &e = r->extents;
  // Without a list the extents are the region's only box, so they must have an area.
  if (!r->boxes) return e.x1 < e.x2 && e.y1 < e.y2 ? "" : "empty single box";
  if (r->boxes->count == 0) {
    // An empty region may sit anywhere, but its corners must coincide.
    if (e.x1 != e.x2 || e.y1 != e.y2) return "empty region with extents";
    return "";
  }
  if (r->boxes->count == 1) return "one-box list instead of the single-box state";
  if (r->boxes->count > r->boxes->capacity) return "count above capacity";
  const RegionBox *b = RegionListBoxes(r->boxes);
  int n = r->boxes->count;
  // In banded order the first box has the top and the last box the bottom; the left and right
  // edges are widened as the loop visits the boxes.
  RegionBox bounds = {b[0].x1, b[0].y1, b[0].x2, b[n - 1].y2};
  int prevStart = -1, prevEnd = -1;
  for (int start = 0; start < n;) {
    int end = start + 1;
    while (end < n && b[end].y1 == b[start].y1) ++end;
    for (int k = start; k < end; ++k) {
      if (b[k].x1 >= b[k].x2 || b[k].y1 >= b[k].y2) return "empty box";
      if (b[k].x1 < RegionCoordinateMin || b[k].x2 > RegionCoordinateMax || b[k].y1 < RegionCoordinateMin ||
          b[k].y2 > RegionCoordinateMax)
        return "box outside the coordinate range";
      if (b[k].y2 != b[start].y2) return "band with unequal heights";
      // Meeting edges count as a fault too: 0..5 and 5..9 must be stored as 0..9.
      if (k > start && b[k].x1 <= b[k - 1].x2) return "touching or overlapping boxes in a band";
      bounds.x1 = std::min(bounds.x1, b[k].x1);
      bounds.x2 = std::max(bounds.x2, b[k].x2);
    }
    if (prevStart >= 0) {
      if (b[start].y1 < b[prevStart].y2) return "overlapping bands";
      // Only bands that meet without a gap and have the same number of boxes could have been
      // merged, so only those are compared box by box.
      if (b[start].y1 == b[prevStart].y2 && end - start == prevEnd - prevStart) {
        bool same = true;
        for (int k = 0; k < end - start; ++k)
          same = same && b[start + k].x1 == b[prevStart + k].x1 && b[start + k].x2 == b[prevStart + k].x2;
        if (same) return "uncoalesced bands";
      }
    }
    prevStart = start;
    prevEnd = end;
    start = end;
  }
  if (bounds.x1 != e.x1 || bounds.y1 != e.y1 || bounds.x2 != e.x2 || bounds.y2 != e.y2) return "wrong extents";
  return "";
}

inline RegionBox Box(int x1, int y1, int x2, int y2) {
  // The casts do not check, so the values must fit in 16 bits.
  return {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
}

// A random region of up to `maxRects` rectangles inside [0, 32).
inline BoxRegion *RandomRegion(std::mt19937 &rng, int maxRects) {
  // The count may be 0, so empty regions are among the results.
  std::uniform_int_distribution<int> count(0, maxRects), pos(0, 31), size(1, 12);
  int n = count(rng);
  std::vector<WireRectangle> rects(n);
  for (auto &r : rects) {
    r.x = static_cast<int16_t>(pos(rng));
    r.y = static_cast<int16_t>(pos(rng));
    // Cut at 32, yet at least 1: x = 31 leaves a width of 1.
    r.width = static_cast<uint16_t>(std::min(size(rng), 32 - r.x));
    r.height = static_cast<uint16_t>(std::min(size(rng), 32 - r.y));
  }
  return miRegionFromRectangles(n, rects.data(), RectanglesUnsorted);
}

inline RegionBox RandomBox(std::mt19937 &rng) {
  std::uniform_int_distribution<int> pos(-4, 35);
  int x1 = pos(rng), x2 = pos(rng), y1 = pos(rng), y2 = pos(rng);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Adding 1 turns the inclusive corners into a half-open box of at least one pixel. Corners from
  // -4 to 36 reach past the random regions on each side but stay in the grid.
  return Box(x1, y1, x2 + 1, y2 + 1);
}

}  // namespace region_model
