// The generic FillPoly: points made absolute, then a convex polygon walked
// down its two chains from the top vertex, any other through an active edge
// list with the GC's fill rule.  Rows run from the top of the polygon (or of
// the drawable) to the row above its bottom, each span from a left edge up
// to, not including, a right edge.
#include <algorithm>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_drawing.h"
#include "mi_span_batch.h"
#include "mi_spans.h"
#include "mi_zero_line_walk.h"
#include "mi_poly_edge.h"

using mi_poly::Edge;

namespace {

// The first vertex with the smallest y, and the y range.
int TopVertex(int count, const miPoint32 *p, int64_t *ymin, int64_t *ymax) {
  int top = 0;
  *ymin = *ymax = p[0].y;
  for (int i = 1; i < count; ++i) {
    if (p[i].y < *ymin) {
      *ymin = p[i].y;
      top = i;
    }
    *ymax = std::max<int64_t>(*ymax, p[i].y);
  }
  return top;
}

// One chain of a convex walk: the edge from vertex `from` to vertex `to`.
struct Chain {
  int from, to, step;
  Edge edge{};
  void Next(int count, const miPoint32 *p) {
    from = to;
    to = (to + step + count) % count;
    if (p[to].y != p[from].y) edge.Init(p[from].x, p[from].y, p[to].x, p[to].y);
  }
};

}  // namespace

void miFillPolyConvexSpans(DrawableHeader *drawable, GCRecord *gc, int count, const miPoint32 *p) {
  if (count < 3) return;
  int64_t ymin, ymax;
  const int top = TopVertex(count, p, &ymin, &ymax);
  const RegionBox box = miDrawableSpanBox(drawable, gc);
  miSpanBatch batch(drawable, gc, true);
  Chain left{top, top, 1}, right{top, top, -1};
  int64_t y = ymin;
  // A polygon that is not convex ends the walk when a chain turns upward;
  // the count of chain steps bounds the walk whatever the points.
  for (long turns = 0; y < ymax && y < box.y2 && turns <= 2L * count + 2; ++turns) {
    if (p[left.to].y == y) left.Next(count, p);
    if (p[right.to].y == y) right.Next(count, p);
    const int64_t rows = std::min<int64_t>(p[left.to].y, p[right.to].y) - y;
    if (rows < 0) return;
    int64_t skip = std::clamp<int64_t>(box.y1 - y, 0, rows);
    if (skip) {
      left.edge.Advance(skip);
      right.edge.Advance(skip);
    }
    for (int64_t k = skip; k < rows && y + k < box.y2; ++k) {
      batch.Add(std::min(left.edge.x, right.edge.x), std::max(left.edge.x, right.edge.x), y + k);
      left.edge.Step();
      right.edge.Step();
    }
    y += rows;
    if (rows) turns = 0;
  }
}

namespace {

struct PolyEdge {
  Edge edge;
  int64_t top, bottom;  // active on rows top .. bottom - 1
  int direction;        // 1 running down from the previous vertex, 0 up
};

}  // namespace

bool miFillPolyAnyShape(DrawableHeader *drawable, GCRecord *gc, int count, const miPoint32 *p) {
  if (count < 3) return true;
  auto *edges = static_cast<PolyEdge *>(ServerAlloc(long(count) * long(sizeof(PolyEdge))));
  auto *active = static_cast<int *>(ServerAlloc(long(count) * long(sizeof(int))));
  if (!edges || !active) {
    ServerFree(edges);
    ServerFree(active);
    return false;
  }
  int n = 0;
  int64_t ymin = p[0].y, ymax = p[0].y;
  for (int i = 0; i < count; ++i) {
    const miPoint32 &prev = p[i ? i - 1 : count - 1], &cur = p[i];
    ymin = std::min<int64_t>(ymin, cur.y);
    ymax = std::max<int64_t>(ymax, cur.y);
    if (prev.y == cur.y) continue;
    const bool down = cur.y > prev.y;
    const miPoint32 &a = down ? prev : cur, &b = down ? cur : prev;
    edges[n].edge.Init(a.x, a.y, b.x, b.y);
    edges[n].top = a.y;
    edges[n].bottom = b.y;
    edges[n].direction = down ? 1 : 0;
    ++n;
  }
  std::sort(edges, edges + n, [](const PolyEdge &a, const PolyEdge &b) { return a.top < b.top; });
  const RegionBox box = miDrawableSpanBox(drawable, gc);
  const bool winding = gc->fillRule == WindingRule;
  miSpanBatch batch(drawable, gc, true);
  int next = 0, live = 0;
  for (int64_t y = std::max<int64_t>(ymin, box.y1); y < std::min<int64_t>(ymax, box.y2); ++y) {
    int kept = 0;
    for (int k = 0; k < live; ++k)
      if (edges[active[k]].bottom > y) active[kept++] = active[k];
    live = kept;
    for (; next < n && edges[next].top <= y; ++next) {
      if (edges[next].bottom <= y) continue;
      edges[next].edge.Advance(y - edges[next].top);
      active[live++] = next;
    }
    for (int k = 1; k < live; ++k)  // insertion sort by x; mostly in order already
      for (int j = k; j > 0 && edges[active[j - 1]].edge.x > edges[active[j]].edge.x; --j)
        std::swap(active[j - 1], active[j]);
    int inside = 0;
    int64_t start = 0;
    for (int k = 0; k < live; ++k) {
      const PolyEdge &e = edges[active[k]];
      const int before = inside;
      inside = winding ? inside + (e.direction ? 1 : -1) : inside ^ 1;
      if (!before && inside) start = e.edge.x;
      if (before && !inside) batch.Add(start, e.edge.x, y);
    }
    for (int k = 0; k < live; ++k) edges[active[k]].edge.Step();
  }
  batch.Flush();
  ServerFree(edges);
  ServerFree(active);
  return true;
}

void miFillPolyGeneric(DrawableHeader *drawable, GCRecord *gc, int shape, int mode, int count, WirePoint *points) {
  if (count <= 0) return;
  for (int i = 1; i < count; ++i) points[i] = miAbsolutePoint(points[i - 1], points[i], mode);
  auto *p = static_cast<miPoint32 *>(ServerAlloc(long(count) * long(sizeof(miPoint32))));
  if (!p) return;
  const int ox = gc->translate ? drawable->x : 0, oy = gc->translate ? drawable->y : 0;
  for (int i = 0; i < count; ++i) p[i] = {points[i].x + ox, points[i].y + oy};
  if (shape == ShapeConvex)
    miFillPolyConvexSpans(drawable, gc, count, p);
  else
    miFillPolyAnyShape(drawable, gc, count, p);
  ServerFree(p);
}
