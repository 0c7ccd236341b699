// The set-up of a thin arc's walk: the midpoint decision terms of its
// ellipse, and from its angles the quadrants drawn at the start of the walk
// and the points of the first quadrant where the walk switches quadrants on
// or off.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "mi_arcs.h"

namespace {

// A 16-bit width or height halves to at most 32768, so the walk cannot come to 65536 and a switch
// placed here does not take effect.
constexpr miZeroArcEndPoint OutOfReach = {65536, 65536, 0};
constexpr int Near45 = 64;  // 1 degree in 64ths

// Angles are in 64ths of a degree, so 11520 is half a turn; multiples of 90 degrees are given
// exactly, without rounding error from pi.
double Dcos(int a) {
  switch (a) {
    case 0: return 1.0;
    case Quadrant: return 0.0;
    case HalfCircle: return -1.0;
    case 3 * Quadrant: return 0.0;
    default: return std::cos(double(a) * (M_PI / 11520.0));
  }
}

double Dsin(int a) {
  switch (a) {
    case 0: return 0.0;
    case Quadrant: return 1.0;
    case HalfCircle: return 0.0;
    case 3 * Quadrant: return -1.0;
    default: return std::sin(double(a) * (M_PI / 11520.0));
  }
}

void DecisionTerms(const WireArc &arc, miZeroArcState *s) {
  const int64_t W = arc.width, H = arc.height;
  const bool odd = W & 1;
  // These are the general terms below divided by W * W: for W = H = 10 the general branch gives a
  // = 2800, b = 1200, d = -300, and this one 28, 12, -3.
  if (W == H) {
    s->alpha = s->beta = 4;
    s->k1 = -8;
    s->k3 = -16;
    s->b = 12;
    s->a = (W << 2) - 12;
    s->d = 17 - (W << 1);
    if (odd) {
      s->b -= 4;
      s->a += 4;
      s->d -= 7;
    }
  } else if (!W || !H) {
    s->alpha = s->beta = s->k1 = s->k3 = 0;
    s->a = -H;
    s->b = 0;
    s->d = -1;
  } else {
    // The products need 64 bits: W = 65535 already takes alpha past 32 bits, before it is
    // multiplied by H.
    s->alpha = (W * W) << 2;
    s->beta = (H * H) << 2;
    s->k1 = s->beta << 1;
    s->k3 = s->k1 + (s->alpha << 1);
    s->b = odd ? 0 : -s->beta;
    s->a = s->alpha * H;
    s->d = s->b - (s->a >> 1) - (s->alpha >> 2);
    if (odd) s->d -= s->beta >> 2;
    s->a -= s->b;
    // The first step (d < 0 always), then the octant change (b < 0 always).
    s->b -= s->k1;
    s->a += s->k1;
    s->d += s->b;
    s->k1 = -s->k1;
    s->k3 = -s->k3;
    s->b = -s->b;
    s->d = s->b - s->a - s->d;
    s->a = s->a - (s->b << 1);
  }
}

int Normalise(int v) {
  // An exact negative turn yields FullCircle here, which the next test folds to 0, so the order
  // matters.
  if (v < 0) v = FullCircle - (-v) % FullCircle;
  if (v >= FullCircle) v %= FullCircle;
  return v;
}

// Where the walk passes an angle: at a column (first y = -1) in the octants
// nearer the vertical axis, else at a row.
miZeroArcEndPoint AnglePoint(const WireArc &arc, int h, int angle) {
  // Octants 1, 2, 5 and 6 give a column. For a 10 by 10 arc, 60 degrees gives column 2 (5.5 / 2
  // truncated) and 30 degrees gives row 5 - 2 = 3.
  const int segment = angle / Octant;
  if (!arc.height || (((segment + 1) & 2) && arc.width))
    return {std::abs(int(Dcos(angle) * ((arc.width + 1) / 2.0))), -1, 0};
  return {65536, h - std::abs(int(Dsin(angle) * (arc.height / 2.0))), 0};
}

}  // namespace

