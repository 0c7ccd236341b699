// Normalising by a sweep down the rows: the boxes' left and right edges are
// the columns of a segment tree that counts the boxes covering each column
// of the row being swept, and a band starts at each row where a column
// turns covered or uncovered.  The work follows the size of the result,
// where uniting partial regions could grow far beyond it (a staircase of
// bars under one box that covers all but their top row).
#include <algorithm>
#include <climits>
#include <cstring>

#include "allocator.h"
#include "mi/region_internal.h"
#include "region.h"

namespace {

// Where a box starts or ends as the sweep goes down the rows; the box's
// edges are columns [left, right) of the sorted, distinct x coordinates.
struct EdgeEvent {
  int y;
  int delta;  // -1 where a box ends, +1 where one starts
  int left, right;
};

bool EventBefore(const EdgeEvent &a, const EdgeEvent &b) { return a.y < b.y || (a.y == b.y && a.delta < b.delta); }

// How many boxes cover each column of the row being swept: a segment tree
// whose nodes keep the count added to the whole node and the least and
// greatest count below it.
class CoverTree {
 public:
  explicit CoverTree(int columns) : columns_(columns) {
    const long nodes = 4L * std::max(columns, 1);
    add_ = static_cast<int *>(ServerAllocOrDie(3 * nodes * long(sizeof(int))));
    std::memset(add_, 0, 3 * nodes * sizeof(int));
    least_ = add_ + nodes;
    most_ = least_ + nodes;
  }
  ~CoverTree() { ServerFree(add_); }
  CoverTree(const CoverTree &) = delete;
  CoverTree &operator=(const CoverTree &) = delete;

  // Adds or removes the box of an event; true when a column of it turns
  // covered or uncovered.  A box added over a covered column overlaps.
  bool Apply(const EdgeEvent &e, bool *overlap) {
    if (e.delta < 0) {
      Update(1, 0, columns_, e.left, e.right, -1);
      return Least(1, 0, columns_, e.left, e.right) == 0;
    }
    if (Most(1, 0, columns_, e.left, e.right) > 0) *overlap = true;
    const bool uncovered = Least(1, 0, columns_, e.left, e.right) == 0;
    Update(1, 0, columns_, e.left, e.right, 1);
    return uncovered;
  }
  // Calls emit(left, right) for each covered stretch of columns, left to right.
  template <typename Emit>
  void Covered(Emit &&emit) const { Walk(1, 0, columns_, 0, emit); }

 private:
  void Update(int node, int lo, int hi, int left, int right, int delta) {
    if (right <= lo || hi <= left) return;
    if (left <= lo && hi <= right) {
      add_[node] += delta, least_[node] += delta, most_[node] += delta;
      return;
    }
    const int mid = (lo + hi) / 2;
    Update(2 * node, lo, mid, left, right, delta);
    Update(2 * node + 1, mid, hi, left, right, delta);
    least_[node] = add_[node] + std::min(least_[2 * node], least_[2 * node + 1]);
    most_[node] = add_[node] + std::max(most_[2 * node], most_[2 * node + 1]);
  }
  int Least(int node, int lo, int hi, int left, int right) const {
    if (right <= lo || hi <= left) return INT_MAX;
    if (left <= lo && hi <= right) return least_[node];
    const int mid = (lo + hi) / 2;
    const int least = std::min(Least(2 * node, lo, mid, left, right), Least(2 * node + 1, mid, hi, left, right));
    return least == INT_MAX ? least : add_[node] + least;
  }
  int Most(int node, int lo, int hi, int left, int right) const {
    if (right <= lo || hi <= left) return 0;
    if (left <= lo && hi <= right) return most_[node];
    const int mid = (lo + hi) / 2;
    return add_[node] + std::max(Most(2 * node, lo, mid, left, right), Most(2 * node + 1, mid, hi, left, right));
  }
  template <typename Emit>
  void Walk(int node, int lo, int hi, int above, Emit &emit) const {
    if (above + most_[node] <= 0) return;
    if (above + least_[node] > 0) {
      emit(lo, hi);
      return;
    }
    const int mid = (lo + hi) / 2;
    Walk(2 * node, lo, mid, above + add_[node], emit);
    Walk(2 * node + 1, mid, hi, above + add_[node], emit);
  }

