// The span store of wide arcs: per row a list of disjoint ranges, a new
// range merged with every range it overlaps or touches, so that the spans
// of one group paint each pixel once; rows outside the store's bounds are
// never kept, so arcs far outside the drawable cost no memory.
#include <algorithm>

#include "allocator.h"
#include "gc.h"
#include "mi_span_batch.h"
#include "wide_arc_internal.h"

namespace mi_wide_arc {

namespace {

constexpr int RowGrowth = 100, CellChunk = 128;

}  // namespace

bool SpanStore::Grow(int y) {
  if (rowCount_ && y >= minRow_ && y < minRow_ + rowCount_) return true;
  int newMin = minRow_, newCount = rowCount_;
  if (!rowCount_) {
    newMin = y;
    newCount = 0;
  }
  const int change = y < newMin ? newMin - y : y - (newMin + newCount) + 1;
  const int grow = change >= RowGrowth ? change + RowGrowth : RowGrowth;
  if (y < newMin) newMin -= grow;
  newCount += grow;
  int *rows = static_cast<int *>(ServerAlloc(long(newCount) * long(sizeof(int))));
  if (!rows) return false;
  std::fill(rows, rows + newCount, -1);
  if (heads_) std::copy(heads_, heads_ + rowCount_, rows + (minRow_ - newMin));
  ServerFree(heads_);
  heads_ = rows;
  minRow_ = newMin;
  rowCount_ = newCount;
  return true;
}

int SpanStore::NewCell() {
  if (free_ >= 0) {
    const int c = free_;
    free_ = cells_[c].next;
    return c;
  }
  if (cellCount_ == cellCapacity_) {
    auto *grown = static_cast<Cell *>(ServerRealloc(cells_, long(cellCapacity_ + CellChunk) * long(sizeof(Cell))));
    if (!grown) return -1;
    cells_ = grown;
    cellCapacity_ += CellChunk;
  }
  return cellCount_++;
}

void SpanStore::Add(int64_t y, int64_t xmin, int64_t xmax) {
  if (y < bounds_.y1 || y >= bounds_.y2) return;
  xmin = std::max<int64_t>(xmin, bounds_.x1);
  xmax = std::min<int64_t>(xmax, bounds_.x2);
  if (xmin >= xmax) return;
  if (!Grow(int(y))) return;
  int *head = &heads_[y - minRow_];
  int lo = int(xmin), hi = int(xmax), kept = -1;
  // Every range that overlaps or touches the growing one joins it; each
  // merge starts the search again.
  for (bool merged = true; merged;) {
    merged = false;
    for (int *link = head; *link >= 0; link = &cells_[*link].next) {
      if (*link == kept) continue;
      Cell &c = cells_[*link];
      if (c.min > hi || lo > c.max) continue;
      lo = std::min(lo, c.min);
      hi = std::max(hi, c.max);
      if (kept < 0) {
        kept = *link;
      } else {
        const int gone = *link;
        *link = c.next;
        cells_[gone].next = free_;
        free_ = gone;
        --spans_;
      }
      merged = true;
      break;
    }
  }
  if (kept >= 0) {
    cells_[kept].min = lo;
    cells_[kept].max = hi;
    return;
  }
  const int c = NewCell();
  if (c < 0) return;
  cells_[c] = {*head, lo, hi};
  *head = c;
  ++spans_;
}

void SpanStore::Flush(DrawableHeader *drawable, GCRecord *gc) {
  if (spans_) {
    miSpanBuffer<256> out(drawable, gc, true);
    for (int r = 0; r < rowCount_; ++r)
      for (int c = heads_[r]; c >= 0; c = cells_[c].next)
        if (cells_[c].max > cells_[c].min) out.Add(cells_[c].min, cells_[c].max, int64_t(minRow_) + r);
  }
  Reset();
}

void SpanStore::Reset() {
  ServerFree(heads_);
  ServerFree(cells_);
  heads_ = nullptr;
  cells_ = nullptr;
  minRow_ = rowCount_ = 0;
  cellCount_ = cellCapacity_ = 0;
  free_ = -1;
  spans_ = 0;
}

}  // namespace mi_wide_arc
