// Which arc pieces a wide or dashed PolyArc draws, and in which order: the
// arcs cut at dash boundaries (path lengths along the ellipse from a table
// of a quadrant's length at every degree), sorted into the foreground and,
// for double dashes, the background phase, with the caps of free ends and
// the joins of ends that meet, and the pieces after which a group is
// rendered.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "allocator.h"
#include "gc.h"
#include "wide_arc_lists.h"

namespace mi_wide_arc {

namespace {

// Arc ends are worked out in doubles, so ends that meet may differ in their last digits; they are
// compared within Epsilon.
bool Unequal(double a, double b) { return std::fabs(a - b) > Epsilon; }
bool Equal(double a, double b) { return std::fabs(a - b) <= Epsilon; }

// The lists grow by half as they fill: a huge arc cut into short dashes holds
// hundreds of thousands of pieces, and growing by a fixed step copied them
// over and over.
template <typename T>
bool Append(T **array, int *count, int *capacity, const T &item) {
  // Capacities run 0, 20, 30, 45, 67 and so on. When growing fails, the array pointer, count and
  // capacity keep their old values, so FreeArcLists can still free the list.
  if (*count == *capacity) {
    const int64_t more = std::max<int64_t>(20, int64_t(*capacity) * 3 / 2);
    if (more > INT32_MAX) return false;
    auto *grown = static_cast<T *>(ServerRealloc(*array, long(more * int64_t(sizeof(T)))));
    if (!grown) return false;
    *array = grown;
    *capacity = int(more);
  }
  (*array)[(*count)++] = item;
  return true;
}

// ---------------------------------------------------------------------------
// Dash map.

struct DashMap {
  // map[i] is the path length from 0 to i degrees, so the entries never decrease and map[90] is
  // the length of a quadrant.
  double map[91];
};

void DashLengthMap(const Arc &arc, DashMap *m) {
  double px = 0, py = 0;
  for (int i = 0; i <= 90; ++i) {
    const double x = arc.width / 2.0 * DegreeCos(i), y = arc.height / 2.0 * DegreeSin(i);
    m->map[i] = i ? m->map[i - 1] + std::hypot(x - px, y - py) : 0.0;
    px = x;
    py = y;
  }
}

// Folds the angle into one quadrant, since every second quadrant runs through the table in
// reverse. For 100 degrees (6400) one quadrant comes off, leaving 10 degrees mirrored to 80, and
// the result is side + side - map[80]. Negative angles give negative lengths.
double DashAngleToLength(int angle, const DashMap &m) {
  const double side = m.map[90];
  double total = 0;
  bool odd = false;
  if (angle >= 0) {
    while (angle >= 90 * 64) {
      angle -= 90 * 64;
      total += side;
      odd = !odd;
    }
  } else {
    while (angle < 0) {
      angle += 90 * 64;
      total -= side;
      odd = !odd;
    }
  }
  // An odd quadrant with nothing left over becomes exactly 90 degrees; its excess is then 0, so
  // map[91] is not read.
  if (odd) angle = 90 * 64 - angle;
  const int i = angle / 64, excess = angle - i * 64;
  double len = m.map[i];
  if (excess > 0) len += (m.map[i + 1] - m.map[i]) * excess / 64.0;
  return total + (odd ? side - len : len);
}

// The inverse of DashAngleToLength, rounded to a 64th of a degree. If map[i] were exactly i, a
// length of 100 would leave 10 in an odd quadrant, mirrored to 80, and come back as 5760 + 5760 -
// 5120 = 6400, which is 100 degrees.
int DashLengthToAngle(double len, const DashMap &m) {
  const double side = m.map[90];
  int angle = 0;
  bool odd = false;
  // An ellipse without extent has no length to divide by, so the answer is an angle that lies
  // beyond or at any arc's end.
  if (side == 0) return len >= 0 ? 2 * FullCircle : -2 * FullCircle;
  if (len >= 0) {
    const double turns = std::floor(len / (4 * side));
    if (turns > 0) {
      angle += int(turns) * FullCircle;
      len -= turns * 4 * side;
    }
    while (len >= side) {
      angle += 90 * 64;
      len -= side;
      odd = !odd;
    }
  } else {
    while (len < 0) {
      angle -= 90 * 64;
      len += side;
      odd = !odd;
    }
  }
  if (odd) len = side - len;
  int a0 = 0, a1 = 90;
  // Keeps map[a0] <= len <= map[a1] while halving the range; a0 ends at 89 at most, so map[a0 + 1]
  // exists.
  while (a1 - a0 > 1) {
    const int a = (a0 + a1) / 2;
    if (len > m.map[a]) a0 = a;
    else a1 = a;
  }
  const double step = m.map[a0 + 1] - m.map[a0];
  const int excess = a0 * 64 + (step > 0 ? int((len - m.map[a0]) / step * 64) : 0);
  return odd ? angle + 90 * 64 - excess : angle + excess;
}

// Where a dash that starts at path length *at ends, no further than the
// angle a1; the length at its end and what is left of the dash are written
// back.  The lengths are carried exactly from one dash to the next and only
// the angles handed to the pieces are rounded, so that no rounding adds up
// along the arc and shifts the dashes after it.
int DashAngleAfter(int a0, int a1, const DashMap &m, double *at, double *remaining, bool backwards) {
  // A backwards arc is mirrored so that its path length grows as well: from 90 degrees down to 0
  // becomes from 270 up to 360. The ellipse is symmetric, so the lengths stay the same.
  if (backwards) {
    a0 = FullCircle - a0;
    a1 = FullCircle - a1;
  }
  if (a1 < a0) a1 += FullCircle;
  const double end = DashAngleToLength(a1, m), target = *at + *remaining;
  int a;
  // The dash reaches the end of the arc or beyond; what is left of it goes on into the next arc of
  // the chain.
  if (target >= end) {
    a = a1;
    *remaining = target - end;
    *at = end;
  } else {
    a = std::min(DashLengthToAngle(target, m), a1);
    *remaining = 0;
    *at = target;
  }
  return backwards ? FullCircle - a : a;
}

// The path length at the arc's start angle, counted in its own direction.
double DashStartLength(int a0, const DashMap &m, bool backwards) {
  // Must mirror exactly as DashAngleAfter does, or the running length and the end it is compared
  // with would be measured from different places.
  return DashAngleToLength(backwards ? FullCircle - a0 : a0, m);
}

// Brings an angle into 0 up to but not including FullCircle. Minus one full circle first becomes
// FullCircle, which the second test turns into 0, so the tests must stay in this order.
int Normalise(int a) {
  if (a < 0) a = FullCircle - (-a) % FullCircle;
  if (a >= FullCircle) a %= FullCircle;
  return a;
}

struct EndData {
  double x0, y0, x1, y1;
  bool selfJoin;
};

}  // namespace

void FreeArcLists(ArcLists *lists) {
  if (!lists) return;
  for (ArcList &l : lists->phase) {
    ServerFree(l.arcs);
    ServerFree(l.caps);
    ServerFree(l.joins);
  }
  ServerFree(lists);
}

// Walks the arcs once round as a ring, starting after a break between ends that do not meet. The
// caps and joins stored in each piece are running totals: whoever draws the lists goes on from the
// last total up to the piece's own. Count must be at least 1, and a dashed GC must have at least
// one dash.
ArcLists *BuildArcLists(const Arc *arcs, int count, const GCRecord *gc) {
  const bool dashed = gc->lineStyle != LineSolid, doubleDash = gc->lineStyle == LineDoubleDash;
  auto *data = static_cast<EndData *>(ServerAlloc(long(count) * long(sizeof(EndData))));
  auto *lists = static_cast<ArcLists *>(ServerAllocZeroed(long(sizeof(ArcLists))));
  if (!data || !lists) {
    ServerFree(data);
    ServerFree(lists);
    return nullptr;
  }
  lists->phases = doubleDash ? 2 : 1;
  int arcRoom[2] = {0, 0}, capRoom[2] = {0, 0}, joinRoom[2] = {0, 0};
  auto addCap = [&](int phase, int end, int index) {
    ArcList &l = lists->phase[phase];
    return Append(&l.caps, &l.capCount, &capRoom[phase], ArcCap{index, end});
  };
  // The returned pointer holds only until the next piece of the same phase is added, as the array
  // may move; joins and caps therefore refer to pieces by index.
  auto addArc = [&](int phase, const Arc &a) -> ArcEntry * {
    ArcList &l = lists->phase[phase];
    ArcEntry e{};
    e.arc = a;
    if (!Append(&l.arcs, &l.arcCount, &arcRoom[phase], e)) return nullptr;
    return &l.arcs[l.arcCount - 1];
  };
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    const Arc &a = arcs[i];
    const int angle2 = std::clamp(a.angle2, -FullCircle, FullCircle);
    const double t0 = a.angle1 / 64.0, t1 = (a.angle1 + angle2) / 64.0;
    data[i].selfJoin = angle2 == FullCircle || angle2 == -FullCircle;
    // Screen y grows downwards, hence the minus for the sine: in a 100 by 100 box at 0,0 angle 0
    // lies at (100, 50) and 90 degrees at (50, 0).
    data[i].x0 = a.x + a.width / 2.0 * (1 + DegreeCos(t0));
    data[i].y0 = a.y + a.height / 2.0 * (1 - DegreeSin(t0));
    data[i].x1 = a.x + a.width / 2.0 * (1 + DegreeCos(t1));
    data[i].y1 = a.y + a.height / 2.0 * (1 - DegreeSin(t1));
  }
  const uint8_t *dashList = gc->dashes;
  const int dashCount = gc->dashCount;
  int phase = 0, dashIndex = 0;
  double dashRemaining = 0;
  if (dashed) {
    dashRemaining = dashList[0];
    int offset = gc->dashOffset;
    // Steps through the pattern to where the offset falls. With dashes 4, 2 and offset 5, the
    // first dash uses up 4, and the line starts in phase 1 with 1 left of the second.
    while (offset > 0) {
      if (offset >= dashRemaining) {
        offset -= dashRemaining;
        // The phase is kept apart from dashIndex because with an odd number of dashes they drift:
        // of three dashes, the first is foreground on one pass and background on the next.
        phase = !phase;
        if (++dashIndex == dashCount) dashIndex = 0;
        dashRemaining = dashList[dashIndex];
      } else {
        dashRemaining -= offset;
        offset = 0;
      }
    }
  }
  const int dashIndexStart = dashIndex, phaseStart = phase;
  const double dashRemainingStart = dashRemaining;
  auto restartDashes = [&] {
    dashIndex = dashIndexStart;
    dashRemaining = dashRemainingStart;
    phase = phaseStart;
  };
  auto drawn = [&](int p) { return p == 0 || doubleDash; };
  int i = count - 1;
  // Looks from the last arc backwards for one whose end does not meet the next arc's start; the
  // chain after it starts with a free end, capped here as piece 0. If every end meets, the ring is
  // closed, no cap is added and the walk starts at arc 0.
  for (; i >= 0; --i) {
    const int j = i + 1 == count ? 0 : i + 1;
    if (data[i].selfJoin || i == j || Unequal(data[i].x1, data[j].x0) || Unequal(data[i].y1, data[j].y0)) {
      if (drawn(phase)) failed |= !addCap(phase, RightEnd, 0);
      break;
    }
  }
  const int start = i + 1 == count ? 0 : i + 1;
  i = start;
  int prevPhase = phase, k = 0, nextk = 0;
  while (!failed) {
    const int j = i + 1 == count ? 0 : i + 1, nexti = j;
    ArcEntry *arc = nullptr;
    if (dashed) {
      DashMap map;
      DashLengthMap(arcs[i], &map);
      const int span = std::clamp(arcs[i].angle2, -FullCircle, FullCircle);
      // endAngle is deliberately not normalised: it may be negative or above FullCircle, so that
      // it differs from startAngle even for a whole ellipse and the loop below runs.
      const int startAngle = Normalise(arcs[i].angle1), endAngle = startAngle + span;
      const bool backwards = span < 0;
      const bool selfJoin = data[i].selfJoin && drawn(phase);
      int dashAngle = startAngle;
      double at = DashStartLength(startAngle, map, backwards);
      while (dashAngle != endAngle && !failed) {
        const int prevDashAngle = dashAngle;
        dashAngle = DashAngleAfter(prevDashAngle, endAngle, map, &at, &dashRemaining, backwards);
        // Huge arcs and tiny dashes still move on.
        if (dashAngle == prevDashAngle) dashAngle += backwards ? -1 : 1;
        if (drawn(phase)) {
          Arc piece = arcs[i];
          piece.angle1 = Normalise(prevDashAngle);
          int extent = dashAngle - prevDashAngle;
          if (backwards) {
            if (dashAngle > prevDashAngle) extent = -FullCircle + extent;
          } else if (dashAngle < prevDashAngle) {
            extent = FullCircle + extent;
          }
          piece.angle2 = std::clamp(extent, -FullCircle, FullCircle);
          arc = addArc(phase, piece);
          if (!arc) {
            failed = true;
            break;
          }
          const int index = int(arc - lists->phase[phase].arcs);
          // Only single dashes get caps where the arc is cut, as double dashes continue there in
          // the other colour. The arc's own two ends are left to the join and cap code below.
          if (!doubleDash) {
            if (prevDashAngle != startAngle) failed |= !addCap(phase, RightEnd, index);
            if (dashAngle != endAngle) failed |= !addCap(phase, LeftEnd, index);
          }
          arc = &lists->phase[phase].arcs[index];
          arc->cap = lists->phase[phase].capCount;
          arc->join = lists->phase[phase].joinCount;
          arc->render = false;
          // The ends of a whole ellipse meet only if the first dash and the last are both drawn.
          arc->selfJoin = dashAngle == endAngle && selfJoin;
        }
        // Kept from before the switch below: when a dash ends right at the arc's end, phase
        // already belongs to the next arc while prevPhase is that of the piece just made.
        prevPhase = phase;
        if (dashRemaining <= Epsilon) {
          if (++dashIndex == dashCount) dashIndex = 0;
          phase = !phase;
          dashRemaining = dashList[dashIndex];
        }
      }
      if (failed) break;
      // An arc of no extent never enters the loop above but still needs an entry to carry its
      // caps; in the gap of a single dash it goes to the foreground list.
      if (startAngle == endAngle) {
        prevPhase = phase;
        if (!doubleDash && phase == 1) prevPhase = 0;
        arc = addArc(prevPhase, arcs[i]);
        if (!arc) break;
        arc->join = lists->phase[prevPhase].joinCount;
        arc->cap = lists->phase[prevPhase].capCount;
        arc->selfJoin = data[i].selfJoin;
      }
    } else {
      arc = addArc(phase, arcs[i]);
      if (!arc) break;
      arc->join = lists->phase[phase].joinCount;
      arc->cap = lists->phase[phase].capCount;
      arc->selfJoin = data[i].selfJoin;
      prevPhase = phase;
    }
    // k is the last piece made, nextk the index the next arc's first piece will get once it is
    // added.
    if (drawn(prevPhase)) k = lists->phase[prevPhase].arcCount - 1;
    if (drawn(phase)) nextk = lists->phase[phase].arcCount;
    if (nexti == start) {
      nextk = 0;
      if (dashed) restartDashes();
    }
    const bool join = count > 1 && i != j && Equal(data[i].x1, data[j].x0) && Equal(data[i].y1, data[j].y0) &&
                      !data[i].selfJoin && !data[j].selfJoin;
    // A piece that joins the next arc does not end its group, since the join needs the faces of
    // the following piece, which are filled in only when that piece is scan-converted.
    if (arc) arc->render = !join;
    if (join && drawn(prevPhase) && drawn(phase)) {
      // The background list is drawn first, so a join in the foreground list can use faces from
      // both.
      int joinPhase = phase;
      if (doubleDash) {
        if (nexti == start) joinPhase = phaseStart;
        // A join right at a dash boundary is drawn in the foreground, whose
        // pieces are drawn last.
        if (joinPhase != prevPhase) joinPhase = 0;
      }
      if (drawn(joinPhase)) {
        ArcList &l = lists->phase[joinPhase];
        if (!Append(&l.joins, &l.joinCount, &joinRoom[joinPhase], ArcJoin{k, nextk, prevPhase, phase, LeftEnd, RightEnd}))
          break;
        if (arc) arc->join = lists->phase[prevPhase].joinCount;
      }
    } else {
      if (drawn(prevPhase) && arc && !arc->selfJoin) {
        if (!addCap(prevPhase, LeftEnd, k)) break;
        arc->cap = lists->phase[prevPhase].capCount;
      }
      // The pattern starts afresh after a break. This has to come before nextk and the cap below,
      // which both go by the phase it sets.
      if (dashed && !join) restartDashes();
      nextk = lists->phase[phase].arcCount;
      if (nexti == start) {
        nextk = 0;
        restartDashes();
      }
      // The start of the first arc was capped before the walk, unless the ring is closed. A closed
      // ring reaches here when its join falls in an undrawn gap, and its first piece then needs
      // the cap after all.
      if (drawn(phase) && (nexti != start || (join && dashed)))
        if (!addCap(phase, RightEnd, nextk)) break;
    }
    i = nexti;
    if (i == start) {
      // The last piece of each phase takes the full totals, so that caps and joins added after it
      // was made are drawn too.
      for (int p = 0; p < lists->phases; ++p) {
        ArcList &l = lists->phase[p];
        if (l.arcCount > 0) {
          ArcEntry &last = l.arcs[l.arcCount - 1];
          last.render = true;
          last.join = l.joinCount;
          last.cap = l.capCount;
        }
      }
      ServerFree(data);
      return lists;
    }
  }
  ServerFree(data);
  FreeArcLists(lists);
  return nullptr;
}

}  // namespace mi_wide_arc
