// The set-up of filled arcs: the midpoint recurrence of the ellipse (integer
// and double precision), and for a slice the two straight edges that bound
// its rows (a pie's two radii or a chord) with the row ranges each half of
// the ellipse is drawn in.  Edge products are formed in 64 bits.
#include <algorithm>
#include <cmath>

#include "gc.h"
#include "mi_arcs.h"

namespace {

// Computes the starting values from which filled arcs are walked row by row; 11520 angle units
// make half a turn. miFillArcPrepare and its double twin set up the ellipse itself.
// miFillArcSlicePrepare orders the angles, sets row limits for the whole ellipse, then lets
// PieSlice or ChordSlice narrow them and place two edges. Sloping edges of both kinds end in
// SliceEdgeSetup, which needs a positive dy.
double Dcos(int a) { return std::cos(double(a) * (M_PI / 11520.0)); }
double Dsin(int a) { return std::sin(double(a) * (M_PI / 11520.0)); }

// The direction of the ray from the centre at the angle, as integers (the
// larger of the two scaled to 32768).
void AngleSlope(int angle, int width, int height, int *dx, int *dy) {
  const int axis = angle == 0 ? 0 : angle == Quadrant ? 1 : angle == HalfCircle ? 2 : angle == 3 * Quadrant ? 3 : -1;
  if (axis >= 0) {
    // Only the zeros matter to PieEdgeSetup, which returns on a zero dy or dx before reading the
    // other's sign.
    constexpr int AxisDx[4] = {-1, 0, 1, 0}, AxisDy[4] = {0, 1, 0, -1};
    *dx = AxisDx[axis];
    *dy = AxisDy[axis];
    return;
  }
  // Width and height stretch the circle's angle onto the ellipse: at 45 degrees, 200 by 100 gives
  // dx 32768 and dy 16384.
  const double fx = Dcos(angle) * width, fy = Dsin(angle) * height;
  const double ax = std::fabs(fx), ay = std::fabs(fy), scale = std::max(ax, ay);
  *dx = int(std::floor(ax * 32768 / scale + 0.5)) * (fx < 0 ? -1 : 1);
  *dy = int(std::floor(ay * 32768 / scale + 0.5)) * (fy < 0 ? -1 : 1);
}

// The edge of slope dx/dy (already set) through the point k on the upper or
// lower half; `left` edges start one column further right.
void SliceEdgeSetup(const WireArc &arc, miArcSliceEdge *edge, int64_t k, bool top, bool left) {
  int64_t y = arc.height >> 1;
  // miFillArcPrepare also starts one row further out when the width is even; the edge must start
  // on the same row.
  if (!(arc.width & 1)) ++y;
  if (!top) {
    y = -y;
    if (arc.height & 1) --y;
  }
  const int64_t t = k + y * edge->dx;
  // Rounds so that the remainder e lies in 1..dy, also for negative t: with dy 10, t = 25 gives x
  // 2, e 5; t = 20 gives x 1, e 10; t = 0 gives x -1, e 10.
  const int64_t x = t <= 0 ? -((-t) / edge->dy + 1) : (t - 1) / edge->dy;
  int64_t e = t - x * edge->dy;
  // Mirrors the remainder where deltax will end up -1; it stays within 1..dy.
  if ((top && edge->dx < 0) || (!top && edge->dx > 0)) e = edge->dy - e + 1;
  edge->e = int(e);
  edge->x = int(x + (left ? 1 : 0) + arc.x + (arc.width >> 1));
  // Splits the slope into whole columns per row and a remainder: 25/10 becomes stepx 2 and dx 5,
  // while -25/10 becomes stepx -2, deltax -1 and dx 5.
  if (edge->dx > 0) {
    edge->deltax = 1;
    edge->stepx = edge->dx / edge->dy;
    edge->dx %= edge->dy;
  } else {
    edge->deltax = -1;
    edge->stepx = -((-edge->dx) / edge->dy);
    edge->dx = (-edge->dx) % edge->dy;
  }
  // Going towards the centre lowers y in the upper half but raises it in the lower, so the steps
  // change sign.
  if (!top) {
    edge->deltax = -edge->deltax;
    edge->stepx = -edge->stepx;
  }
}

void PieEdgeSetup(const WireArc &arc, int angle, miArcSliceEdge *edge, bool top, bool left) {
  int dx, dy;
  AngleSlope(angle, arc.width, arc.height, &dx, &dy);
  // A horizontal radius cuts no row; the row limits from PieSlice do the work.
  if (dy == 0) {
    *edge = {left ? -65536 : 65536, 0, 0, 0, 0, -1};
    return;
  }
  // Adjoining slices must not share a column: for width 10 a right edge stops at column 4 and a
  // left edge starts at 5.
  if (dx == 0) {
    int x = arc.x + (arc.width >> 1);
    if (left && (arc.width & 1)) ++x;
    else if (!left && !(arc.width & 1)) --x;
    *edge = {x, 0, 0, 0, 0, -1};
    return;
  }
  if (dy < 0) {
    dx = -dx;
    dy = -dy;
  }
  // An odd size moves the centre by half a pixel. Doubling dx and dy keeps that half whole: dx 3,
  // dy 4 with both sizes odd gives k = 7 over a slope of 6/8.
  int64_t k = (arc.height & 1) ? dx : 0;
  if (arc.width & 1) k += dy;
  edge->dx = dx << 1;
  edge->dy = dy << 1;
  SliceEdgeSetup(arc, edge, k, top, left);
}

int Normalise(int a) {
  while (a < 0) a += FullCircle;
  while (a >= FullCircle) a -= FullCircle;
  // A full turn becomes 0, hence PieSlice's test for a2 == 0 as a slice ending on that axis.
  return a;
}

// The end of a chord at an angle: exact on the axes.
bool ChordPoint(int angle, double w2, double h2, double *x, double *y) {
  if (angle == 0 || angle == HalfCircle) {
    *x = angle ? -w2 : w2;
    *y = 0.0;
    return true;
  }
  if (angle == Quadrant || angle == 3 * Quadrant) {
    *x = 0.0;
    *y = angle == Quadrant ? h2 : -h2;
    return true;
  }
  *x = Dcos(angle) * w2;
  *y = Dsin(angle) * h2;
  return false;
}

void PieSlice(const WireArc &arc, int a1, int a2, miArcSliceState *s) {
  s->edge1Top = a1 < HalfCircle;
  // The half circle itself counts as upper for an end but lower for a start, matching the side the
  // slice lies on.
  s->edge2Top = a2 <= HalfCircle;
  if (a2 == 0 || a1 == HalfCircle) {
    // A minimum of arc.height lies above maxTopY, so the upper half gets no rows unless the other
    // edge is in it.
    s->minTopY = (a2 ? s->edge2Top : s->edge1Top) ? s->minBottomY : arc.height;
    s->minBottomY = 0;
  } else if (a1 == 0 || a2 == HalfCircle) {
    s->minTopY = s->minBottomY;
    s->minBottomY = (a1 ? s->edge1Top : s->edge2Top) ? arc.height : 0;
  } else if (s->edge1Top == s->edge2Top) {
    // The slice wraps round: it covers the whole other half, and in this half what lies outside
    // the two edges.
    if (a2 < a1) {
      s->flipTop = s->edge1Top;
      s->flipBottom = !s->edge1Top;
    } else if (s->edge1Top) {
      // No lower half; the upper half keeps its row next to the centre when
      // the height is odd (that row lies half a pixel above the centre).
      s->minTopY = 1 - (arc.height & 1);
      s->minBottomY = arc.height;
    } else {
      s->minBottomY = 0;
      s->minTopY = arc.height;
    }
  }
  // Angles grow anticlockwise, so the first edge bounds the slice on the right in the upper half
  // and on the left in the lower; the second does the opposite.
  PieEdgeSetup(arc, a1, &s->edge1, s->edge1Top, !s->edge1Top);
  PieEdgeSetup(arc, a2, &s->edge2, s->edge2Top, s->edge2Top);
}

void ChordSlice(const WireArc &arc, int a1, int a2, miArcSliceState *s) {
  const double w2 = arc.width / 2.0, h2 = arc.height / 2.0;
  double x1, y1, x2, y2;
  const bool exact1 = ChordPoint(a1, w2, h2, &x1, &y1), exact2 = ChordPoint(a2, w2, h2, &x2, &y2);
  double dx = x2 - x1, dy = y2 - y1;
  if (arc.height & 1) {
    y1 -= 0.5;
    y2 -= 0.5;
  }
  if (arc.width & 1) {
    x1 += 0.5;
    x2 += 0.5;
  }
  const int signdy = dy < 0 ? -1 : 1, signdx = dx < 0 ? -1 : 1;
  dx = std::fabs(dx);
  dy = std::fabs(dy);
  // Ends on the axes are multiples of one half, so doubling is exact: 7 by 5 from 0 to Quadrant
  // gives 7 and 5.
  if (exact1 && exact2) {
    s->edge1.dx = int(dx * 2);
    s->edge1.dy = int(dy * 2);
  } else {
    const double scale = std::max(dx, dy);
    s->edge1.dx = int(std::floor(dx * 32768 / scale + 0.5));
    s->edge1.dy = int(std::floor(dy * 32768 / scale + 0.5));
  }
  if (!s->edge1.dy) {  // a horizontal chord: rows only
    // A chord running left keeps the part above it. For height 10 and y1 = 2.4 that part starts at
    // row 3, and the opposite chord stops at row 2, so no row is filled twice.
    if (signdx < 0) {
      const int y = int(std::floor(y1 + 1.0));
      if (y >= 0) {
        s->minTopY = y;
        s->minBottomY = arc.height;
      } else {
        s->maxBottomY = -y - (arc.height & 1);
      }
    } else {
      const int y = int(std::floor(y1));
      if (y >= 0) {
        s->maxTopY = y;
      } else {
        s->minTopY = arc.height;
        s->minBottomY = -y - (arc.height & 1);
      }
    }
    s->edge1Top = true;
    s->edge1 = {65536, 0, 0, 0, 0, -1};
    s->edge2 = s->edge1;
    s->edge2Top = false;
  } else if (!s->edge1.dx) {  // a vertical chord
    // Running downwards, the chord is a right edge, whose column is itself filled, so it stops one
    // column earlier.
    if (signdy < 0) x1 -= 1.0;
    s->edge1 = {int(std::ceil(x1)) + arc.x + (arc.width >> 1), 0, 0, 0, 0, -1};
    s->edge1Top = signdy < 0;
    s->edge2Top = !s->edge1Top;
    s->edge2 = s->edge1;
  } else {
    if (signdx < 0) s->edge1.dx = -s->edge1.dx;
    if (signdy < 0) s->edge1.dx = -s->edge1.dx;
    // The line is x*dy - y*dx = k; averaging both ends shares out the slope's rounding error. Both
    // edges use this k, one for each half.
    const int64_t k = int64_t(std::ceil(((x1 + x2) * s->edge1.dy - (y1 + y2) * s->edge1.dx) / 2.0));
    s->edge2.dx = s->edge1.dx;
    s->edge2.dy = s->edge1.dy;
    s->edge1Top = signdy < 0;
    s->edge2Top = !s->edge1Top;
    SliceEdgeSetup(arc, &s->edge1, k, s->edge1Top, !s->edge1Top);
    SliceEdgeSetup(arc, &s->edge2, k, s->edge2Top, s->edge2Top);
  }
}

}  // namespace