// Returns true only for a whole ellipse taken by the allowFull shortcut; false is no failure, and
// the state is filled in either way.
bool miZeroArcPrepare(const WireArc &arc, miZeroArcState *s, bool allowFull) {
  DecisionTerms(arc, s);
  const int odd = arc.width & 1;
  s->dx = 1;
  s->dy = 0;
  s->w = (arc.width + 1) >> 1;
  s->h = arc.height >> 1;
  // Odd widths have two centre columns: x = 10, width = 5 gives w = 3, xorg = 12 and xorgo = 13,
  // so the outer columns are 13 - 3 = 10 and 12 + 3 = 15.
  s->xorg = arc.x + (arc.width >> 1);
  s->yorg = arc.y;
  s->xorgo = s->xorg + odd;
  s->yorgo = s->yorg + arc.height;
  if (!arc.width) {
    if (!arc.height) {
      s->x = s->y = 0;
      s->initialMask = s->startAngle = s->endAngle = 0;
      s->start = s->end = s->altStart = s->altEnd = OutOfReach;
      s->firstX = s->firstY = 0;
      return false;
    }
    s->x = 0;
    s->y = 1;
  } else {
    s->x = 1;
    s->y = 0;
  }
  int startAngle = 0, endAngle = 0;
  if (!(arc.angle1 == 0 && arc.angle2 >= FullCircle)) {
    // A clockwise arc has its ends exchanged, so start to end runs counter-clockwise: angle1 = 0
    // with angle2 = -90 degrees becomes 270 to 0.
    const int angle2 = std::clamp<int>(arc.angle2, -FullCircle, FullCircle);
    startAngle = Normalise(angle2 < 0 ? arc.angle1 + angle2 : arc.angle1);
    endAngle = Normalise(angle2 < 0 ? arc.angle1 : arc.angle1 + angle2);
  }
  s->startAngle = startAngle;
  s->endAngle = endAngle;
  s->altStart = s->altEnd = OutOfReach;
  if (allowFull && startAngle == endAngle && arc.angle2 && arc.width && arc.height) {
    s->initialMask = 0xF;
    s->start = s->end = OutOfReach;
    s->firstX = s->firstY = 65536;
    return true;
  }
  miZeroArcEndPoint start = AnglePoint(arc, s->h, startAngle), end = AnglePoint(arc, s->h, endAngle);
  s->firstX = start.x;
  s->firstY = start.y;
  s->initialMask = 0;
  // The arc passes angle 0, so a quadrant counts if either test holds: 270 to 0 degrees gives mask
  // 9, quadrants 3 and 0.
  bool overlap = arc.angle2 && endAngle <= startAngle;
  for (int i = 0; i < 4; ++i) {
    const bool startsBefore = i * Quadrant <= endAngle, endsAfter = (i + 1) * Quadrant > startAngle;
    if (overlap ? (startsBefore || endsAfter) : (startsBefore && endsAfter)) s->initialMask |= 1 << i;
  }
  start.mask = end.mask = s->initialMask;
  const int startQuadrant = (startAngle / Octant) >> 1, endQuadrant = (endAngle / Octant) >> 1;
  // From here overlap means that the arc leaves and re-enters one quadrant, which is then drawn at
  // both its ends with a gap between.
  overlap = overlap && endQuadrant == startQuadrant;
  const bool samePoint = start.x == end.x && start.y == end.y;
  if (!samePoint || !overlap) {
    // Columns and rows grow away from the vertical axis, with the angle in odd quadrants and
    // against it in even ones. So a start angle switches an odd quadrant on but an even one off,
    // and an end angle does the reverse. For 30 to 120 degrees on a 10 by 10 arc the walk begins
    // with mask 3, drops to 1 at column 2 and to 0 at row 3.
    if (startQuadrant & 1) {
      if (!overlap) s->initialMask &= ~(1 << startQuadrant);
      if (start.x > end.x || start.y > end.y) end.mask &= ~(1 << startQuadrant);
    } else {
      start.mask &= ~(1 << startQuadrant);
      if ((start.x < end.x || start.y < end.y || (samePoint && (endQuadrant & 1))) && !overlap)
        end.mask &= ~(1 << startQuadrant);
    }
    if (endQuadrant & 1) {
      end.mask &= ~(1 << endQuadrant);
      if ((start.x > end.x || start.y > end.y || (samePoint && !(startQuadrant & 1))) && !overlap)
        start.mask &= ~(1 << endQuadrant);
    } else {
      if (!overlap) s->initialMask &= ~(1 << endQuadrant);
      if (start.x < end.x || start.y < end.y) start.mask &= ~(1 << endQuadrant);
    }
  }
  // Start and end both near 45 degrees, one given by a column and one by a
  // row: the masks are made to agree where the two points meet.
  if (startAngle && ((start.y < 0) != (end.y < 0))) {
    // Both angles must lie within a degree of a multiple of 45; the column point's row is then
    // worked out so that it can be compared with the other's.
    const int i = (startAngle + Octant) % Octant, j = (endAngle + Octant) % Octant;
    if ((i < Near45 || i > Octant - Near45) && (j < Near45 || j > Octant - Near45)) {
      if (start.y < 0) {
        const int k = std::abs(int(Dsin(startAngle) * (arc.height / 2.0)));
        if (s->h - k == end.y) start.mask = end.mask;
      } else {
        const int k = std::abs(int(Dsin(endAngle) * (arc.height / 2.0)));
        if (s->h - k == start.y) end.mask = start.mask;
      }
    }
  }
  if (startQuadrant & 1) {
    s->start = start;
    s->end = OutOfReach;
  } else {
    s->end = start;
    s->start = OutOfReach;
  }
  if (endQuadrant & 1) {
    s->altEnd = end;
    // The switch met first belongs in end, the later one in altEnd. A column point sorts before a
    // row point, since its y is -1 and the row's x is 65536.
    if (s->altEnd.x < s->end.x || s->altEnd.y < s->end.y) std::swap(s->altEnd, s->end);
    s->altStart = OutOfReach;
  } else {
    s->altStart = end;
    if (s->altStart.x < s->start.x || s->altStart.y < s->start.y) std::swap(s->altStart, s->start);
    s->altEnd = OutOfReach;
  }
  // A switch on the axis lies at the very beginning, so its mask is applied at once and the next
  // one moves up. An arc from 90 to 135 degrees starts at column 0, which turns quadrant 1 on
  // here.
  if (!s->start.x || !s->start.y) {
    s->initialMask = s->start.mask;
    s->start = s->altStart;
  }
  // With h = 0 every angle of this two-point line gives row 0, so the points cannot tell the ends
  // apart; the masks are merged instead, and 1 becomes 3.
  if (!arc.width && arc.height == 1) {
    s->initialMask |= s->end.mask;
    s->initialMask |= s->initialMask << 1;
    s->end.x = 0;
    s->end.mask = 0;
  }
  return false;
}

bool miArcInsideClip(const WireArc &arc, int originX, int originY, BoxRegion *clip) {
  const int64_t x1 = int64_t(arc.x) + originX, y1 = int64_t(arc.y) + originY;
  // The far edges are exclusive, and an arc covers width + 1 columns and height + 1 rows.
  const int64_t x2 = x1 + arc.width + 1, y2 = y1 + arc.height + 1;
  // This must precede the casts to 16 bits: x1 = 32760 with width 10 gives x2 = 32771, which would
  // wrap. False therefore means not known to be inside, rather than outside.
  if (!clip || x1 < INT16_MIN || y1 < INT16_MIN || x2 > INT16_MAX || y2 > INT16_MAX) return false;
  RegionBox box = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  return miRegionTestBox(clip, &box) == RegionTestIn;
}
