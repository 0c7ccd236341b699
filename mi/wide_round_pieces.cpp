// Round pieces of wide lines: discs of diameter line width for round caps
// and joins, stepped row by row by integer terms around an integer centre,
// or by double terms around a fractional one, optionally cut by one edge per
// face so that a cap or join covers only its half of the disc.
#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "drawable.h"
#include "wide_line_internal.h"

namespace mi_wide {

namespace {

// The row of an edge that is never reached.
constexpr int NoRow = 1 << 30;

struct Spans {
  ScreenPoint *points;
  int32_t *widths;
  int count = 0, capacity = 0;
  RegionBox box;
  // The disc is cut to the drawable.
  void Add(int64_t x, int64_t y, int64_t width) {
    if (y < box.y1 || y >= box.y2 || width <= 0 || count == capacity) return;
    int64_t x2 = std::min<int64_t>(x + width, box.x2);
    x = std::max<int64_t>(x, box.x1);
    if (x >= x2) return;
    points[count] = {int16_t(x), int16_t(y)};
    widths[count++] = int32_t(x2 - x);
  }
};

// The disc of diameter lw around the integer point (cx, cy).
void RoundSpansInt(int lw, int64_t cx, int64_t cy, Spans &out) {
  if (lw == 1) {
    out.Add(cx, cy, 1);
    return;
  }
  // The upper half goes out as computed, the lower half (mirrored rows)
  // afterwards in increasing y.
  int64_t y = lw / 2 + 1, x = 0;
  int64_t e = lw & 1 ? -((y << 2) + 3) : -(y << 3), ex = -4;
  struct Row {
    int64_t x, y, w;
  };
  Row *lower = static_cast<Row *>(ServerAlloc(long(lw) * long(sizeof(Row))));
  int lowerCount = 0;
  while (y) {
    e += (y << 3) - 4;
    while (e >= 0) {
      ++x;
      e += (ex = -((x << 3) + 4));
    }
    --y;
    int64_t w = (x << 1) + 1;
    if (e == ex && w > 1) --w;
    out.Add(cx - x, cy - y, w);
    if (y && (w > 1 || e != ex) && lower) lower[lowerCount++] = {cx - x, cy + y, w};
  }
  for (int i = lowerCount - 1; i >= 0; --i) out.Add(lower[i].x, lower[i].y, lower[i].w);
  ServerFree(lower);
}

// One clip edge of a fractional disc: its first row and which side it keeps.
struct ClipEdge {
  Edge edge{0, 0, 0, 0, 0, -1, 0};
  int row = NoRow;
  bool left = false;
};

// The disc of diameter lw around (xc, yc), cut by up to two edges.
void RoundSpansFloat(const Target &t, int lw, double xc, double yc, ClipEdge c1, ClipEdge c2, Spans &out) {
  int64_t xbase = int64_t(std::floor(xc));
  const double x0 = xc - double(xbase);
  int64_t ybase = Ceil(yc);
  const double y0 = yc - double(ybase);
  if (t.gc->translate) {
    xbase += t.drawable->x;
    ybase += t.drawable->y;
    for (ClipEdge *c : {&c1, &c2}) {
      c->edge.x += t.drawable->x;
      if (c->row != NoRow) c->row += t.drawable->y;
    }
  }
  const double xlk = x0 + x0 + 1.0, xrk = x0 + x0 - 1.0, yk = y0 + y0 - 1.0;
  const double radius = double(lw) / 2.0;
  int64_t y = int64_t(std::floor(radius - y0 + 1.0));
  ybase -= y;
  int64_t ymin = ybase, ymax = NoRow;
  bool minEdge[2] = {false, false};
  int64_t minRow[2] = {c1.row, c2.row};
  ClipEdge *clips[2] = {&c1, &c2};
  for (int i = 0; i < 2; ++i) {
    ClipEdge &c = *clips[i];
    if (c.edge.dy < 0) continue;
    if (c.edge.dy == 0) {
      if (c.left) minEdge[i] = true;
      else ymax = c.row;
      c.row = NoRow;
    } else if ((c.edge.signdx < 0) == c.left) {
      minEdge[i] = true;
    }
  }
  if (minEdge[0]) ymin = minEdge[1] && minRow[0] > minRow[1] ? minRow[1] : minRow[0];
  else if (minEdge[1]) ymin = minRow[1];
  double el = radius * radius - ((double(y) + y0) * (double(y) + y0)) - (x0 * x0);
  double er = el + xrk;
  int64_t xl = 1, xr = 0;
  if (x0 < 0.5) {
    xl = 0;
    el -= xlk;
  }
  auto row = [&] {
    int64_t xcl = xl + xbase, xcr = xr + xbase;
    for (ClipEdge *c : clips) {
      if (ybase != c->row) continue;
      if (c->left) xcl = std::max<int64_t>(xcl, c->edge.x);
      else xcr = std::min<int64_t>(xcr, c->edge.x);
      ++c->row;
      StepEdge(c->edge);
    }
    if (xcr >= xcl) out.Add(xcl, ybase, xcr - xcl + 1);
  };
  int64_t boty = y0 < -0.5 ? 1 : 0;
  if (ybase + y - boty > ymax) boty = ybase + y - ymax;
  while (y > boty) {
    const double k = double(y << 1) + yk;
    er += k;
    while (er > 0.0) {
      ++xr;
      er += xrk - double(xr << 1);
    }
    el += k;
    while (el >= 0.0) {
      --xl;
      el += double(xl << 1) - xlk;
    }
    --y;
    ++ybase;
    if (ybase >= ymin) row();
  }
  er = xrk - double(xr << 1) - er;
  el = double(xl << 1) - xlk - el;
  boty = int64_t(std::floor(-y0 - radius + 1.0));
  if (ybase + y - boty > ymax) boty = ybase + y - ymax;
  while (y > boty) {
    const double k = double(y << 1) + yk;
    er -= k;
    while (er >= 0.0 && xr >= 0) {
      --xr;
      er += xrk - double(xr << 1);
    }
    el -= k;
    while (el > 0.0 && xl <= 0) {
      ++xl;
      el += double(xl << 1) - xlk;
    }
    --y;
    ++ybase;
    if (ybase >= ymin) row();
  }
}

// The clip edge of a round piece on one face: for a cap the face's own
// line (through its point, or at k when the centre is fractional), for a
// join the line through the face point, or through its corner when that
// lies above.
ClipEdge FaceClip(const Face &face, bool isInt, bool join) {
  ClipEdge c;
  int dx = -face.dy, dy = face.dx;
  double xa = face.xa, ya = face.ya, k = isInt || join ? 0.0 : face.k;
  if (join && ya > 0) xa = ya = 0.0;
  bool left = true;
  if (dy < 0 || (dy == 0 && dx > 0)) {
    dx = -dx;
    dy = -dy;
    if (!join) {
      xa = -xa;
      ya = -ya;
    }
    left = !left;
  }
  if (dx == 0 && dy == 0) dy = 1;
  if (dy == 0) {
    c.row = int(Ceil(face.ya) + face.y);
    c.edge = {0, -32767, 0, 0, -1, 0, 0};
  } else {
    c.row = BuildEdge(xa, ya, k, dx, dy, face.x, face.y, !left, &c.edge);
    c.edge.height = 32767;
  }
  c.left = !left;
  return c;
}

}  // namespace

namespace {

// Paints one disc of diameter lw: around the integer point (xi, yi), or
// around (cx, cy) cut by the two clip edges.
void PaintRound(const Target &t, uint32_t pixel, bool isInt, int64_t xi, int64_t yi, double cx, double cy,
                ClipEdge c1, ClipEdge c2) {
  GCRecord *gc = t.gc;
  const int lw = gc->lineWidth;
  // A disc of diameter lw covers at most lw + 3 rows, one span each.
  Spans out;
  out.capacity = lw + 4;
  out.box = miDrawableSpanBox(t.drawable, gc);
  out.points = static_cast<ScreenPoint *>(ServerAlloc(long(out.capacity) * long(sizeof(ScreenPoint))));
  out.widths = static_cast<int32_t *>(ServerAlloc(long(out.capacity) * long(sizeof(int32_t))));
  if (out.points && out.widths) {
    if (isInt) {
      const int64_t ox = gc->translate ? t.drawable->x : 0, oy = gc->translate ? t.drawable->y : 0;
      RoundSpansInt(lw, xi + ox, yi + oy, out);
    } else {
      RoundSpansFloat(t, lw, cx, cy, c1, c2, out);
    }
  }
  if (!out.count || !out.points || !out.widths) {
    ServerFree(out.points);
    ServerFree(out.widths);
    return;
  }
  if (t.groups) {
    SpanList list = {out.count, out.capacity, out.points, out.widths};
    SpanGroups &g = *t.groups;
    const bool foreground = pixel == gc->foreground;
    miSpanGroupAdd(foreground ? &g.foreground : &g.background,
                   foreground ? (g.doubleDash ? &g.background : nullptr) : &g.foreground, &list);
    return;
  }
  WithForeground(t, pixel, [&] { gc->ops->PaintSpans(t.drawable, gc, out.count, out.points, out.widths, true); });
  ServerFree(out.points);
  ServerFree(out.widths);
}

// The face at the far end of a face's segment (a face's direction is the
// whole segment), its corner where that end's line meets the disc of
// diameter lw around the near end; false when the segment reaches past the
// disc.
bool FarFace(const Face &near, int lw, Face *far) {
  const double length2 = double(near.dx) * near.dx + double(near.dy) * near.dy;
  const double half = lw / 2.0, chord2 = half * half - length2;
  if (chord2 <= 0) return false;
  const double q = std::sqrt(chord2 / length2);
  *far = {-near.dy * q, near.dx * q, -near.dx, -near.dy, near.x + near.dx, near.y + near.dy, 0};
  return true;
}

}  // namespace

void RoundPiece(const Target &t, uint32_t pixel, Face *left, Face *right, double cx, double cy, bool isInt) {
  GCRecord *gc = t.gc;
  int64_t xi = 0, yi = 0;
  if (isInt) {
    xi = left ? left->x : right->x;
    yi = left ? left->y : right->y;
  }
  ClipEdge c1, c2;
  // Where the two colours of a double-dashed line meet, a cap or join keeps
  // to its own side of the faces.  Everywhere else the whole disc is drawn:
  // a segment shorter than half the width does not cover the half a clip
  // would leave out.
  const bool halves = gc->lineStyle == LineDoubleDash &&
                      ((gc->capStyle == CapRound && gc->joinStyle != JoinRound) ||
                       (gc->joinStyle == JoinRound && gc->capStyle == CapButt));
  // The part of a halved disc past the far end of a segment that short.
  Face beyond[2];
  int beyondCount = 0;
  if (halves) {
    if (isInt) {
      cx = double(xi);
      cy = double(yi);
    }
    for (const Face *face : {left, right})
      if (face && FarFace(*face, gc->lineWidth, &beyond[beyondCount])) ++beyondCount;
    if (left && right) {
      const double denom = -left->dx * double(right->dy) + right->dx * double(left->dy);
      Face *flipped = denom >= 0 ? left : right;
      flipped->xa = -flipped->xa;
      flipped->ya = -flipped->ya;
      c1 = FaceClip(*left, true, true);
      c2 = FaceClip(*right, true, true);
    } else if (left) {
      c1 = FaceClip(*left, isInt, false);
    } else if (right) {
      c2 = FaceClip(*right, isInt, false);
    }
    isInt = false;
  }
  PaintRound(t, pixel, isInt, xi, yi, cx, cy, c1, c2);
  for (int i = 0; i < beyondCount; ++i) PaintRound(t, pixel, false, 0, 0, cx, cy, FaceClip(beyond[i], true, false), {});
}

}  // namespace mi_wide
