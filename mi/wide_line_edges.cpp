// Outline edges of wide lines stepped row by row from their exact slope,
// convex polygons built from them, and the painting of their rows (and of
// rectangles and single points) in a given pixel, at once or into the span
// groups.  Slope products are formed in 64 bits; rows outside the drawable
// are stepped over in closed form, never walked.
#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "drawable.h"
#include "mi_span_batch.h"
#include "wide_line_internal.h"

namespace mi_wide {

int64_t Ceil(double v) {
  // Outline terms that are whole numbers in exact arithmetic (a projected
  // end of a 3-4-5 segment, say) come out of the products a few units of the
  // last place off; they are taken as the whole numbers they are, so that a
  // pixel centre on the outline falls on the side the protocol gives it.
  const double nearest = std::nearbyint(v);
  if (std::fabs(v - nearest) <= 1e-9 * std::max(1.0, std::fabs(v))) return int64_t(nearest);
  const double t = std::trunc(v);
  return int64_t(t) + (v > t ? 1 : 0);
}

namespace {

// n steps at once: e stays in (-dy, 0].
void Advance(Edge &e, int64_t n) {
  if (n <= 0) return;
  int64_t x = e.x + n * e.stepx, err = e.e + n * int64_t(e.dx);
  if (err > 0 && e.dy > 0) {
    const int64_t carries = (err + e.dy - 1) / e.dy;
    x += carries * e.signdx;
    err -= carries * e.dy;
  }
  e.x = int(x);
  e.e = int(err);
}

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The spans of one piece: painted at once with the piece's pixel, or kept
// as a list for the span groups.
class PieceSpans {
 public:
  PieceSpans(const Target &t, uint32_t pixel, int64_t rows) : t_(t), pixel_(pixel), batch_(t.drawable, t.gc, true) {
    box_ = miDrawableSpanBox(t.drawable, t.gc);
    if (t.groups) {
      const int64_t room = std::clamp<int64_t>(rows, 0, int64_t(box_.y2) - box_.y1);
      list_.capacity = int(room);
      if (room > 0) {
        list_.points = static_cast<ScreenPoint *>(ServerAlloc(long(room) * long(sizeof(ScreenPoint))));
        list_.widths = static_cast<int32_t *>(ServerAlloc(long(room) * long(sizeof(int32_t))));
      }
      failed_ = room > 0 && (!list_.points || !list_.widths);
    } else if (pixel != t.gc->foreground) {
      SetForeground(t.drawable, t.gc, pixel);
      restore_ = true;
    }
  }
  ~PieceSpans() {
    if (!t_.groups) {
      batch_.Flush();
      if (restore_) SetForeground(t_.drawable, t_.gc, old_);
      return;
    }
    if (failed_) {
      ServerFree(list_.points);
      ServerFree(list_.widths);
      return;
    }
    SpanGroups &g = *t_.groups;
    const bool foreground = pixel_ == t_.gc->foreground;
    miSpanGroupAdd(foreground ? &g.foreground : &g.background,
                   foreground ? (g.doubleDash ? &g.background : nullptr) : &g.foreground, &list_);
  }
  PieceSpans(const PieceSpans &) = delete;
  PieceSpans &operator=(const PieceSpans &) = delete;

  const RegionBox &Box() const { return box_; }
  // The pixels [x1, x2] of row y (span coordinates), rows in increasing y.
  void Add(int64_t x1, int64_t x2, int64_t y) {
    if (y < box_.y1 || y >= box_.y2) return;
    x1 = std::max<int64_t>(x1, box_.x1);
    x2 = std::min<int64_t>(x2, int64_t(box_.x2) - 1);
    if (x2 < x1) return;
    if (!t_.groups) {
      batch_.Add(x1, x2 + 1, y);
      return;
    }
    if (failed_ || list_.count == list_.capacity) return;
    list_.points[list_.count] = {Clamp16(x1), int16_t(y)};
    list_.widths[list_.count++] = int32_t(x2 - x1 + 1);
  }

