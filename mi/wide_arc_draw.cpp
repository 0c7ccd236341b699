// One wide arc's outline into the span store: the arc's angle range cut
// into sweeps of the quadrants it covers, each sweep's rows taken from the
// whole ellipse's table and narrowed to the sweep by the lines of the faces
// at its ends and, near the minor axis of thin ellipses, by the tail of the
// inner curve; the faces' points recorded for the caps and joins.  Only the
// rows that can reach the store's bounds (the clip) are worked out, and the
// inner curve's tail and hooks of each row once for all dashes of an arc:
// a dash costs what the clip shows of it, not what the arc's size is.
#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "wide_arc_internal.h"

namespace mi_wide_arc {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double CubedRoot2 = 1.2599210498948732, CubedRoot4 = 1.5874010519681994;

// A radicand that rounding takes just below 0 gives 0 here; sqrt would give NaN, which Ceil would
// then turn into an int.
double Root(double v) { return v > 0 ? std::sqrt(v) : 0.0; }
int Ceil(double v) { return int(std::ceil(v)); }

// Sine and cosine of degrees, exact at 0 and 90.
double QSin(double d) { return d == 0.0 ? 0.0 : d == 90.0 ? 1.0 : std::sin(d * Pi / 180.0); }
// cos(Pi / 2) in doubles is a tiny non-zero number, so 90 degrees is answered apart to put a face
// there exactly on the centre column.
double QCos(double d) { return d == 0.0 ? 1.0 : d == 90.0 ? 0.0 : std::cos(d * Pi / 180.0); }

struct Range {
  double min, max;
};
// Both ends belong to the range, and min > max makes it empty: bounds with no whole row between
// them, such as 0.2 to 0.8, become {1, 0}, which holds no row.
struct IntRange {
  int min, max;
};
bool Within(double v, const Range &r) { return r.min <= v && v <= r.max; }
bool Within(int v, const IntRange &r) { return r.min <= v && v <= r.max; }

// A face's line as x in terms of y, since the code asks where a given row crosses it. A level face
// has no such form and leaves valid false, so valid is tested before At is used.
struct Line {
  double m = 0, b = 0;
  bool valid = false;
  double At(double y) const { return m * y + b; }
};

// For (3, 0) and (5, 4), m is -2 / -4 = 0.5 and b is 3, so At(4) gives 5 again.
Line LineThrough(double x1, double y1, double x2, double y2) {
  Line l;
  if (y1 == y2) return l;
  l.m = (x1 - x2) / (y1 - y2);
  l.b = x1 - y1 * l.m;
  l.valid = true;
  return l;
}

// The half axes w and h of the ideal ellipse, half the line width l, and the current sweep's ends
// in degrees. PrepareTerms leaves a0 and a1 unset; Quadrant sets them for each sweep.
struct Def {
  double w, h, l;
  double a0, a1;
};

// All of this depends on the arc and line width alone except left and right, the lines of the
// current sweep's end faces, which QuadrantBounds replaces for each sweep.
struct Terms {
  double tailY;
  double h2, w2, h4, w4, h2mw2, h2l, w2l;
  double fromIntX, fromIntY;
  Line left, right;
  int64_t yorgu, yorgl, xorg;
};

// Heights above the centre that a sweep covers on the ideal, inner and outer curves; right and
// left are the heights its a0 and a1 faces span, from inner to outer point. inneri and outeri hold
// the same inner and outer ranges as whole rows.
struct Bounds {
  Range ellipse, inner, outer, right, left;
  IntRange inneri, outeri;
};

// The ellipse height at which the inner point's own height stops rising and turns back, or 0 where
// it does not turn. With w = 100 and h = 20 it needs l * w >= 400: l = 3 gives 0, l = 10 a fold.
// The circle leaves first because h2mw2, the divisor below, is 0 for it.
double TailEllipseY(const Def &d, const Terms &t) {
  if (d.w == d.h) return 0.0;
  double v = d.l * d.w;
  if (d.w > d.h ? v < t.h2 : v > t.h2) return 0.0;
  v = 2.0 * d.h * v;
  v = (CubedRoot4 * t.h2 - std::cbrt(v * v)) / t.h2mw2;
  return v > 0.0 ? d.h / CubedRoot2 * std::sqrt(v) : 0.0;
}

void PrepareTerms(const Arc &arc, int lw, Def *d, Terms *t) {
  d->w = arc.width / 2.0;
  d->h = arc.height / 2.0;
  d->l = lw / 2.0;
  t->h2 = d->h * d->h;
  t->w2 = d->w * d->w;
  t->h4 = t->h2 * t->h2;
  t->w4 = t->w2 * t->w2;
  t->h2l = t->h2 * d->l;
  t->w2l = t->w2 * d->l;
  t->h2mw2 = t->h2 - t->w2;
  // An odd size puts the centre between two pixels. For height 5 at y = 0 the centre is 2.5, so
  // yorgu is 2, yorgl is 3, and row 0 of either half lies 0.5 from the centre; for an even height
  // both halves share row 0.
  t->fromIntX = (arc.width & 1) ? 0.5 : 0.0;
  t->fromIntY = (arc.height & 1) ? 0.5 : 0.0;
  t->xorg = int64_t(arc.x) + (arc.width >> 1);
  t->yorgu = int64_t(arc.y) + (arc.height >> 1);
  t->yorgl = t->yorgu + (arc.height & 1);
  // Comes last because TailEllipseY reads h2 and h2mw2 from the terms set above.
  t->tailY = TailEllipseY(*d, *t);
}

// Length of the ellipse's normal (x * h2, y * w2). Where it is 0 the numerators of the four
// functions below are 0 too, so 1 makes the offset 0 instead of NaN.
double Norm(double x, double y, const Terms &t) {
  const double n = std::sqrt(x * x * t.h4 + y * y * t.w4);
  return n > 0 ? n : 1.0;
}
// The four functions move an ellipse point by l along its unit normal, outward or inward. On a
// circle of radius 10 with l = 2, the point (6, 8) has Norm 1000, so it moves out by (1.2, 1.6) to
// (7.2, 9.6), which is 12 from the centre.
double OuterX(double x, double y, const Terms &t) { return x + (x * t.h2l) / Norm(x, y, t); }
double OuterY(double x, double y, const Terms &t) { return y + (y * t.w2l) / Norm(x, y, t); }
double InnerX(double x, double y, const Terms &t) { return x - (x * t.h2l) / Norm(x, y, t); }
double InnerY(double x, double y, const Terms &t) { return y - (y * t.w2l) / Norm(x, y, t); }
double InnerYAtY(double y, const Def &d, const Terms &t) {
  const double x = (d.w / d.h) * Root(t.h2 - y * y);
  return InnerY(x, y, t);
}

// Sets the bounds and face lines of the sweep d.a0 to d.a1. The angles are the ellipse's
// parameter, with the point at (cos * w, sin * h), and not the direction seen from the centre.
void QuadrantBounds(const Def &d, Bounds *b, Terms *t, Face *right, Face *left) {
  b->ellipse.min = QSin(d.a0) * d.h;
  b->ellipse.max = QSin(d.a1) * d.h;
  // The computed sine and cosine of 45 degrees may differ in the last bit; on a circle x is taken
  // from y so that the point lies exactly on the diagonal.
  const double exMin = d.a0 == 45 && d.w == d.h ? b->ellipse.min : QCos(d.a0) * d.w;
  const double exMax = d.a1 == 45 && d.w == d.h ? b->ellipse.max : QCos(d.a1) * d.w;
  b->outer.min = OuterY(exMin, b->ellipse.min, *t);
  b->outer.max = OuterY(exMax, b->ellipse.max, *t);
  b->inner.min = InnerY(exMin, b->ellipse.min, *t);
  b->inner.max = InnerY(exMax, b->ellipse.max, *t);
  const double oxMin = OuterX(exMin, b->ellipse.min, *t), oxMax = OuterX(exMax, b->ellipse.max, *t);
  const double ixMin = InnerX(exMin, b->ellipse.min, *t), ixMax = InnerX(exMax, b->ellipse.max, *t);
  // The faces in the quadrant's own frame (y upward); mirrored later.
  if (right) {
    right->counterClock = {oxMin, b->outer.min};
    right->center = {exMin, b->ellipse.min};
    right->clock = {ixMin, b->inner.min};
  }
  if (left) {
    left->clock = {oxMax, b->outer.max};
    left->center = {exMax, b->ellipse.max};
    left->counterClock = {ixMax, b->inner.max};
  }
  // The face ranges and lines need the inner heights as they belong to a0 and a1, so they are made
  // before the swap below loses that order.
  b->left = {b->inner.max, b->outer.max};
  b->right = {b->inner.min, b->outer.min};
  t->right = LineThrough(ixMin, b->inner.min, oxMin, b->outer.min);
  t->left = LineThrough(ixMax, b->inner.max, oxMax, b->outer.max);
  // The inner curve can run downward while the ellipse rises: with h = 5 and l = 8, a sweep from 0
  // to 90 degrees has inner heights 0 and 5 - 8 = -3.
  if (b->inner.min > b->inner.max) std::swap(b->inner.min, b->inner.max);
  // If the inner curve turns inside the sweep, its extreme height is at neither end, so the
  // turning point widens the range as well. The clamp moves a turning point outside the sweep to
  // one of its ends, which adds nothing new.
  const double tailY = std::clamp(t->tailY, std::min(b->ellipse.min, b->ellipse.max), b->ellipse.max);
  const double innerTail = InnerYAtY(tailY, d, *t);
  b->inner.min = std::min(b->inner.min, innerTail);
  b->inner.max = std::max(b->inner.max, innerTail);
  // Whole rows y whose height y + fromIntY is in the range: 0.2 to 3.7 with an offset of 0.5 gives
  // rows 0 to 3, at heights 0.5 to 3.5.
  b->inneri = {Ceil(b->inner.min - t->fromIntY), int(std::floor(b->inner.max - t->fromIntY))};
  b->outeri = {Ceil(b->outer.min - t->fromIntY), int(std::floor(b->outer.max - t->fromIntY))};
}

// The hook of a non-circle at height y, which depends on the ellipse alone:
// the ellipse y it comes from, the sign that says on which side it applies,
// and its inner x.
RowMemo::Hook HookAt(double y, const Def &d, const Terms &t) {
  // c is the ellipse height whose centre of curvature lies at height y, and x is where the normal
  // from that ellipse point crosses y. Circles must not come here, as h2mw2 would be 0.
  const double v = (t.h4 * y) / t.h2mw2;
  const double c = v >= 0 ? std::cbrt(v) : -std::cbrt(-v);
  const double g = c * c * c * t.h2mw2 - t.h2 * y * (3 * c * c - 2 * t.h2);
  const double x = c == 0 ? 0.0 : (t.h2 * y - c * t.h2mw2) * Root(t.h2 - c * c) / (d.h * d.w * c);
  return {c, g, x};
}

// RowSpans asks with left true for a row's inner edge and with left false for its outer edge,
// where the sweep's own curve does not give one. The hook wins when its ellipse point is in the
// sweep and g has the matching sign; otherwise a face line gives the edge.
double HookX(double y, const RowMemo::Hook *hook, const Def &d, const Bounds &b, const Terms &t, bool left) {
  // The circle test must come first: for circles Sweep::Hook passes a null hook, which the rest of
  // this condition would read.
  if (d.w != d.h && Within(hook->c, b.ellipse) && ((left && hook->g > 0) || (!left && hook->g < 0))) {
    if (hook->c == 0) return left ? d.w - d.l : d.w + d.l;
    return hook->x;
  }
  if (left) {
    if (t.left.valid && Within(y, b.left)) return t.left.At(y);
    return t.right.valid ? t.right.At(y) : d.w - d.l;
  }
  if (t.right.valid && Within(y, b.right)) return t.right.At(y);
  return t.left.valid ? t.left.At(y) : d.w - d.l;
}

// The inner x at height K on the tail of the inner curve, as one or two
// candidates that depend on the ellipse alone (the faces choose between two).
RowMemo::Tail TailAt(double K, const Def &d, const Terms &t) {
  const double w = d.w, h = d.h, r = d.l, rs = r * r, Hs = t.h2, WH = -t.h2mw2;
  double Nk = w * r;
  const double Vk = (Nk * Hs) / (WH + WH), Hf = t.h4;
  Nk = (Hf - Nk * Nk) / WH;
  // On the axis, the ellipse point at height 0 gives w - r, and the one with y * y = -Nk also has
  // its inner point there if it is below the top. For w = 10, h = 5, r = 4, Nk is (625 - 1600) /
  // 75 = -13, and the candidates are 6.93 - 1.73 = 5.20 and 10 - 4 = 6.
  if (K == 0.0) {
    if (Nk < 0.0 && -Nk < Hs) return {2, w * std::sqrt(1 + Nk / Hs) - Root(rs + Nk), w - r};
    return {1, w - r, 0.0};
  }
  // The ellipse height y whose inner point is at K solves (Hf + WH * y * y) * (y - K)^2 = (w * r *
  // y)^2. This quartic is split into two quadratics, with root sums K - A and K + A and root
  // products Z + T and Z - T, where Z is a real root of the resolvent cubic.
  const double Fk = Hf / WH, hepp = h + Epsilon, hepm = h - Epsilon;
  const double N = (K * K + Nk) / 6.0, Nc = N * N * N, Vr = Vk * K;
  double xs[2] = {0.0, 0.0};
  int found = 0;
  double t3 = Nc + Vr * Vr, dd = Nc + t3, bb, Z;
  int flip;
  // A negative dd means the cubic has three real roots, found through the cosine; otherwise cube
  // roots give the one needed. flip records which roots of the quadratics may count below.
  if (dd < 0.0) {
    dd = Nc;
    bb = N;
    if ((bb < 0.0) == (t3 < 0.0)) {
      bb = -bb;
      dd = -dd;
    }
    // Rounding can push the ratio just past 1 or -1, where acos would return NaN; hence the clamp.
    Z = N - 2.0 * bb * std::cos(std::acos(std::clamp(-t3 / dd, -1.0, 1.0)) / 3.0);
    flip = (Z < 0.0) == (Vr < 0.0) ? 2 : 1;
  } else {
    dd = Vr * std::sqrt(dd);
    Z = N + std::cbrt(t3 + dd) + std::cbrt(t3 - dd);
    flip = 0;
  }
  const double A = Root((Z + Z) - Nk), T = A != 0 ? (Fk - Z) * K / A : 0.0;
  // The ellipse's x at y less the level leg of a line of length r that ends at height K: with r =
  // 5 and K three below y, the leg is 4. A root within Epsilon of the top counts as the top.
  auto inner = [&](double y) {
    if (y > hepm) y = h;
    const double q = y / h;
    return w * Root(1 - q * q) - Root(rs - (K - y) * (K - y));
  };
  bool solution = false;
  bb = -A + K;
  dd = bb * bb - 4 * (Z + T);
  if (dd >= 0 && flip == 2) {
    const double y = (bb + std::sqrt(dd)) / 2;
    if (y >= 0.0 && y < hepp) {
      solution = true;
      xs[found++] = inner(y);
    }
  }
  bb = A + K;
  dd = bb * bb - 4 * (Z - T);
  // With no root so far, a negative dd is taken as a double root missed by rounding, so that y =
  // bb / 2 can still be tried.
  if (dd < 0 && !solution) dd = 0.0;
  if (dd >= 0) {
    dd = std::sqrt(dd);
    double y = (bb + dd) / 2;
    if (y < hepp && found < 2) xs[found++] = inner(y);
    y = (bb - dd) / 2;
    if (y >= 0.0 && flip == 1 && found < 2) xs[found++] = inner(y);
  }
  // If every root was rejected, the single candidate is the 0.0 that xs started with.
  return {found > 1 ? 2 : 1, xs[0], xs[1]};
}

// The second candidate is used where the row crosses a face's heights outside the curve range
// tested, and both candidates lie on the same side of the centre: not negative for the left face,
// not positive for the right.
double TailX(double K, const RowMemo::Tail &tail, const Bounds &b, const Terms &t) {
  if (tail.n < 2) return tail.x0;
  if (t.left.valid && Within(K, b.left) && !Within(K, b.outer) && tail.x0 >= 0.0 && tail.x1 >= 0.0) return tail.x1;
  if (t.right.valid && Within(K, b.right) && !Within(K, b.inner) && tail.x0 <= 0.0 && tail.x1 <= 0.0) return tail.x1;
  return tail.x0;
}

// Borrows Quadrant's locals and the memo for one sweep; d, b and t must describe that sweep before
// any row is asked for.
struct Sweep {
  SpanStore &store;
  RowMemo &memo;
  const Def &d;
  const Bounds &b;
  const Terms &t;

