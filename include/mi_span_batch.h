// A fixed buffer of spans handed to a GC's PaintSpans whenever it fills and
// when it is done with: the way the generic drawing code turns rows of
// pixels into span calls without allocating.  Spans come in 64-bit
// coordinates; a span outside the 16-bit grid is dropped and one reaching
// into it is cut to it, which changes nothing since every clip lies inside.
#pragma once
#include <algorithm>
#include <cstdint>

#include "gc.h"
#include "region.h"

template <int Capacity>
class miSpanBuffer {
 public:
  miSpanBuffer(DrawableHeader *drawable, GCRecord *gc, bool sorted = false)
      : drawable_(drawable), gc_(gc), sorted_(sorted) {}
  ~miSpanBuffer() { Flush(); }
  miSpanBuffer(const miSpanBuffer &) = delete;
  miSpanBuffer &operator=(const miSpanBuffer &) = delete;

  // The pixels [x1, x2) of row y.
  void Add(int64_t x1, int64_t x2, int64_t y) {
    if (y < INT16_MIN || y > INT16_MAX) return;
    x1 = std::max<int64_t>(x1, INT16_MIN);
    x2 = std::min<int64_t>(x2, int64_t(INT16_MAX) + 1);
    if (x1 >= x2) return;
    points_[count_] = {int16_t(x1), int16_t(y)};
    widths_[count_++] = int32_t(x2 - x1);
    if (count_ == Capacity) Flush();
  }
  // Extends the last span when (x, y) is next to it on its row, else adds
  // the pixel as a new span.
  void AddPixel(int64_t x, int64_t y) {
    if (count_ > 0 && points_[count_ - 1].y == y) {
      int64_t left = points_[count_ - 1].x, right = left + widths_[count_ - 1];
      if (x == right) {
        ++widths_[count_ - 1];
        return;
      }
      if (x == left - 1 && x >= INT16_MIN) {
        points_[count_ - 1].x = int16_t(x);
        ++widths_[count_ - 1];
        return;
      }
    }
    Add(x, x + 1, y);
  }
  void Flush() {
    if (count_) gc_->ops->PaintSpans(drawable_, gc_, count_, points_, widths_, sorted_);
    count_ = 0;
  }

 private:
  DrawableHeader *drawable_;
  GCRecord *gc_;
  bool sorted_;
  int count_ = 0;
  ScreenPoint points_[Capacity];
  int32_t widths_[Capacity];
};

using miSpanBatch = miSpanBuffer<256>;
