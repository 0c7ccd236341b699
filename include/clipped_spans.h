// Spans clipped to a composite clip into arrays of their own, the step every
// span painter of the frame buffers starts with.  The arrays hold the span
// count times the clip's widest band; that product is formed in 64 bits and
// refused above a cap, so a large request can never wrap an allocation size.
#pragma once
#include <cstdint>

#include "region.h"

struct miClippedSpans {
  ScreenPoint *points = nullptr;
  int32_t *widths = nullptr;
  int count = 0;
  miClippedSpans() = default;
  miClippedSpans(const miClippedSpans &) = delete;
  miClippedSpans &operator=(const miClippedSpans &) = delete;
  ~miClippedSpans();
  // False when nothing is left to draw (empty clip, no spans, no memory).
  bool Clip(BoxRegion *clip, int spanCount, ScreenPoint *spanPoints, int32_t *spanWidths, bool sorted);
};