 private:
  Target t_;
  uint32_t pixel_;
  uint32_t old_ = t_.gc->foreground;
  bool restore_ = false;
  bool failed_ = false;
  RegionBox box_;
  SpanList list_{0, 0, nullptr, nullptr};
  miSpanBatch batch_;
};

}  // namespace

void SetForeground(DrawableHeader *drawable, GCRecord *gc, uint32_t pixel) {
  uintptr_t value = pixel;
  ApplyGCValueList(gc, GCForeground, &value, false);
  ValidateGCForDrawable(drawable, gc);
}

// The point's x is implied by k and y: x dy - y dx = k.
int BuildEdge(double, double y0, double k, int dx, int dy, int xi, int yi, bool left, Edge *edge) {
  if (dy < 0) {
    dy = -dy;
    dx = -dx;
    k = -k;
  }
  const int64_t y = Ceil(y0);
  const int64_t xady = Ceil(k) + y * dx;
  int64_t x = xady <= 0 ? -((-xady) / dy) - 1 : (xady - 1) / dy;
  int64_t e = xady - x * dy;
  if (dx >= 0) {
    edge->signdx = 1;
    edge->stepx = dx / dy;
    edge->dx = dx % dy;
  } else {
    edge->signdx = -1;
    edge->stepx = -((-dx) / dy);
    edge->dx = (-dx) % dy;
    e = dy - e + 1;
  }
  edge->dy = dy;
  edge->x = int(x + (left ? 1 : 0) + xi);
  edge->e = int(e - dy);
  edge->height = 0;
  return int(y + yi);
}

int BuildPolygon(const FloatPoint *v, const EdgeSlope *slopes, int count, int xi, int yi, Edge *left, Edge *right,
                 int *leftCount, int *rightCount, int *height) {
  int top = 0, bottom = 0;
  double miny = v[0].y, maxy = v[0].y;
  for (int i = 1; i < count; ++i) {
    if (v[i].y < miny) {
      top = i;
      miny = v[i].y;
    }
    if (v[i].y >= maxy) {
      bottom = i;
      maxy = v[i].y;
    }
  }
  auto around = [count](int i, int d) { return (i + d + count) % count; };
  int clockwise = 1, slopeOffset = 0;
  const int before = around(top, -1);
  if (int64_t(slopes[before].dy) * slopes[top].dx > int64_t(slopes[top].dy) * slopes[before].dx) {
    clockwise = -1;
    slopeOffset = -1;
  }
  const int bottomRow = int(Ceil(maxy) + yi);
  int topRow = bottomRow, last = 0;
  // One chain of edges from the top vertex to the bottom one.
  auto chain = [&](Edge *edges, int direction, int offset, bool isLeft, bool first) {
    int n = 0;
    for (int i = top, s = around(top, offset); i != bottom; i = around(i, direction), s = around(s, direction)) {
      if (slopes[s].dy == 0) continue;
      const int y = BuildEdge(v[i].x, v[i].y, slopes[s].k, slopes[s].dx, slopes[s].dy, xi, yi, isLeft, &edges[n]);
      if (n) edges[n - 1].height = y - last;
      else if (first) topRow = y;
      ++n;
      last = y;
    }
    if (n) edges[n - 1].height = bottomRow - last;
    return n;
  };
  *rightCount = chain(right, clockwise, slopeOffset, false, true);
  *leftCount = chain(left, -clockwise, slopeOffset == 0 ? -1 : 0, true, false);
  *height = bottomRow - topRow;
  return topRow;
}

void FillEdgePair(const Target &t, uint32_t pixel, int y, int height, Edge *left, Edge *right, int leftCount,
                  int rightCount) {
  if (height <= 0) return;
  const int64_t ox = t.gc->translate ? t.drawable->x : 0, oy = t.gc->translate ? t.drawable->y : 0;
  PieceSpans spans(t, pixel, height);
  const RegionBox &box = spans.Box();
  int64_t row = y + oy;
  Edge l{}, r{};
  int li = 0, ri = 0, lh = 0, rh = 0;
  while ((li < leftCount || lh) && (ri < rightCount || rh) && row < box.y2) {
    if (!lh && li < leftCount) {
      l = left[li++];
      lh = std::max(l.height, 0);
    }
    if (!rh && ri < rightCount) {
      r = right[ri++];
      rh = std::max(r.height, 0);
    }
    const int h = std::min(lh, rh);
    lh -= h;
    rh -= h;
    const int64_t skip = std::clamp<int64_t>(box.y1 - row, 0, h);
    Advance(l, skip);
    Advance(r, skip);
    for (int64_t k = skip; k < h && row + k < box.y2; ++k) {
      if (r.x >= l.x) spans.Add(l.x + ox, r.x + ox, row + k);
      StepEdge(l);
      StepEdge(r);
    }
    row += h;
  }
}

void FillRect(const Target &t, uint32_t pixel, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return;
  if (!t.groups) {
    WireRectangle rect;
    if (!miDrawableRectangle(t.drawable, x, y, x + width, y + height, &rect)) return;
    WithForeground(t, pixel, [&] { t.gc->ops->PolyFillRectangle(t.drawable, t.gc, 1, &rect); });
    return;
  }
  const int64_t ox = t.gc->translate ? t.drawable->x : 0, oy = t.gc->translate ? t.drawable->y : 0;
  PieceSpans spans(t, pixel, height);
  const int64_t first = std::max<int64_t>(y + oy, spans.Box().y1), last = std::min<int64_t>(y + oy + height, spans.Box().y2);
  for (int64_t row = first; row < last; ++row) spans.Add(x + ox, x + ox + width - 1, row);
}

void OnePoint(const Target &t, uint32_t pixel, int x, int y) {
  if (t.gc->fillStyle == FillSolid && !t.groups) {
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) return;
    WirePoint p = {int16_t(x), int16_t(y)};
    WithForeground(t, pixel, [&] { t.gc->ops->PolyPoint(t.drawable, t.gc, 0, 1, &p); });
    return;
  }
  const int64_t ox = t.gc->translate ? t.drawable->x : 0, oy = t.gc->translate ? t.drawable->y : 0;
  PieceSpans spans(t, pixel, 1);
  spans.Add(x + ox, x + ox, y + oy);
}

SpanGroups *SetUpGroups(GCRecord *gc, SpanGroups *groups, int pointCount) {
  const unsigned op = gc->function;
  const bool careful = (op & 12) == 8 || (op & 3) == 2;
  if ((pointCount < 3 && gc->capStyle != CapRound) || !careful) return nullptr;
  miSpanGroupInit(&groups->foreground);
  miSpanGroupInit(&groups->background);
  groups->doubleDash = gc->lineStyle == LineDoubleDash;
  return groups;
}

void FlushGroups(DrawableHeader *drawable, GCRecord *gc, SpanGroups *groups) {
  if (!groups) return;
  if (groups->doubleDash) {
    const Target t = {drawable, gc, nullptr};
    WithForeground(t, gc->background, [&] { miSpanGroupPaint(drawable, gc, &groups->background); });
  }
  miSpanGroupFreeAll(&groups->background);
  miSpanGroupRelease(&groups->background);
  miSpanGroupPaint(drawable, gc, &groups->foreground);
  miSpanGroupFreeAll(&groups->foreground);
  miSpanGroupRelease(&groups->foreground);
}

}  // namespace mi_wide