  double Hook(int y, bool left) {
    const double yy = y + t.fromIntY;
    if (d.w == d.h) return HookX(yy, nullptr, d, b, t, left);
    // The memo holds just the part that depends on ellipse and row; this sweep's bounds and faces
    // are applied afterwards, so sweeps and dashes can share an entry.
    const RowMemo::Hook hook = memo.HookOf(y, [&] { return HookAt(yy, d, t); });
    return HookX(yy, &hook, d, b, t, left);
  }
  double Tail(int y) {
    const double yy = y + t.fromIntY;
    return TailX(yy, memo.TailOf(y, [&] { return TailAt(yy, d, t); }), b, t);
  }

  // Paints row y in the quadrants of mask: 1 upper right, 2 upper left, 4 lower left, 8 lower
  // right. Pieces are relative to the centre column, and the left one is turned into distances: lx
  // = -12, lw = 4 gives loutx 12 and linx 8, painting [xorg - 12, xorg - 8). The table's edges
  // hold in rows the sweep's curves reach; elsewhere a hook or face replaces them.
  void RowSpans(int y, int lx, int lw, int rx, int rw, int mask) {
    int linx, loutx, rinx, routx;
    const double yy = y + t.fromIntY;
    if (Within(y, b.inneri)) {
      linx = -(lx + lw);
      rinx = rx;
    } else {
      double x = Hook(y, true);
      // A face crossing the row may reach nearer the centre than the hook, so the smaller x wins;
      // for the outer edge below the larger one does.
      if (t.right.valid && Within(yy, b.right)) x = std::min(x, t.right.At(yy));
      // Both sides round with Ceil, so a pixel on a span's left edge is in and one on its right
      // edge is out. With fromIntX 0.5 and x 7.2, linx is 6 and rinx is 8.
      linx = -Ceil(t.fromIntX - x);
      rinx = Ceil(t.fromIntX + x);
    }
    if (Within(y, b.outeri)) {
      loutx = -lx;
      routx = rx + rw;
    } else {
      double x = Hook(y, false);
      if (t.left.valid && Within(yy, b.left)) x = std::max(x, t.left.At(yy));
      loutx = -Ceil(t.fromIntX - x);
      routx = Ceil(t.fromIntX + x);
    }
    // Edges that meet or cross leave nothing to paint on that side; the other side is judged
    // separately.
    if (routx > rinx) {
      if (mask & 1) store.Add(t.yorgu - y, t.xorg + rinx, t.xorg + routx);
      if (mask & 8) store.Add(t.yorgl + y, t.xorg + rinx, t.xorg + routx);
    }
    if (loutx > linx) {
      if (mask & 2) store.Add(t.yorgu - y, t.xorg - loutx, t.xorg - linx);
      if (mask & 4) store.Add(t.yorgl + y, t.xorg - loutx, t.xorg - linx);
    }
  }

