// Convex polygons with fractional vertices (the joins and caps of wide
// arcs): both chains from the topmost vertex, each edge's x at a row from
// its exact slope, a row spanning from ceil of the smaller x to ceil of the
// larger; the rows cut to the drawable.
#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_span_batch.h"
#include "mi_spans.h"

namespace {

constexpr double Epsilon = 0.000001;

bool Near(double a, double b) { return std::fabs(a - b) <= Epsilon; }

}  // namespace

void miFillPolyFloatConvex(DrawableHeader *drawable, GCRecord *gc, int count, const FloatPoint *points, int dx,
                           int dy, double fx, double fy) {
  if (count < 3) return;
  int64_t ox = dx, oy = dy;
  if (gc->translate) {
    ox += drawable->x;
    oy += drawable->y;
  }
  int top = 0;
  double low = points[0].y, high = points[0].y;
  for (int i = 1; i < count; ++i) {
    if (points[i].y < low) {
      low = points[i].y;
      top = i;
    }
    high = std::max(high, points[i].y);
  }
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  const double ymin = std::ceil(low + fy), ymax = std::ceil(high + fy - 1);
  if (ymax < ymin) return;
  int *used = static_cast<int *>(ServerAllocZeroed(long(count) * long(sizeof(int))));
  if (!used) return;
  used[top] = -1;
  const RegionBox box = miDrawableSpanBox(drawable, gc);
  miSpanBuffer<256> spans(drawable, gc, true);
  int nextLeft = top, nextRight = top;
  double xl = 0, xr = 0, ml = 0, mr = 0;
  double y = std::ceil(points[top].y + fy);
  // A polygon that is not convex could leave the chains waiting on each
  // other; every vertex can be taken only twice.
  int idle = 0;
  do {
    if ((y > points[nextLeft].y + fy || Near(y, points[nextLeft].y + fy)) && used[nextLeft] != 1) {
      used[nextLeft]++;
      const int left = nextLeft++;
      if (nextLeft >= count) nextLeft = 0;
      const double h = points[nextLeft].y - points[left].y;
      if (h != 0.0) {
        ml = (points[nextLeft].x - points[left].x) / h;
        xl = points[left].x + fx + ml * std::max(0.0, y - (points[left].y + fy));
      }
    }
    if (y > points[nextRight].y + fy || (Near(y, points[nextRight].y + fy) && used[nextRight] != 1)) {
      used[nextRight]++;
      const int right = nextRight--;
      if (nextRight < 0) nextRight = count - 1;
      const double h = points[nextRight].y - points[right].y;
      if (h != 0.0) {
        mr = (points[nextRight].x - points[right].x) / h;
        xr = points[right].x + fx + mr * std::max(0.0, y - (points[right].y + fy));
      }
    }
    const double rows = std::min(points[nextLeft].y, points[nextRight].y) + fy - y;
    if (rows < Epsilon) {
      if ((used[nextLeft] && used[nextRight]) || ++idle > 2 * count + 2) break;
      continue;
    }
    idle = 0;
    for (int64_t j = std::max<int64_t>(1, int64_t(rows)); j > 0; --j) {
      const int64_t cl = int64_t(std::ceil(xl)), cr = int64_t(std::ceil(xr));
      const int64_t row = int64_t(y) + oy;
      if (row >= box.y1 && row < box.y2) {
        const int64_t a = std::min(cl, cr) + ox, b = std::max(cl, cr) + ox;
        spans.Add(std::max<int64_t>(a, box.x1), std::min<int64_t>(b, box.x2), row);
      }
      y += 1;
      xl += ml;
      xr += mr;
    }
  } while (y <= ymax);
  ServerFree(used);
}
