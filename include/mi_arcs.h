// Arcs as the pixel layers share them: the integer stepping records of thin
// arcs, filled ellipses and filled slices, their set-up from a protocol arc,
// and the walks over them that every layer (the colour frame buffer at each
// depth, the 1-bit frame buffer, the banked screen and the generic code)
// runs with its own pixel or span writer, so that all of them light the same
// pixels.  The generic PolyArc and PolyFillArc are in mi_drawing.h.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "region.h"
#include "x_protocol.h"

struct GCRecord;

constexpr int FullCircle = 23040, HalfCircle = 11520, Quadrant = 5760, Octant = 2880;

// ---------------------------------------------------------------------------
// Thin arcs.

// A point where the mask in force changes: when the walk reaches x or y.
struct miZeroArcEndPoint {
  int x, y, mask;
};

// The state of a thin arc's quadrant walk (stepping terms in 64 bits, which
// hold every size; the walk itself is the protocol arc's).
struct miZeroArcState {
  int64_t x, y, k1, k3, a, b, d, dx, dy;
  int64_t alpha, beta;
  int xorg, yorg, xorgo, yorgo;  // origins of the upper/left and lower/right quadrants
  int w, h;
  int initialMask;
  miZeroArcEndPoint start, altStart, end, altEnd;
  int firstX, firstY;
  int startAngle, endAngle;
};

// True only when full circles are allowed and the arc is a whole ellipse.
bool miZeroArcPrepare(const WireArc &arc, miZeroArcState *s, bool allowFull);

namespace mi_arcs {

// The octant shift at the top of every turn of the walk.
inline void OctantShift(miZeroArcState &s) {
  if (s.a >= 0) return;
  if (s.y == s.h) {
    s.d = -1;
    s.a = s.b = s.k1 = 0;
    return;
  }
  const int64_t t = (s.k1 << 1) - s.k3;
  s.k1 = t - s.k1;
  s.k3 = -s.k3;
  s.b = s.b + s.a - (s.k1 >> 1);
  s.d = s.b + ((-s.a) >> 1) - s.d + (s.k3 >> 3);
  s.a = t < 0 ? -((-t) >> 1) - s.a : (t >> 1) - s.a;
  s.dx = 0;
  s.dy = 1;
}

inline void Step(miZeroArcState &s) {
  s.b -= s.k1;
  if (s.d < 0) {
    s.x += s.dx;
    s.y += s.dy;
    s.a += s.k1;
    s.d += s.b;
  } else {
    ++s.x;
    ++s.y;
    s.a += s.k3;
    s.d -= s.a;
  }
}

inline void CircleStep(miZeroArcState &s) {
  s.b -= s.k1;
  ++s.x;
  if (s.d < 0) {
    s.a += s.k1;
    s.d += s.b;
  } else {
    ++s.y;
    s.a += s.k3;
    s.d -= s.a;
  }
}

}  // namespace mi_arcs