  // Row 0, where the left face may cut the axis nearer the centre than the table's inner edge. The
  // outer ends stay put: rx = 5, rw = 4 ends at 9, and with rx moved to 3, rw becomes 6.
  void CentreRowSpans(int lx, int lw, int rx, int rw, int mask) {
    if (Within(0, b.inneri) && t.left.valid && Within(0.0, b.left) && t.left.b > 0) {
      const double x = std::min(d.w - d.l, t.left.b);
      lw = Ceil(t.fromIntX - x) - lx;
      rw += rx;
      rx = Ceil(t.fromIntX + x);
      rw -= rx;
    }
    RowSpans(0, lx, lw, rx, rw, mask);
  }

  // Paints what the inner curve adds after crossing the centre column: the left quadrants' piece
  // then lies right of it, at [0, lw), and the right quadrants' piece left of it, at [-rw, 0).
  void TailRowSpans(int y, int lw, int rw, int mask) {
    if (Within(y, b.outeri)) {
      RowSpans(y, 0, lw, -rw, rw, mask);
      return;
    }
    if (d.w == d.h) return;
    const double yy = y + t.fromIntY, x = Tail(y);
    if (yy == 0.0 && x == -rw - t.fromIntX) return;
    if (t.right.valid && Within(yy, b.right)) {
      double rx = x;
      const double lx = -x, along = t.right.At(yy);
      if (along >= -rw - t.fromIntX && along <= rx) rx = along;
      int n = Ceil(t.fromIntX + lx);
      if (lw > n) {
        if (mask & 2) store.Add(t.yorgu - y, t.xorg + n, t.xorg + lw);
        if (mask & 4) store.Add(t.yorgl + y, t.xorg + n, t.xorg + lw);
      }
      n = Ceil(t.fromIntX + rx);
      if (n > -rw) {
        if (mask & 1) store.Add(t.yorgu - y, t.xorg - rw, t.xorg + n);
        if (mask & 8) store.Add(t.yorgl + y, t.xorg - rw, t.xorg + n);
      }
    }
    // The row is outside outeri here, so the widths of 0 are not used as outer edges: RowSpans
    // takes those from Hook, and the tail serves as the inner edge.
    RowSpans(y, Ceil(t.fromIntX - x), 0, Ceil(t.fromIntX + x), 0, mask);
  }
};

// The rows y of the sweep (mask bits 0 and 1 paint row yorgu - y, bits 2
// and 3 row yorgl + y) that can reach the store's bounds.
RowRanges ReachingRows(const Terms &t, int mask, const RegionBox &b) {
  // Solves y1 <= yorgu - y < y2 for y: with yorgu 100 and a box from 90 to 95, y runs from 6 to
  // 10. A half that the mask leaves out passes the empty range 1 to 0.
  const bool upper = mask & 3, lower = mask & 0xC;
  return RowRanges(upper ? t.yorgu - b.y2 + 1 : 1, upper ? t.yorgu - b.y1 : 0, lower ? b.y1 - t.yorgl : 1,
                   lower ? b.y2 - 1 - t.yorgl : 0);
}

// Each row y from `from` down to `to` that can reach the store, highest
// first; the others would paint nothing.
template <typename Row>
void EachReachingRow(const RowRanges &rows, int64_t from, int64_t to, Row row) {
  // The ranges are ascending and apart, so going from last to first meets each row once; a range
  // outside [to, from] runs no step.
  for (int i = rows.count; --i >= 0;)
    for (int64_t y = std::min(from, rows.range[i].hi), last = std::max(to, rows.range[i].lo); y >= last; --y)
      row(int(y));
}

// Paints one sweep in all quadrants of mask at once, since they are mirror images. It overwrites
// d's angles and t's face lines, and fills in the faces that are not null.
void Quadrant(SpanStore &store, RowMemo &memo, Def &d, Terms &t, int a0, int a1, int mask, Face *right, Face *left,
              const SpanTable &table) {
  d.a0 = a0 / 64.0;
  d.a1 = a1 / 64.0;
  Bounds b;
  QuadrantBounds(d, &b, &t, right, left);
  const int miny = Ceil(std::min(b.inner.min, b.outer.min) - t.fromIntY);
  const int maxy = int(std::floor(std::max(b.inner.max, b.outer.max) - t.fromIntY));
  Sweep s{store, memo, d, b, t};
  const RowRanges reach = ReachingRows(t, mask, store.Bounds());
  // Rows from the top of the outline down: the one-piece rows (yh and
  // below are not), the two-piece rows (yb and below are not), the centre
  // row, then the rows inside the inner curve's reach.
  const int top = table.top ? 1 : 0, k = table.k;
  // With k = 12, count1 = 3 and count2 = 7, rows 12 to 10 have one piece a side, rows 9 to 3 have
  // two, and row 2 is the bottom row. The table lists them in that order, after the top row if
  // there is one.
  const int yh = k - table.count1, yb = yh - table.count2;
  // The single top pixel lies on the centre column, shared by both upper quadrants, so the first
  // quadrant alone paints it, when its sweep reaches 90 degrees.
  if (table.top && a1 == 90 * 64 && (mask & 1)) store.Add(t.yorgu - k - 1, t.xorg, t.xorg + 1);
  EachReachingRow(reach, std::min(k, maxy), std::max(yh + 1, miny), [&](int y) {
    const SpanRow *row = &table.rows[top + (k - y)];
    // The undivided row is split at the centre column, so that each quadrant paints just its own
    // half.
    s.RowSpans(y, row->lx, -row->lx, 0, row->lx + row->lw, mask);
    if (row->rw + row->rx) s.TailRowSpans(y, -row->rw, -row->rx, mask);
  });
  if (yh < miny) return;
  if (table.hole && yh <= maxy) s.RowSpans(yh, 0, 0, 0, 1, mask & 0xC);
  EachReachingRow(reach, std::min(yh, maxy), std::max(yb + 1, miny), [&](int y) {
    const SpanRow *row = &table.rows[top + table.count1 + (yh - y)];
    s.RowSpans(y, row->lx, row->lw, row->rx, row->rw, mask);
  });
  if (yb < miny) return;
  int tail = yb;
  if (table.bottom && yb <= maxy) {
    const SpanRow *row = &table.rows[top + table.count1 + table.count2];
    int m = mask;
    if (yb == miny) m &= 0xC;
    if (row->rw <= 0) {
      s.CentreRowSpans(row->lx, -row->lx, 0, row->lx + row->lw, m);
      if (row->rw + row->rx) s.TailRowSpans(yb, -row->rw, -row->rx, m);
    } else {
      s.CentreRowSpans(row->lx, row->lw, row->rx, row->rw, m);
    }
    // The bottom row is done; the loop below must start one row lower.
    --tail;
  }
  EachReachingRow(reach, tail, miny, [&](int y) {
    const double yy = y + t.fromIntY;
    double x;
    if (d.w == d.h) {
      const double r = d.w - d.l;
      // Negative because the inner circle's far side, across the centre, is the edge here.
      x = -Root(r * r - yy * yy);
    } else {
      x = s.Tail(y);
      if (t.left.valid && Within(yy, b.left)) x = std::min(x, t.left.At(yy));
      if (t.right.valid && Within(yy, b.right)) x = std::min(x, t.right.At(yy));
    }
    // Pieces of width 0 paint nothing where both curves reach the row; something appears where
    // RowSpans replaces an edge by a hook or a face.
    s.RowSpans(y, Ceil(t.fromIntX - x), 0, Ceil(t.fromIntX + x), 0, mask);
  });
}

// Quadrant q's image of a point of the first quadrant, y turned downward.
void Mirror(int q, FloatPoint *p) {
  // The second flip of y turns it downward: (3, 4) becomes (3, -4) for quadrant 0 and (-3, 4) for
  // quadrant 2.
  if (q == 1 || q == 2) p->x = -p->x;
  if (q == 2 || q == 3) p->y = -p->y;
  p->y = -p->y;
}

}  // namespace