void miFillArcPrepare(const WireArc &arc, miFillArcState *s) {
  const int64_t W = arc.width, H = arc.height;
  s->y = arc.height >> 1;
  s->dy = arc.height & 1;
  s->yorg = arc.y + s->y;
  s->xorg = arc.x + (arc.width >> 1) + (arc.width & 1);
  s->dx = 1 - (arc.width & 1);
  // For a circle the common factor W*W is dropped from every term. Width 10 gives y 6, yk 44, xk
  // -4 and e -48.
  if (W == H) {
    s->ym = s->xm = 8;
    s->yk = int64_t(s->y) << 3;
    if (!s->dx) {
      s->xk = 0;
      s->e = -1;
    } else {
      ++s->y;
      s->yk += 4;
      s->xk = -4;
      s->e = -(int64_t(s->y) << 3);
    }
    return;
  }
  s->ym = (W * W) << 3;
  s->xm = (H * H) << 3;
  s->yk = s->y * s->ym;
  // With an even height the rows lie half a pixel off the centre, hence half a step less.
  if (!s->dy) s->yk -= s->ym >> 1;
  if (!s->dx) {
    s->xk = 0;
    s->e = -(s->xm >> 3);
  } else {
    ++s->y;
    s->yk += s->ym;
    s->xk = -(s->xm >> 1);
    s->e = s->xk - s->yk;
  }
}