// The walk over a thin arc's points, in the arc's coordinates plus (ox, oy):
// visit(quadrant, x, y) once per point, quadrant 0 being the upper right one
// (0 to 90 degrees) and the others counter-clockwise from it, in the walk's
// order; atFirst() when the walk reaches the point the arc's start
// angle lies in.  With allowFull a whole ellipse is walked without its angle
// tests, a circle of even diameter eight ways at once; its last four points
// are held back until the walk knows they are not four it has already given.
template <class Visit, class AtFirst>
void miZeroArcWalkQuadrants(const WireArc &arc, bool allowFull, int ox, int oy, Visit visit, AtFirst atFirst) {
  using namespace mi_arcs;
  miZeroArcState s;
  const bool full = miZeroArcPrepare(arc, &s, allowFull);
  const int64_t xorg = s.xorg + int64_t(ox), yorg = s.yorg + int64_t(oy);
  const int64_t xorgo = s.xorgo + int64_t(ox), yorgo = s.yorgo + int64_t(oy);
  const bool evenWidth = !(arc.width & 1);
  int mask = s.initialMask;
  // The mirrored points of the current (x, y), those of `bits` (in order)
  // whose quadrant is in force.  Where two mirror images fall on one pixel
  // (the middle column of an even width, the middle row of an even height:
  // flat and one-pixel ellipses) the pixel is given once.
  auto points = [&](std::initializer_list<int> bits, bool masked) {
    const int64_t p[4][2] = {{xorg + s.x, yorg + s.y},
                             {xorgo - s.x, yorg + s.y},
                             {xorgo - s.x, yorgo - s.y},
                             {xorg + s.x, yorgo - s.y}};
    const bool meet = (s.x == 0 && evenWidth) || 2 * s.y == arc.height;
    int64_t given[4][2];
    int n = 0;
    for (const int i : bits) {
      if (masked && !(mask & (1 << i))) continue;
      bool twin = false;
      for (int j = 0; meet && j < n; ++j) twin |= given[j][0] == p[i][0] && given[j][1] == p[i][1];
      if (twin) continue;
      given[n][0] = p[i][0];
      given[n][1] = p[i][1];
      ++n;
      visit(i, p[i][0], p[i][1]);
    }
  };
  if (evenWidth) {
    if (mask & 2) visit(1, xorgo, yorg);
    if ((mask & 8) && (arc.height || !(mask & 2))) visit(3, xorgo, yorgo);
  }
  if (!s.end.x || !s.end.y) {
    mask = s.end.mask;
    s.end = s.altEnd;
  }
  if (full && arc.width == arc.height && evenWidth) {
    const int64_t yh = yorg + s.h, xhp = xorg + s.h, xhn = xorg - s.h;
    int64_t held[8] = {}, last[8] = {};
    for (;;) {
      const int64_t q[8] = {xorg + s.x, yorg + s.y, xorg - s.x, yorg + s.y,
                            xorg - s.x, yorgo - s.y, xorg + s.x, yorgo - s.y};
      if (s.a < 0) {
        std::copy(q, q + 8, held);
        break;
      }
      const int64_t o[8] = {xhp - s.y, yh - s.x, xhn + s.y, yh - s.x, xhn + s.y, yh + s.x, xhp - s.y, yh + s.x};
      for (int i = 0; i < 8; i += 2) visit(i >> 1, q[i], q[i + 1]);
      for (int i = 0; i < 8; i += 2) visit(i >> 1, o[i], o[i + 1]);
      std::copy(o, o + 8, last);
      CircleStep(s);
    }
    // The final four quadrant points repeat the last octant points when the
    // walk has met itself on the diagonal.
    if (!(s.x > 1 && held[6] == last[6] && held[7] == last[7]))
      for (int i = 0; i < 8; i += 2) visit(i >> 1, held[i], held[i + 1]);
    s.x = s.w;
    s.y = s.h;
  } else if (full) {
    while (s.y < s.h || s.x < s.w) {
      OctantShift(s);
      points({0, 1, 2, 3}, false);
      Step(s);
    }
  } else {
    while (s.y < s.h || s.x < s.w) {
      OctantShift(s);
      if (s.x == s.firstX || s.y == s.firstY) atFirst();
      if (s.x == s.start.x || s.y == s.start.y) {
        mask = s.start.mask;
        s.start = s.altStart;
      }
      points({0, 1, 2, 3}, true);
      if (s.x == s.end.x || s.y == s.end.y) {
        mask = s.end.mask;
        s.end = s.altEnd;
      }
      Step(s);
    }
  }
  if (!full && (s.x == s.firstX || s.y == s.firstY)) atFirst();
  if (s.x == s.start.x || s.y == s.start.y) mask = s.start.mask;
  if (arc.height & 1) points({0, 2, 1, 3}, true);
  else points({0, 2}, true);
}

// Every point of the thin arc: plot(x, y) once per point, in the walk's
// order (whole ellipses without their angle tests).
template <class Plot>
void miZeroArcWalk(const WireArc &arc, int ox, int oy, Plot plot) {
  miZeroArcWalkQuadrants(
      arc, true, ox, oy, [&plot](int, int64_t x, int64_t y) { plot(x, y); }, [] {});
}

// Lists the thin arc's points at points[0 ..] (the arc's own coordinates,
// in 32 bits) and returns the end of the list.
struct miPoint32;
miPoint32 *miZeroArcListPoints(const WireArc &arc, miPoint32 *points);

// ---------------------------------------------------------------------------
// Filled arcs.

struct miFillArcState {
  int xorg, yorg;
  int y, dx, dy;
  int64_t e, ym, yk, xm, xk;
};

struct miFillArcStateFloat {
  int xorg, yorg;
  int y, dx, dy;
  double e, ym, yk, xm, xk;
};

// One bounding edge of a slice; an edge that bounds nothing has x = +-65536
// and dx = -1.
struct miArcSliceEdge {
  int x, stepx, deltax, e, dy, dx;
};

struct miArcSliceState {
  miArcSliceEdge edge1, edge2;
  int minTopY, maxTopY, minBottomY, maxBottomY;
  bool edge1Top, edge2Top, flipTop, flipBottom;
};

