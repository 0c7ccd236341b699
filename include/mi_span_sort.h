// The sort of span lists by one coordinate of their start points (y when
// clipping spans to a region, x within a row of a span group): quicksort
// with the median of the first, middle and last span as pivot, insertion
// sort for short runs, each width moving with its point.
#pragma once
#include <cstdint>
#include <utility>

#include "region.h"

template <int16_t ScreenPoint::*Key>
void miSortSpansOn(ScreenPoint *points, int32_t *widths, int n) {
  auto swap = [&](int i, int j) {
    std::swap(points[i], points[j]);
    std::swap(widths[i], widths[j]);
  };
  while (n > 8) {
    const int mid = n / 2;
    if (points[mid].*Key < points[0].*Key) swap(0, mid);
    if (points[n - 1].*Key < points[0].*Key) swap(0, n - 1);
    if (points[n - 1].*Key < points[mid].*Key) swap(mid, n - 1);
    swap(0, mid);  // the median to the front
    const int pivot = points[0].*Key;
    int i = 0, j = n;
    do {
      do ++i;
      while (i < n && points[i].*Key < pivot);
      do --j;
      while (points[j].*Key > pivot);
      if (i < j) swap(i, j);
    } while (i < j);
    swap(0, j);
    // Recurse on the smaller side, loop on the larger.
    if (j < n - j - 1) {
      miSortSpansOn<Key>(points, widths, j);
      points += j + 1;
      widths += j + 1;
      n -= j + 1;
    } else {
      miSortSpansOn<Key>(points + j + 1, widths + j + 1, n - j - 1);
      n = j;
    }
  }
  for (int i = 1; i < n; ++i)
    for (int k = i; k > 0 && points[k - 1].*Key > points[k].*Key; --k) swap(k - 1, k);
}