  int columns_;
  int *add_, *least_, *most_;
};

// The sorted, distinct left and right edges of the boxes; returns how many.
int ColumnEdges(const RegionBox *box, int count, int *xs) {
  for (int i = 0; i < count; ++i) xs[2 * i] = box[i].x1, xs[2 * i + 1] = box[i].x2;
  std::sort(xs, xs + 2 * count);
  return int(std::unique(xs, xs + 2 * count) - xs);
}

// The events of the boxes, in sweep order: by row, and within a row the
// ends before the starts (a box that ends where another starts does not
// overlap it).
void SortedEvents(const RegionBox *box, int count, const int *xs, int edges, EdgeEvent *events) {
  auto column = [&](int x) { return int(std::lower_bound(xs, xs + edges, x) - xs); };
  for (int i = 0; i < count; ++i) {
    const int left = column(box[i].x1), right = column(box[i].x2);
    events[2 * i] = {box[i].y1, 1, left, right};
    events[2 * i + 1] = {box[i].y2, -1, left, right};
  }
  std::sort(events, events + 2 * count, EventBefore);
}

// Appends the covered columns of the tree as the boxes of a band that
// starts at row y, touching stretches joined; its bottom is set when the
// band is closed.
void OpenBand(BoxRegion *dest, const CoverTree &tree, const int *xs, int y) {
  const int first = dest->boxes->count;
  tree.Covered([&](int left, int right) {
    RegionBox *boxes = RegionListBoxes(dest->boxes);
    if (dest->boxes->count > first && boxes[dest->boxes->count - 1].x2 == xs[left]) {
      boxes[dest->boxes->count - 1].x2 = int16_t(xs[right]);
      return;
    }
    if (dest->boxes->count >= dest->boxes->capacity) miRegionReserve(dest, 1);
    RegionListBoxes(dest->boxes)[dest->boxes->count++] = {int16_t(xs[left]), int16_t(y), int16_t(xs[right]),
                                                           int16_t(y)};
  });
}

// Ends the band whose boxes start at index `open` at row y and coalesces it
// with the band before.
void CloseBand(BoxRegion *dest, int open, int y, int *previous) {
  RegionBox *boxes = RegionListBoxes(dest->boxes);
  if (dest->boxes->count == open) return;
  for (int k = open; k < dest->boxes->count; ++k) boxes[k].y2 = int16_t(y);
  *previous = miRegionCoalesce(dest, *previous, open);
}

// Goes down the rows through the sorted events, a new band of dest at each
// row where a column turns covered or uncovered.
void SweepEvents(const EdgeEvent *events, int eventCount, const int *xs, int edges, BoxRegion *dest,
                 bool *overlap) {
  CoverTree tree(edges - 1);
  int previous = 0, open = 0;
  for (int i = 0; i < eventCount;) {
    const int y = events[i].y;
    bool changed = false;
    for (; i < eventCount && events[i].y == y; ++i) changed |= tree.Apply(events[i], overlap);
    if (!changed) continue;
    CloseBand(dest, open, y, &previous);
    open = dest->boxes->count;
    OpenBand(dest, tree, xs, y);
  }
}

}  // namespace

void miRegionSweepBoxes(BoxRegion *region, bool *overlap) {
  const int count = region->boxes->count;
  const RegionBox *box = RegionListBoxes(region->boxes);
  auto *xs = static_cast<int *>(ServerAllocOrDie(2L * count * long(sizeof(int))));
  auto *events = static_cast<EdgeEvent *>(ServerAllocOrDie(2L * count * long(sizeof(EdgeEvent))));
  const int edges = ColumnEdges(box, count, xs);
  SortedEvents(box, count, xs, edges, events);
  BoxRegion result = {region->extents, &miRegionEmptyList};
  miRegionReserve(&result, count);
  SweepEvents(events, 2 * count, xs, edges, &result, overlap);
  ServerFree(xs);
  ServerFree(events);
  miRegionReleaseList(region);
  *region = result;
  miRegionRecomputeBounds(region);
}