RowMemo::~RowMemo() { ServerFree(entries_); }

void RowMemo::Use(int lw, int width, int height, const RowRanges &rows) {
  auto same = [&](const RowRanges &r) {
    if (r.count != rows_.count) return false;
    for (int i = 0; i < r.count; ++i)
      if (r.range[i].lo != rows_.range[i].lo || r.range[i].hi != rows_.range[i].hi) return false;
    return true;
  };
  // The same ellipse and rows keep their entries, since the stamp stays. Otherwise a new stamp
  // makes every entry stale without clearing the array.
  if (lw == lw_ && width == width_ && height == height_ && same(rows)) return;
  lw_ = lw;
  width_ = width;
  height_ = height;
  rows_ = rows;
  int64_t need = 0;
  for (int i = 0; i < rows.count; ++i) need += rows.range[i].hi - rows.range[i].lo + 1;
  if (need > capacity_) {
    ServerFree(entries_);
    entries_ = static_cast<Entry *>(ServerAllocZeroed(long(need) * long(sizeof(Entry))));
    capacity_ = entries_ ? need : 0;
    stamp_ = 0;
  }
  // Stamps of 0 are never current: a stamp that wraps round starts afresh.
  if (++stamp_ == 0) {
    std::fill(entries_, entries_ + capacity_, Entry{});
    stamp_ = 1;
  }
  // Without memory no row counts as kept: Find returns null and each value is computed anew, with
  // the same result.
  if (!entries_) rows_ = RowRanges(1, 0, 1, 0);
}

