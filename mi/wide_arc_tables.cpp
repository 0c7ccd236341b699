// The per-row outline of whole wide ellipses: circles by integer midpoint
// stepping of the outer and the inner circle, other ellipses by solving the
// quartic of the inner curve row by row; tables kept in a small cache of the
// shapes last drawn and one entry for the last tall one (registered as a
// resource of the server, freed with the generation), and whole wide ellipses
// drawn from them directly.
#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "drawable.h"
#include "gc.h"
#include "mi_gc.h"
#include "mi_span_batch.h"
#include "resource.h"
#include "wide_arc_internal.h"

namespace mi_wide_arc {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int CacheSize = 25, CachedHeight = 1500;

// A root of something that rounding may have made slightly negative.
double Root(double v) { return v > 0 ? std::sqrt(v) : 0.0; }

}  // namespace

// Exact at multiples of 90, where the library cosine of a rounded Pi / 2 would be tiny but not 0.
// The double fmod brings negative quarters into 0 to 3: -90 gives q = -1, then n = 3, and the
// result 0.
double DegreeCos(double a) {
  const double q = a / 90.0;
  if (std::floor(q) == q) {
    const int n = int(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
    return n == 0 ? 1.0 : n == 2 ? -1.0 : 0.0;
  }
  return std::cos(a * (Pi / 180.0));
}

double DegreeSin(double a) {
  const double q = a / 90.0;
  if (std::floor(q) == q) {
    const int n = int(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
    return n == 1 ? 1.0 : n == 3 ? -1.0 : 0.0;
  }
  return std::sin(a * (Pi / 180.0));
}

// The argument must lie within -1 to 1, beyond which std::asin has no result.
double DegreeAsin(double v) {
  if (v == 0) return 0;
  if (v == 1.0) return 90.0;
  if (v == -1.0) return -90.0;
  return std::asin(v) * (180.0 / Pi);
}

// Exact on the axes and diagonals, and 0 when both are 0. The range is not uniform: straight down
// gives -90 but the lower diagonals give 315 and 225, so differences of two results have to be
// folded by 360.
double DegreeAtan2(double dy, double dx) {
  if (dy == 0) return dx >= 0 ? 0.0 : 180.0;
  if (dx == 0) return dy > 0 ? 90.0 : -90.0;
  if (std::fabs(dy) == std::fabs(dx)) {
    if (dy > 0) return dx > 0 ? 45.0 : 135.0;
    return dx > 0 ? 315.0 : 225.0;
  }
  return std::atan2(dy, dx) * (180.0 / Pi);
}

namespace {

// ---------------------------------------------------------------------------
// Circles.

// Midpoint stepping of one circle of diameter s, one row at a time.
struct CircleStepper {
  // With R the radius, Y the height of the row and X the next column out, e is 4 * (R * R - Y * Y
  // - X * X). The factor 4 keeps half-pixel positions whole. xk and yk are the changes of e for
  // one step in x or y.
  int64_t x = 0, y, e, xk, yk;
  const int64_t xm = 8, ym = 8;
  int dx;
  CircleStepper(int64_t s, int dy) : dx(1 - dy) {
    y = s >> 1;
    yk = y << 3;
    if (dy) {
      xk = 0;
      e = (s & 1) ? -1 : -(y << 2) - 2;
    } else {
      ++y;
      yk += 4;
      xk = -4;
      e = (s & 1) ? -(y << 2) - 3 : -(y << 3);
    }
  }
  // Gives the width of the next row, from the top down. For s = 4 and dy = 1, e goes from -10 to
  // 6, one step out makes it -2, and the row is 2 wide; the next row is 4 wide.
  int64_t Step() {
    e += yk;
    while (e >= 0) {
      ++x;
      xk -= xm;
      e += xk;
    }
    --y;
    yk -= ym;
    int64_t slw = (x << 1) + dx;
    // e equals xk just when the last step began at e = 0, with the edge exactly on a column; such
    // a row loses its right-hand pixel, but never its only one.
    if (e == xk && slw > 1) --slw;
    return slw;
  }
};

// Steps the outer and inner circle together. The first lw rows lie above the inner circle and are
// solid; the rest have a left and a right part. For width 100 and lw 10 the outer circle has 56
// rows: the top one, 9 solid, 45 in two parts and the middle one.
void CircleSpans(int lw, const Arc &arc, SpanTable *t) {
  const int dy = arc.height & 1;
  int64_t inner = -int64_t(lw);
  CircleStepper outer(int64_t(arc.width) + lw, dy);
  const int64_t innerSize = int64_t(arc.width) - lw;
  // When the line fills the whole circle this stepper is not used and only needs some valid size;
  // all rows then count as solid.
  CircleStepper in(innerSize > 0 ? innerSize : 1, dy);
  if (innerSize > 0) {
    t->hole = t->top;
  } else {
    t->hole = false;
    inner = -outer.y;
  }
  t->count1 = int(-inner - (t->top ? 1 : 0));
  t->count2 = int(outer.y + inner);
  SpanRow *row = t->rows;
  while (outer.y) {
    const int64_t slw = outer.Step();
    row->lx = int(dy - outer.x);
    if (++inner <= 0) {
      row->lw = int(slw);
      row->rx = 0;
      row->rw = int(row->lx + slw);
    } else {
      const int64_t inslw = in.Step();
      row->lw = int(outer.x - in.x);
      row->rx = int(dy - in.x + inslw);
      row->rw = int(in.x - outer.x + slw - inslw);
    }
    ++row;
  }
  // The middle row of an even height belongs to both halves. It leaves the counts so that
  // WideEllipseDraw paints it once, on its own.
  if (t->bottom) {
    if (t->count2 > 0) {
      --t->count2;
    } else {
      // A solid middle row is a single span; rw becomes zero or negative so that no right-hand
      // part is drawn.
      SpanRow &last = row[-1];
      if (lw > arc.height) last.rw = last.rx = -((lw - arc.height) / 2);
      else last.rw = 0;
      --t->count1;
    }
  }
}

// ---------------------------------------------------------------------------
// Other ellipses.

void EllipseSpans(int lw, const Arc &arc, SpanTable *t) {
  // For a row at height K above the centre, finds the points of the ellipse whose offset by half a
  // line width lands on that row. Width and height must differ and not be 0, as WH and h are
  // divisors.
  const double w = arc.width / 2.0, h = arc.height / 2.0, r = lw / 2.0;
  const double rs = r * r, Hs = h * h, WH = w * w - Hs;
  double Nk = w * r;
  const double Vk = (Nk * Hs) / (WH + WH), Hf = Hs * Hs;
  Nk = (Hf - Nk * Nk) / WH;
  const double Fk = Hf / WH, hepp = h + Epsilon, hepm = h - Epsilon;
  const double xorg = (arc.width & 1) ? 0.5 : 0.0;
  SpanRow *row = t->rows;
  if (t->top) {
    *row++ = {0, 1, 0, 0};
  }
  t->count1 = t->count2 = 0;
  // The product test says that half the line width is no more than the radius of curvature at the
  // top, w * w / h. It is done in 64 bits, as the products can exceed an int.
  t->hole = t->top && int64_t(arc.height) * lw <= int64_t(arc.width) * arc.width && lw < arc.height;
  double outx = 0, inx = 0;
  auto ceil = [](double v) { return int(std::ceil(v)); };
  // Turns the edges into pixels by rounding both up. With xorg 0, outx 10.5 and inx 4.2 the row
  // covers -10 to -5 and 5 to 10. Solid rows are counted in count1, rows with a gap in count2.
  auto fill = [&](SpanRow &s, bool count) {
    s.lx = ceil(xorg - outx);
    if (inx <= 0.0) {
      if (count) ++t->count1;
      s.lw = ceil(xorg + outx) - s.lx;
      s.rx = ceil(xorg + inx);
      s.rw = -ceil(xorg - inx);
    } else {
      if (count) ++t->count2;
      s.lw = ceil(xorg - inx) - s.lx;
      s.rx = ceil(xorg + inx);
      s.rw = ceil(xorg + outx) - s.rx;
    }
  };
  // For height 50 and lw 10, K runs from 29 down to 1; the row at K = 0 is worked out separately
  // below.
  for (double K = h + ((lw - 1) >> 1); K > 0.0; K -= 1.0) {
    const double N = (K * K + Nk) / 6.0, Nc = N * N * N, Vr = Vk * K;
    double t3 = Nc + Vr * Vr, d = Nc + t3, b, Z;
    int flip;
    // A negative d means the cubic has three real roots, found by cosine; otherwise a single one
    // is found by cube roots. flip records which root further down gives the inner edge instead of
    // the outer.
    if (d < 0.0) {
      d = Nc;
      b = N;
      if ((b < 0.0) == (t3 < 0.0)) {
        b = -b;
        d = -d;
      }
      Z = N - 2.0 * b * std::cos(std::acos(std::clamp(-t3 / d, -1.0, 1.0)) / 3.0);
      flip = (Z < 0.0) == (Vr < 0.0) ? 2 : 1;
    } else {
      d = Vr * std::sqrt(d);
      Z = N + std::cbrt(t3 + d) + std::cbrt(t3 - d);
      flip = 0;
    }
    const double A = Root((Z + Z) - Nk), T = A != 0 ? (Fk - Z) * K / A : 0.0;
    inx = 0.0;
    bool solution = false;
    double x = 0;
    // The quartic splits into two quadratics, this one and the one with A + K. Their roots y are
    // heights on the ellipse and count only from 0 up to h, where values within Epsilon of h are
    // taken as h.
    b = -A + K;
    d = b * b - 4 * (Z + T);
    if (d >= 0) {
      d = std::sqrt(d);
      double y = (b + d) / 2;
      if (y >= 0.0 && y < hepp) {
        solution = true;
        if (y > hepm) y = h;
        const double q = y / h;
        x = w * Root(1 - q * q);
        const double across = Root(rs - (K - y) * (K - y));
        if (flip == 2) inx = x - across;
        else outx = x + across;
      }
    }
    b = A + K;
    d = b * b - 4 * (Z - T);
    // With no solution from the first quadratic, a negative d here is taken as rounding and
    // treated as a double root, so that the row still gets its edges.
    if (d < 0 && !solution) d = 0.0;
    if (d >= 0) {
      d = std::sqrt(d);
      double y = (b + d) / 2;
      if (y < hepp) {
        if (y > hepm) y = h;
        const double q = y / h;
        x = w * Root(1 - q * q);
        inx = x - Root(rs - (K - y) * (K - y));
      }
      y = (b - d) / 2;
      if (y >= 0.0) {
        if (y > hepm) y = h;
        const double q = y / h;
        x = w * Root(1 - q * q);
        const double across = Root(rs - (K - y) * (K - y));
        if (flip == 1) inx = x - across;
        else outx = x + across;
      }
    }
    fill(*row++, true);
  }
  if (t->bottom) {
    outx = w + r;
    if (r >= h && r <= w) {
      inx = 0.0;
    } else if (Nk < 0.0 && -Nk < Hs) {
      inx = w * std::sqrt(1 + Nk / Hs) - Root(rs + Nk);
      if (inx > w - r) inx = w - r;
    } else {
      inx = w - r;
    }
    fill(*row, false);
  }
  // Splits the last solid row round its centre pixel: one from -10 to 10 becomes -10 to -1 and 1
  // to 10. WideEllipseDraw puts the pixel back in the lower half only.
  if (t->hole) {
    SpanRow &s = t->rows[t->count1];
    s.lw = -s.lx;
    s.rx = 1;
    s.rw = s.lw;
    --t->count1;
    ++t->count2;
  }
}

// ---------------------------------------------------------------------------
// The cache.

struct CacheEntry {
  uint32_t stamp;
  int lw, width, height;
  SpanTable *table;
};

CacheEntry Cache[CacheSize];
CacheEntry *LastHit = &Cache[0];
// The one table of an ellipse taller than the cache keeps: every dash of a
// dashed tall arc draws from the same table, which is worked out once rather
// than once a dash (its rows are as many as the ellipse is tall).
CacheEntry Tall;
// Goes up with each use, so the entry with the lowest stamp is the one least recently used; unused
// entries have 0 and are taken first.
uint32_t Stamp = 0;
ResourceType CacheType = 0;

int FreeCache(void *, ResourceId id) {
  // Clearing the type makes the next new table register the cache again.
  if (id) CacheType = 0;
  auto drop = [](CacheEntry &c) {
    if (c.table) FreeSpanTable(c.table);
    c = {};
  };
  for (CacheEntry &c : Cache) drop(c);
  drop(Tall);
  LastHit = &Cache[0];
  Stamp = 0;
  return 0;
}

// Header and rows share one block, so a single free releases both. The two rows beyond k leave
// room for the top and the middle one.
SpanTable *NewTable(int k) {
  auto *t = static_cast<SpanTable *>(ServerAlloc(long(sizeof(SpanTable)) + long(k + 2) * long(sizeof(SpanRow))));
  if (!t) return nullptr;
  t->rows = reinterpret_cast<SpanRow *>(t + 1);
  t->k = k;
  return t;
}

}  // namespace

void FreeSpanTable(SpanTable *table) { ServerFree(table); }

// The table stays the property of the cache: callers must not free it, nor keep it past a later
// call, which may reuse its block for another shape. Null when memory fails.
SpanTable *WideEllipseSpans(int lw, const Arc &arc) {
  if (!lw) lw = 1;
  auto same = [&](const CacheEntry &c) {
    return c.table && c.lw == lw && c.width == arc.width && c.height == arc.height;
  };
  CacheEntry *entry = &Tall;
  if (arc.height > CachedHeight) {
    if (same(Tall)) return Tall.table;
  } else {
    if (same(*LastHit)) {
      LastHit->stamp = ++Stamp;
      return LastHit->table;
    }
    CacheEntry *oldest = &Cache[0];
    for (CacheEntry &c : Cache) {
      if (same(c)) {
        c.stamp = ++Stamp;
        LastHit = &c;
        return c.table;
      }
      if (c.stamp < oldest->stamp) oldest = &c;
    }
    entry = oldest;
  }
  // Registered with the server's own resources, which free it at the end
  // of the generation (a bench without a server keeps it).
  if (!CacheType && ClientResourceTables[0].bucketCount && (CacheType = AllocResourceType(FreeCache)) != 0)
    AddResource(FakeClientID(0), CacheType, nullptr);
  // Half the height plus half the line, as 50 + 4 = 54 for height 100 and lw 10. A table with the
  // same k has the right size and is overwritten in place.
  const int k = (arc.height >> 1) + ((lw - 1) >> 1);
  SpanTable *t = entry->table;
  if (!t || t->k != k) {
    FreeSpanTable(t);
    t = entry->table = NewTable(k);
    if (!t) {
      *entry = {};
      return nullptr;
    }
  }
  // With line and width both even, the outline has one pixel on a row of its own at the top; with
  // an even height, both halves share the middle row.
  t->top = !(lw & 1) && !(arc.width & 1);
  t->bottom = !(arc.height & 1);
  entry->stamp = ++Stamp;
  entry->lw = lw;
  entry->width = arc.width;
  entry->height = arc.height;
  if (entry != &Tall) LastHit = entry;
  if (arc.width == arc.height) CircleSpans(lw, arc, t);
  else EllipseSpans(lw, arc, t);
  return t;
}

void WideEllipseDraw(DrawableHeader *drawable, GCRecord *gc, const Arc &given) {
  SpanTable *t = WideEllipseSpans(gc->lineWidth, given);
  if (!t) return;
  // The halves have separate origins because an odd height has two middle rows: y 0 and height 51
  // give 25 and 26. 64 bits keep the sums from overflowing.
  int64_t xorg = int64_t(given.x) + (given.width >> 1);
  int64_t yorgu = int64_t(given.y) + (given.height >> 1), yorgl = yorgu + (given.height & 1);
  if (gc->translate) {
    xorg += drawable->x;
    yorgu += drawable->y;
    yorgl += drawable->y;
  }
  yorgu -= t->k;
  yorgl += t->k;
  // The table holds the rows of the whole ellipse; only the rows whose
  // upper (yorgu + n) or lower (yorgl - n) image lies in the clip's box are
  // handed on.
  const RegionBox box = miClippedSpanBox(drawable, gc);
  miSpanBatch spans(drawable, gc);
  auto span = [&](int64_t x, int64_t y, int64_t w) {
    if (w > 0 && y >= box.y1 && y < box.y2)
      spans.Add(std::max<int64_t>(x, box.x1), std::min<int64_t>(x + w, box.x2), y);
  };
  const RowRanges reach(box.y1 - yorgu, box.y2 - 1 - yorgu, yorgl - box.y2 + 1, yorgl - box.y1);
  auto each = [&](int64_t from, int64_t to, auto row) {
    for (int i = 0; i < reach.count; ++i)
      for (int64_t n = std::max(from, reach.range[i].lo), last = std::min(to, reach.range[i].hi); n <= last; ++n)
        row(n);
  };
  const SpanRow *rows = t->rows;
  // After the top pixel, rows moves on by one, so that row n lies at yorgu + n and its mirror
  // image at yorgl - n.
  if (t->top) {
    span(xorg, yorgu - 1, 1);
    ++rows;
  }
  each(0, t->count1 - 1, [&](int64_t n) {
    span(xorg + rows[n].lx, yorgu + n, rows[n].lw);
    span(xorg + rows[n].lx, yorgl - n, rows[n].lw);
  });
  if (t->hole) span(xorg, yorgl - t->count1, 1);
  each(t->count1, t->count1 + t->count2 - 1, [&](int64_t n) {
    span(xorg + rows[n].lx, yorgu + n, rows[n].lw);
    span(xorg + rows[n].rx, yorgu + n, rows[n].rw);
    span(xorg + rows[n].lx, yorgl - n, rows[n].lw);
    span(xorg + rows[n].rx, yorgl - n, rows[n].rw);
  });
  if (t->bottom) {
    const int64_t n = t->count1 + t->count2;
    span(xorg + rows[n].lx, yorgu + n, rows[n].lw);
    if (rows[n].rw > 0) span(xorg + rows[n].rx, yorgu + n, rows[n].rw);
  }
}

}  // namespace mi_wide_arc