void miFillArcPrepareFloat(const WireArc &arc, miFillArcStateFloat *s) {
  const double W = arc.width, H = arc.height;
  s->y = arc.height >> 1;
  s->dy = arc.height & 1;
  s->yorg = arc.y + s->y;
  s->xorg = arc.x + (arc.width >> 1) + (arc.width & 1);
  s->dx = 1 - (arc.width & 1);
  s->ym = W * (W * 8);
  s->xm = H * (H * 8);
  s->yk = s->y * s->ym;
  if (!s->dy) s->yk -= s->ym / 2.0;
  if (!s->dx) {
    s->xk = 0;
    s->e = -(s->xm / 8.0);
  } else {
    ++s->y;
    s->yk += s->ym;
    s->xk = -s->xm / 2.0;
    s->e = s->xk - s->yk;
  }
}

void miFillArcSlicePrepare(const WireArc &arc, miArcSliceState *s, const GCRecord *gc) {
  int a1 = arc.angle1, a2;
  // A negative extent is turned round so that the slice runs from a1 up to a2.
  if (arc.angle2 < 0) {
    a2 = a1;
    a1 += arc.angle2;
  } else {
    a2 = a1 + arc.angle2;
  }
  a1 = Normalise(a1);
  a2 = Normalise(a2);
  // Defaults that the slice code reads and only partly overwrites, so they come first. Height 10
  // gives upper rows 0..5 and lower 1..4; height 11 gives 0..5 and 0..4.
  s->minTopY = 0;
  s->maxTopY = arc.height >> 1;
  s->minBottomY = 1 - (arc.height & 1);
  s->maxBottomY = s->maxTopY - 1;
  s->flipTop = s->flipBottom = false;
  if (gc->arcMode == ArcPieSlice)
    PieSlice(arc, a1, a2, s);
  else
    ChordSlice(arc, a1, a2, s);
}