// The ranges are packed one after another: for [-5, -2] and [3, 6], row 4 is entry 4 + 1 = 5.
RowMemo::Entry *RowMemo::Find(int y) {
  int64_t at = 0;
  for (int i = 0; i < rows_.count; ++i) {
    const RowRanges::Range &r = rows_.range[i];
    if (y >= r.lo && y <= r.hi) return &entries_[at + (y - r.lo)];
    at += r.hi - r.lo + 1;
  }
  return nullptr;
}

void WideArcDraw(SpanStore &store, RowMemo &memo, const Arc &arc, int lw, int a0, int a1, Face *right, Face *left) {
  SpanTable *table = WideEllipseSpans(lw, arc);
  // Without a table nothing is drawn and the faces stay as the caller left them.
  if (!table) return;
  if (a1 < a0) a1 += FullCircle;
  const int startq = a0 / (90 * 64);
  // The - 1 keeps an arc that ends exactly on an axis out of the next quadrant: an end of 5760
  // gives quadrant 0. After the end was raised, endq may exceed 3.
  int endq = a0 == a1 ? startq : (a1 - 1) / (90 * 64);
  // A band is the part of one quadrant the arc covers, folded into the first quadrant's angles.
  // Five are possible, because an arc can start and end in the same quadrant after going round.
  struct Band {
    int a0, a1, mask;
  } band[5], sweep[20];
  int bands = 0, sweeps = 0;
  int rightq = -1, leftq = -1, righta = 0, lefta = 0;
  for (int curq = startq;;) {
    int q0 = 0, q1 = 0;
    switch (curq) {
      case 0:
        q0 = a0 > 90 * 64 ? 0 : a0;
        q1 = a1 < 360 * 64 ? std::min(a1, 90 * 64) : 90 * 64;
        // An arc that goes round can visit quadrant 0 again with a0 reset to 0; rightq < 0 keeps
        // that visit from replacing the real start.
        if (curq == startq && a0 == q0 && rightq < 0) {
          righta = q0;
          rightq = curq;
        }
        if (curq == endq && a1 == q1) {
          lefta = q1;
          leftq = curq;
        }
        break;
      case 1:
        // Quadrants 1 and 3 are mirrored, so the arc's start becomes the band's upper end: 60 to
        // 120 degrees gives 60 to 90 in both quadrant 0 and quadrant 1.
        q0 = a1 < 90 * 64 ? 0 : 180 * 64 - std::min(a1, 180 * 64);
        q1 = a0 > 180 * 64 ? 90 * 64 : 180 * 64 - std::max(a0, 90 * 64);
        if (curq == startq && 180 * 64 - a0 == q1) {
          righta = q1;
          rightq = curq;
        }
        if (curq == endq && 180 * 64 - a1 == q0) {
          lefta = q0;
          leftq = curq;
        }
        break;
      case 2:
        q0 = a0 > 270 * 64 ? 0 : std::max(a0, 180 * 64) - 180 * 64;
        q1 = a1 < 180 * 64 ? 90 * 64 : std::min(a1, 270 * 64) - 180 * 64;
        if (curq == startq && a0 - 180 * 64 == q0) {
          righta = q0;
          rightq = curq;
        }
        if (curq == endq && a1 - 180 * 64 == q1) {
          lefta = q1;
          leftq = curq;
        }
        break;
      case 3:
        q0 = a1 < 270 * 64 ? 0 : 360 * 64 - std::min(a1, 360 * 64);
        q1 = 360 * 64 - std::max(a0, 270 * 64);
        if (curq == startq && 360 * 64 - a0 == q1) {
          righta = q1;
          rightq = curq;
        }
        if (curq == endq && 360 * 64 - a1 == q0) {
          lefta = q0;
          leftq = curq;
        }
        break;
    }
    if (bands < 5) band[bands++] = {q0, q1, 1 << curq};
    if (curq == endq) break;
    // Past 360 degrees the rest is rebased: 300 to 420 degrees gives 0 to 60 in quadrant 3, then
    // goes on as 0 to 60 in quadrant 0.
    if (++curq == 4) {
      a0 = 0;
      a1 -= 360 * 64;
      curq = 0;
      endq -= 4;
    }
  }
  // Cuts the bands where the set of quadrants changes. Bands 30 to 90 in quadrant 0 and 60 to 90
  // in quadrant 1 give a sweep 30 to 60 with mask 1, then 60 to 90 with mask 3.
  for (;;) {
    int q0 = 90 * 64, q1 = 0, mask = 0;
    for (int i = 0; i < bands; ++i)
      if (band[i].a0 <= q0) {
        q0 = band[i].a0;
        q1 = band[i].a1;
        mask = band[i].mask;
      }
    if (!mask) break;
    for (int i = 0; i < bands; ++i)
      if (!(mask & band[i].mask)) {
        if (band[i].a0 == q0) {
          q1 = std::min(q1, band[i].a1);
          mask |= band[i].mask;
        } else if (band[i].a0 < q1) {
          q1 = band[i].a0;
        }
      }
    if (sweeps < 20) sweep[sweeps++] = {q0, q1, mask};
    for (int i = 0; i < bands; ++i)
      if (band[i].a0 == q0) {
        band[i].a0 = q1;
        // A used-up band is parked above 90 degrees, where the search no longer finds it; the loop
        // ends when all are.
        if (band[i].a0 == band[i].a1) band[i].a1 = band[i].a0 = 90 * 64 + 1;
      }
  }
  Def d;
  Terms t;
  PrepareTerms(arc, lw, &d, &t);
  // Every row the outline has lies within k + 2 of the centre.
  const RegionBox &box = store.Bounds();
  const int64_t limit = int64_t(table->k) + 2;
  // The rows of both halves are taken whatever quadrants this dash covers, so that dashes of the
  // same arc pass equal rows and the memo keeps its entries.
  memo.Use(lw, arc.width, arc.height,
           RowRanges(std::max(t.yorgu - box.y2 + 1, -limit), std::min(t.yorgu - box.y1, limit),
                     std::max(box.y1 - t.yorgl, -limit), std::min(box.y2 - 1 - t.yorgl, limit)));
  bool flipRight = false, flipLeft = false, copyEnd = false;
  for (int j = 0; j < sweeps; ++j) {
    const int mask = sweep[j].mask;
    Face *passRight = nullptr, *passLeft = nullptr;
    if (rightq >= 0 && (mask & (1 << rightq))) {
      if (sweep[j].a0 == righta) {
        passRight = right;
      } else if (sweep[j].a1 == righta) {
        // In a mirrored quadrant the arc's start is the sweep's upper end, so the face is filled
        // as a left one and its clock and counterClock are exchanged at the end.
        passLeft = right;
        flipRight = true;
      }
    }
    if (leftq >= 0 && (mask & (1 << leftq))) {
      if (sweep[j].a1 == lefta) {
        if (passLeft) copyEnd = true;
        passLeft = left;
      } else if (sweep[j].a0 == lefta) {
        // Both arc ends may fold onto one end of the sweep, as for 60 to 120 degrees. Quadrant
        // takes a single face there, so left gets it and right is copied from it.
        if (passRight) copyEnd = true;
        passRight = left;
        flipLeft = true;
      }
    }
    Quadrant(store, memo, d, t, sweep[j].a0, sweep[j].a1, mask, passRight, passLeft, *table);
  }
  // Must come before the mirroring, while left is still in the first quadrant's frame; each face
  // is then mirrored into its own quadrant.
  if (copyEnd && right && left) *right = *left;
  if (right && rightq >= 0) {
    Mirror(rightq, &right->clock);
    Mirror(rightq, &right->center);
    Mirror(rightq, &right->counterClock);
    if (flipRight) std::swap(right->clock, right->counterClock);
  }
  if (left && leftq >= 0) {
    Mirror(leftq, &left->counterClock);
    Mirror(leftq, &left->center);
    Mirror(leftq, &left->clock);
    if (flipLeft) std::swap(left->clock, left->counterClock);
  }
}

}  // namespace mi_wide_arc