void miFillArcPrepare(const WireArc &arc, miFillArcState *s);
void miFillArcPrepareFloat(const WireArc &arc, miFillArcStateFloat *s);
void miFillArcSlicePrepare(const WireArc &arc, miArcSliceState *slice, const GCRecord *gc);

// Whether the integer stepping holds the arc: circles of any size, other
// ellipses up to 800 pixels both ways.
inline bool miArcFitsIntegers(const WireArc &arc) {
  return arc.width == arc.height || (arc.width <= 800 && arc.height <= 800);
}

// A filled arc draws nothing.
inline bool miFillArcEmpty(const WireArc &arc) {
  return arc.angle2 == 0 || arc.width == 0 || arc.height == 0 || (arc.width == 1 && (arc.height & 1));
}

inline bool miFillArcWhole(const WireArc &arc) { return arc.angle2 >= FullCircle || arc.angle2 <= -FullCircle; }

namespace mi_arcs {

template <class State>
inline int64_t FillStep(State &s, int64_t &x) {
  s.e += s.yk;
  while (s.e >= 0) {
    ++x;
    s.xk -= s.xm;
    s.e += s.xk;
  }
  --s.y;
  s.yk -= s.ym;
  int64_t slw = (x << 1) + s.dx;
  if (s.e == s.xk && slw > 1) --slw;
  return slw;
}

inline void StepEdge(miArcSliceEdge &e) {
  e.x -= e.stepx;
  e.e -= e.dx;
  if (e.e <= 0) {
    e.x -= e.deltax;
    e.e += e.dy;
  }
}

}  // namespace mi_arcs

// The rows of a whole filled ellipse: span(x1, x2, y) fills x1 .. x2
// inclusive on row y, in the arc's coordinates plus (ox, oy).
template <class State, class Span>
void miFillEllipseRows(const State &prepared, int ox, int oy, Span span) {
  State s = prepared;
  const int64_t xorg = s.xorg + int64_t(ox), yorg = s.yorg + int64_t(oy);
  int64_t x = 0;
  while (s.y > 0) {
    const int64_t slw = mi_arcs::FillStep(s, x);
    if (slw <= 0) continue;
    span(xorg - x, xorg - x + slw - 1, yorg - s.y);
    if (s.y + s.dy != 0 && (slw > 1 || s.e != s.xk)) span(xorg - x, xorg - x + slw - 1, yorg + s.y + s.dy);
  }
}

// The rows of a filled slice: span(x1, x2, y) as above.
template <class State, class Span>
void miFillArcSliceRows(const State &prepared, const miArcSliceState &slice, int ox, int oy, Span span) {
  State s = prepared;
  miArcSliceEdge e1 = slice.edge1, e2 = slice.edge2;
  e1.x += ox;
  e2.x += ox;
  const int64_t xorg = s.xorg + int64_t(ox), yorg = s.yorg + int64_t(oy);
  int64_t x = 0;
  auto pieces = [&](int64_t xl, int64_t xr, int64_t left, int64_t right, bool flip, int64_t row) {
    if (!flip) {
      if (xr >= xl) span(xl, xr, row);
      return;
    }
    if (xr >= left) span(left, xr, row);
    if (right >= xl) span(xl, right, row);
  };
  while (s.y > 0) {
    const int64_t slw = mi_arcs::FillStep(s, x);
    mi_arcs::StepEdge(e1);
    mi_arcs::StepEdge(e2);
    const int64_t left = xorg - x, right = left + slw - 1;
    if (slice.minTopY <= s.y && s.y <= slice.maxTopY) {
      int64_t xl = left, xr = right;
      if (slice.edge1Top && e1.x < xr) xr = e1.x;
      if (slice.edge2Top && e2.x > xl) xl = e2.x;
      pieces(xl, xr, left, right, slice.flipTop, yorg - s.y);
    }
    if (slice.minBottomY <= s.y && s.y <= slice.maxBottomY) {
      int64_t xl = left, xr = right;
      if (!slice.edge1Top && e1.x > xl) xl = e1.x;
      if (!slice.edge2Top && e2.x < xr) xr = e2.x;
      pieces(xl, xr, left, right, slice.flipBottom, yorg + s.y + s.dy);
    }
  }
}

// ---------------------------------------------------------------------------
// The fast-path choice of the frame buffers' PolyArc and PolyFillArc.

// Whether the arc's box, x .. x + width + 1 by y .. y + height + 1 moved by
// the drawable origin (formed in 32 bits and kept inside the 16-bit grid),
// lies wholly inside the composite clip.
bool miArcInsideClip(const WireArc &arc, int originX, int originY, BoxRegion *clip);
