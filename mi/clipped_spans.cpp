// The clipped span arrays that the frame buffers' span painters draw from.
#include "clipped_spans.h"

#include "allocator.h"

miClippedSpans::~miClippedSpans() {
  ServerFree(points);
  ServerFree(widths);
}

bool miClippedSpans::Clip(BoxRegion *clip, int spanCount, ScreenPoint *spanPoints, int32_t *spanWidths,
                          bool sorted) {
  if (spanCount <= 0) return false;
  // A span lies in one band and splits into at most one piece per box there: 10 spans against a
  // widest band of 3 boxes need 30 entries.
  const int64_t entries = int64_t(spanCount) * miRegionWidestBand(clip);
  if (entries <= 0 || entries > INT32_MAX / int64_t(sizeof(int32_t))) return false;
  points = static_cast<ScreenPoint *>(ServerAlloc(long(entries * sizeof(ScreenPoint))));
  widths = static_cast<int32_t *>(ServerAlloc(long(entries * sizeof(int32_t))));
  // When just one allocation succeeds, its array stays in the member until the destructor frees
  // it.
  if (!points || !widths) return false;
  count = miRegionClipSpans(clip, spanPoints, spanWidths, spanCount, points, widths, sorted);
  return count > 0;
}
