// Dashes along thin arcs.  The walk gathers the points of each quadrant in
// its own list, in the order the walk meets them (outward from the vertical
// axis in quadrants 0 and 2, towards it in 1 and 3).  Read forward in the odd
// quadrants and backward in the even ones, the lists run counter-clockwise;
// the arc is five ranges of them, from the start point to the end of its
// quadrant, the next three quadrants, and the start quadrant again up to the
// start point, turned round when the arc runs clockwise.
#include "zero_arc_dashes.h"

#include "gc.h"
#include "mi_arcs.h"
#include "mi_lines.h"

namespace mi_zero_arc_dashes {

void Dashes::Start(const GCRecord *gc) {
  dashes = gc->dashes;
  dashCount = gc->dashCount;
  notLast = gc->capStyle == CapNotLast;
  haveStart = haveLast = skipStart = skipLast = false;
  indexInit = offsetInit = 0;
  miDashAdvance(gc->dashOffset, &indexInit, dashes, dashCount, &offsetInit);
  index = indexInit;
  offset = offsetInit;
}

void Dashes::StartSolid(bool leaveOutLast) {
  static const uint8_t endless[] = {255};
  *this = Dashes{};
  dashes = endless;
  dashCount = 1;
  notLast = leaveOutLast;
}

void ListDashedPoints(const WireArc &arc, Dashes &dash, miPoint32 *quadrants, int capacity, miPoint32 *even,
                      int *evenCount, miPoint32 *odd, int *oddCount) {
  *evenCount = *oddCount = 0;
  // Ends of the quadrant lists, as indices into quadrants.
  int ends[4];
  for (int i = 0; i < 4; ++i) ends[i] = i * capacity;
  miZeroArcState s;
  miZeroArcPrepare(arc, &s, false);
  const int startQuadrant = s.startAngle / Quadrant;
  int startPt = ends[startQuadrant];
  miZeroArcWalkQuadrants(
      arc, false, 0, 0,
      [&](int q, int64_t x, int64_t y) { quadrants[ends[q]++] = {int32_t(x), int32_t(y)}; },
      [&] { startPt = ends[startQuadrant]; });

  // The five ranges [from, to) stepping by delta, as indices.
  int from[5], to[5], delta[5];
  for (int i = 0; i < 4; ++i) {
    const int q = (startQuadrant + i) & 3, base = q * capacity;
    if (q & 1) {
      from[i] = base;
      to[i] = ends[q];
      delta[i] = 1;
    } else {
      from[i] = ends[q] - 1;
      to[i] = base - 1;
      delta[i] = -1;
    }
  }
  from[4] = from[0];
  to[4] = startPt;
  from[0] = startPt;
  if (startQuadrant & 1) {
    if (from[4] != to[4]) --to[4];
    delta[4] = 1;
  } else {
    if (from[0] > from[4]) --from[0];
    if (from[4] < to[4]) --to[4];
    delta[4] = -1;
  }
  if (arc.angle2 < 0) {
    // Clockwise: the ranges in the other order, each read the other way.
    auto turn = [&](int a, int b) {
      const int d = delta[a], fa = from[a] - d, ta = to[a] - d;
      from[a] = to[b] - delta[b];
      to[a] = from[b] - delta[b];
      delta[a] = -delta[b];
      from[b] = ta;
      to[b] = fa;
      delta[b] = -d;
    };
    turn(0, 4);
    turn(1, 3);
    const int f = from[2] - delta[2];
    from[2] = to[2] - delta[2];
    to[2] = f;
    delta[2] = -delta[2];
  }
  int i = 0;
  while (i < 5 && from[i] == to[i]) ++i;
  if (i == 5) return;
  const miPoint32 first = quadrants[from[i]];
  int j = 4;
  while (from[j] == to[j]) --j;
  const int lastIndex = to[j] - delta[j];
  const miPoint32 last = quadrants[lastIndex];
  // An arc that starts where the last one ended carries its dash on and
  // does not draw that point again (unless the last one left it out); any
  // other starts the dashes afresh.
  if (dash.haveLast && first.x == dash.endPt.x && first.y == dash.endPt.y) {
    if (!dash.notLast) from[i] += delta[i];
  } else {
    dash.index = dash.indexInit;
    dash.offset = dash.offsetInit;
  }
  bool lastLeftOut = false;
  if (!dash.skipStart && s.startAngle != s.endAngle) {
    dash.startPt = first;
    dash.haveStart = true;
  } else if (!dash.skipLast && dash.haveStart && last.x == dash.startPt.x && last.y == dash.startPt.y &&
             lastIndex != from[i]) {
    // The last arc closes on the first one's start point: not drawn twice.
    to[j] = lastIndex;
    lastLeftOut = true;
  }
  if (dash.notLast && !lastLeftOut && s.startAngle != s.endAngle && from[j] != to[j]) to[j] = lastIndex;
  if (s.startAngle != s.endAngle) {
    dash.haveLast = true;
    dash.endPt = last;
  }
  const uint8_t *dashes = dash.dashes;
  const int dashCount = dash.dashCount;
  int remaining = dashes[dash.index] - dash.offset;
  for (int r = 0; r < 5; ++r) {
    int p = from[r];
    while (p != to[r]) {
      miPoint32 *out = dash.index & 1 ? odd : even;
      int *n = dash.index & 1 ? oddCount : evenCount;
      while (p != to[r] && --remaining >= 0) {
        out[(*n)++] = quadrants[p];
        p += delta[r];
      }
      if (remaining <= 0) {
        if (++dash.index == dashCount) dash.index = 0;
        remaining = dashes[dash.index];
      }
    }
  }
  dash.offset = dashes[dash.index] - remaining;
}

}  // namespace mi_zero_arc_dashes
