// Span lists collected into groups: a list added to a group is cut out of
// the other group's lists (so that the later colour wins where double dashes
// meet), and a group is painted by sorting its spans into rows, merging the
// spans of each row that overlap or touch, and handing all of them to one
// sorted PaintSpans call, so that every pixel is painted once.  Memory that
// cannot be had drops what it would have held, never more.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "gc.h"
#include "mi_span_sort.h"
#include "mi_spans.h"

namespace {

void FreeList(SpanList &list) {
  ServerFree(list.points);
  ServerFree(list.widths);
  list.points = nullptr;
  list.widths = nullptr;
  list.count = list.capacity = 0;
}

int64_t End(const ScreenPoint &p, int32_t w) { return int64_t(p.x) + w; }

// Room for `more` spans beyond the list's count; false when it cannot grow.
bool Reserve(SpanList &list, int more) {
  if (list.count + more <= list.capacity) return true;
  const int capacity = list.count + more;
  auto *points = static_cast<ScreenPoint *>(ServerRealloc(list.points, long(capacity) * long(sizeof(ScreenPoint))));
  if (!points) return false;
  list.points = points;
  auto *widths = static_cast<int32_t *>(ServerRealloc(list.widths, long(capacity) * long(sizeof(int32_t))));
  if (!widths) return false;
  list.widths = widths;
  list.capacity = capacity;
  return true;
}

// Removes from `list` every pixel that `sub` covers; both in increasing y,
// `sub` with one span per row.
void Subtract(SpanList &list, const SpanList &sub) {
  int s = 0;
  for (int i = 0; i < list.count && s < sub.count;) {
    if (list.points[i].y < sub.points[s].y) {
      ++i;
      continue;
    }
    if (sub.points[s].y < list.points[i].y) {
      ++s;
      continue;
    }
    const int64_t xmin = sub.points[s].x, xmax = xmin + sub.widths[s];
    const int64_t x = list.points[i].x, end = End(list.points[i], list.widths[i]);
    if (xmin >= end || x >= xmax) {
      ++i;
    } else if (xmin <= x && xmax >= end) {  // covered wholly: deleted
      std::memmove(list.points + i, list.points + i + 1, sizeof(ScreenPoint) * size_t(list.count - i - 1));
      std::memmove(list.widths + i, list.widths + i + 1, sizeof(int32_t) * size_t(list.count - i - 1));
      --list.count;
    } else if (xmin <= x) {  // its left end covered
      list.widths[i] = int32_t(end - xmax);
      list.points[i].x = int16_t(xmax);
      ++i;
    } else if (xmax >= end) {  // its right end covered
      list.widths[i] = int32_t(xmin - x);
      ++i;
    } else {  // its middle covered: split in two
      if (!Reserve(list, 8)) return;
      std::memmove(list.points + i + 1, list.points + i, sizeof(ScreenPoint) * size_t(list.count - i));
      std::memmove(list.widths + i + 1, list.widths + i, sizeof(int32_t) * size_t(list.count - i));
      ++list.count;
      list.widths[i] = int32_t(xmin - x);
      list.points[i + 1].x = int16_t(xmax);
      list.widths[i + 1] = int32_t(end - xmax);
      i += 2;
    }
  }
}

}  // namespace

void miSpanGroupInit(SpanListGroup *group) {
  group->capacity = 0;
  group->count = 0;
  group->lists = nullptr;
  group->ymin = INT16_MAX;
  group->ymax = INT16_MIN + 1;
}

void miSpanGroupAdd(SpanListGroup *group, SpanListGroup *other, SpanList *list) {
  if (list->count <= 0) {
    FreeList(*list);
    return;
  }
  if (group->count == group->capacity) {
    const int64_t capacity = 2 * int64_t(group->capacity) + 16;
    auto *lists = static_cast<SpanList *>(
        capacity > INT32_MAX / int64_t(sizeof(SpanList))
            ? nullptr
            : ServerRealloc(group->lists, long(capacity * int64_t(sizeof(SpanList)))));
    if (!lists) {  // the list is dropped, the group stays as it was
      FreeList(*list);
      return;
    }
    group->lists = lists;
    group->capacity = int(capacity);
  }
  group->lists[group->count++] = *list;
  const int ymin = list->points[0].y, ymax = list->points[list->count - 1].y;
  group->ymin = std::min(group->ymin, ymin);
  group->ymax = std::max(group->ymax, ymax);
  // Rows shared at either end count: a list meeting the other group only on
  // its first or last row still overlaps it there.
  if (other && other->ymin <= ymax && ymin <= other->ymax) miSpanGroupCutOverlap(other, list);
}

void miSpanGroupCutOverlap(SpanListGroup *group, const SpanList *list) {
  const int ymin = list->points[0].y, ymax = list->points[list->count - 1].y;
  for (int i = 0; i < group->count; ++i) {
    SpanList &l = group->lists[i];
    if (l.count && l.points[0].y <= ymax && ymin <= l.points[l.count - 1].y) Subtract(l, *list);
  }
}

void miSortSpansByX(ScreenPoint *p, int32_t *w, int n) { miSortSpansOn<&ScreenPoint::x>(p, w, n); }

int miSpanListMerge(ScreenPoint *p, int32_t *w, int n) {
  if (n <= 0) return 0;
  int out = 0;
  int64_t x1 = p[0].x, x2 = End(p[0], w[0]);
  for (int i = 1; i < n; ++i) {
    if (p[i].x > x2) {
      p[out] = {int16_t(x1), p[0].y};
      w[out++] = int32_t(x2 - x1);
      x1 = p[i].x;
      x2 = End(p[i], w[i]);
    } else {
      x2 = std::max(x2, End(p[i], w[i]));
    }
  }
  p[out] = {int16_t(x1), p[0].y};
  w[out++] = int32_t(x2 - x1);
  return out;
}

void miSpanGroupFreeAll(SpanListGroup *group) {
  for (int i = 0; i < group->count; ++i) FreeList(group->lists[i]);
  group->count = 0;
}

void miSpanGroupRelease(SpanListGroup *group) {
  ServerFree(group->lists);
  group->lists = nullptr;
  group->capacity = group->count = 0;
}

void miSpanGroupPaint(DrawableHeader *drawable, GCRecord *gc, SpanListGroup *group) {
  if (group->count == 0) return;
  if (group->count == 1) {
    SpanList &l = group->lists[0];
    gc->ops->PaintSpans(drawable, gc, l.count, l.points, l.widths, true);
    FreeList(l);
  } else {
    // Rows between the group's smallest and largest y, one bucket each.
    const int rows = group->ymax - group->ymin + 1;
    int64_t total = 0;
    for (int i = 0; i < group->count; ++i) total += group->lists[i].count;
    auto *buckets = static_cast<SpanList *>(ServerAllocZeroed(long(rows) * long(sizeof(SpanList))));
    auto *points = static_cast<ScreenPoint *>(total > 0 && total < INT32_MAX / 8 ? ServerAlloc(long(total) * 4) : nullptr);
    auto *widths = static_cast<int32_t *>(points ? ServerAlloc(long(total) * 4) : nullptr);
    bool ok = buckets && points && widths;
    for (int i = 0; i < group->count; ++i) {
      SpanList &l = group->lists[i];
      for (int k = 0; ok && k < l.count; ++k) {
        const int index = l.points[k].y - group->ymin;
        if (index < 0 || index >= rows) continue;
        SpanList &b = buckets[index];
        if (b.count == b.capacity && !Reserve(b, b.capacity + 16)) {
          ok = false;
          break;
        }
        b.points[b.count] = l.points[k];
        b.widths[b.count++] = l.widths[k];
      }
      FreeList(l);
    }
    int count = 0;
    for (int r = 0; buckets && r < rows; ++r) {
      SpanList &b = buckets[r];
      if (ok && b.count) {
        miSortSpansByX(b.points, b.widths, b.count);
        const int n = miSpanListMerge(b.points, b.widths, b.count);
        std::copy(b.points, b.points + n, points + count);
        std::copy(b.widths, b.widths + n, widths + count);
        count += n;
      }
      FreeList(b);
    }
    if (ok && count) gc->ops->PaintSpans(drawable, gc, count, points, widths, true);
    ServerFree(buckets);
    ServerFree(points);
    ServerFree(widths);
  }
  group->count = 0;
  group->ymin = INT16_MAX;
  group->ymax = INT16_MIN + 1;
}
