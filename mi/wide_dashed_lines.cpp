// Dashed wide lines, on-off and double: each segment cut along its length
// into dash pieces, four-sided polygons drawn in the foreground (even
// dashes) or the background (odd dashes of double dashes), with caps where
// on-off dashes begin and end and joins where dashes run round a vertex; the
// dash position carries on from segment to segment.
#include <cmath>

#include "mi_drawing.h"
#include "mi_lines.h"
#include "mi_zero_line_walk.h"
#include "wide_line_internal.h"

namespace mi_wide {

namespace {

// Indexes of a piece's corners and sides, in order round the outline: side i runs from corner i to
// the next. Top and Left lie at the dash's start, Right and Bottom at its end, whichever way the
// segment points on the screen.
enum { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// `offset` units of dash `index` are already used up, so it stays below that dash's length.
struct DashPosition {
  int index;
  int offset;
};

// Corners are relative to the point given to Fill. Each k must agree with its corners: BuildEdge
// finds x from k and y alone, so a side moved without a new k would be filled along its old line.
struct Piece {
  FloatPoint v[4];
  EdgeSlope s[4];
  void Fill(const Target &t, uint32_t pixel, int xi, int yi) {
    Edge lefts[4], rights[4];
    int nl, nr, h;
    const int y = BuildPolygon(v, s, 4, xi, yi, lefts, rights, &nl, &nr, &h);
    FillEdgePair(t, pixel, y, h, lefts, rights, nl, nr);
  }
  // x dy - y dx at the side's first corner. Sliding a corner along its side leaves this unchanged,
  // so Top and Bottom keep their k from dash to dash while Right and Left need new ones.
  double CrossK(int i) const { return v[i].x * s[i].dy - v[i].y * s[i].dx; }
};

void Move(FloatPoint &p, double dx, double dy) {
  p.x += dx;
  p.y += dy;
}

// The face of a round cap at one end of a dash piece, from its corner.
void SetCorner(Face &face, const FloatPoint &corner, double sign, double k) {
  face.xa = sign * corner.x;
  face.ya = sign * corner.y;
  face.k = k;
}

// One segment drawn dash by dash from `at`, which moves on to the segment's end.
void DashSegment(const Target &t, DashPosition &at, int x1, int y1, int x2, int y2, bool projectLeft,
                 bool projectRight, Face *leftFace, Face *rightFace) {
  GCRecord *gc = t.gc;
  const uint8_t *dashes = gc->dashes;
  const int count = gc->dashCount;
  const bool onOff = gc->lineStyle == LineOnOffDash, doubleDash = !onOff;
  const bool projecting = gc->capStyle == CapProjecting, round = gc->capStyle == CapRound;
  const int dx = x2 - x1, dy = y2 - y1;
  int index = at.index;
  int remain = dashes[index] - at.offset;
  const uint32_t fg = gc->foreground;
  // Tiles and opaque stipples give both colours themselves.
  const uint32_t bg = gc->fillStyle == FillOpaqueStippled || gc->fillStyle == FillTiled ? fg : gc->background;
  const double l = gc->lineWidth / 2.0;
  // (rdx, rdy) is half the width laid along the segment; turned a quarter either way it gives the
  // face corners. For dx = 10, dy = 0 and width 4 it is (2, 0), the corners are (0, -2) and (0,
  // 2), and k is 20.
  double L, rdx, rdy;
  if (dx == 0) {
    L = std::abs(dy);
    rdx = 0;
    rdy = dy < 0 ? -l : l;
  } else if (dy == 0) {
    L = std::abs(dx);
    rdx = dx < 0 ? -l : l;
    rdy = 0;
  } else {
    L = std::hypot(double(dx), double(dy));
    rdx = l * dx / L;
    rdy = l * dy / L;
  }
  const double k = l * L;
  double left = L;
  Piece p;
  p.s[Top] = {dx, dy, k};
  p.s[Right] = {-dy, dx, 0};
  p.s[Bottom] = {-dx, -dy, k};
  p.s[Left] = {dy, -dx, 0};
  p.v[Right] = p.v[Top] = {rdy, -rdx};
  p.v[Bottom] = p.v[Left] = {-rdy, rdx};
  if (projectLeft) {
    Move(p.v[Top], -rdx, -rdy);
    Move(p.v[Left], -rdx, -rdy);
    p.s[Left].k = rdx * dx + rdy * dy;
  }
  double lcx = x1, lcy = y1, rcx = 0, rcy = 0;
  Face lcap = {0, 0, dx, dy, x1, y1, 0}, rcap = {0, 0, -dx, -dy, x1, y1, 0};
  bool first = true;
  // Handles dashes that end before the segment does; one ending exactly on its end is left to the
  // code after the loop. With dashes 4, 4 and L = 10 the loop takes 0-4 and 4-8, leaving 2. Only
  // dash lengths reduce `left`, so the list needs a nonzero one.
  while (left > remain) {
    const double ddx = remain * dx / L, ddy = remain * dy / L;
    rcx = lcx + ddx;
    rcy = lcy + ddy;
    Move(p.v[Right], ddx, ddy);
    Move(p.v[Bottom], ddx, ddy);
    p.s[Right].k = p.v[Right].x * dx + p.v[Right].y * dy;
    if (doubleDash || !(index & 1)) {
      // The projection belongs to this dash only. The next piece starts from these end corners, so
      // they are put back after the fill.
      FloatPoint saveRight = p.v[Right], saveBottom = p.v[Bottom];
      const double saveK = p.s[Right].k;
      if (onOff && projecting) {
        // The first piece starts at the segment's own start, which projectLeft or the caller's
        // join or cap takes care of.
        if (!first) {
          Move(p.v[Top], -rdx, -rdy);
          Move(p.v[Left], -rdx, -rdy);
          p.s[Left].k = p.CrossK(Left);
        }
        Move(p.v[Right], rdx, rdy);
        Move(p.v[Bottom], rdx, rdy);
        p.s[Right].k = p.CrossK(Right);
      }
      const uint32_t pixel = index & 1 ? bg : fg;
      p.Fill(t, pixel, x1, y1);
      if (onOff && projecting) {
        p.v[Bottom] = saveBottom;
        p.v[Right] = saveRight;
        p.s[Right].k = saveK;
      } else if (onOff && round) {
        if (!first) {
          if (dx < 0) SetCorner(lcap, p.v[Left], -1, p.s[Left].k);
          else SetCorner(lcap, p.v[Top], 1, -p.s[Left].k);
          RoundPiece(t, pixel, &lcap, nullptr, lcx, lcy, false);
        }
        if (dx < 0) SetCorner(rcap, p.v[Bottom], 1, p.s[Right].k);
        else SetCorner(rcap, p.v[Right], -1, -p.s[Right].k);
        RoundPiece(t, pixel, nullptr, &rcap, rcx, rcy, false);
      }
    }
    left -= remain;
    if (++index == count) index = 0;
    remain = dashes[index];
    lcx = rcx;
    lcy = rcy;
    p.v[Top] = p.v[Right];
    p.v[Left] = p.v[Bottom];
    // Both sides lie on the same cut but run in opposite directions, hence the sign.
    p.s[Left].k = -p.s[Right].k;
    first = false;
  }
  if (doubleDash || !(index & 1)) {
    // The last piece is laid out from (x2, y2), so its end corners are set directly, free of the
    // rounding summed up in the loop, and match rightFace.
    Move(p.v[Top], -dx, -dy);
    Move(p.v[Left], -dx, -dy);
    p.v[Right] = {rdy, -rdx};
    p.v[Bottom] = {-rdy, rdx};
    if (projectRight) {
      Move(p.v[Right], rdx, rdy);
      Move(p.v[Bottom], rdx, rdy);
      p.s[Right].k = p.CrossK(Right);
    } else {
      p.s[Right].k = 0;
    }
    if (!first && onOff && projecting) {
      Move(p.v[Top], -rdx, -rdy);
      Move(p.v[Left], -rdx, -rdy);
      p.s[Left].k = p.CrossK(Left);
    } else {
      // Moving the origin by (dx, dy) adds the squared length. In the example, the cut at 8 has k
      // = -80, which becomes 20: 2 units before the end, times 10.
      p.s[Left].k += double(dx) * dx + double(dy) * dy;
    }
    const uint32_t pixel = index & 1 ? gc->background : fg;
    p.Fill(t, pixel, x2, y2);
    if (!first && onOff && round) {
      lcap.x = x2;
      lcap.y = y2;
      if (dx < 0) SetCorner(lcap, p.v[Left], -1, p.s[Left].k);
      else SetCorner(lcap, p.v[Top], 1, -p.s[Left].k);
      RoundPiece(t, pixel, &lcap, nullptr, rcx, rcy, false);
    }
  }
  // The position moves on in whole units: 4 remaining less 2.5 drawn leaves 1, so the next segment
  // starts at offset 3.
  remain = int(double(remain) - left);
  if (remain == 0) {
    if (++index == count) index = 0;
    remain = dashes[index];
  }
  *leftFace = {rdy, -rdx, dx, dy, x1, y1, k};
  *rightFace = {-rdy, rdx, -dx, -dy, x2, y2, k};
  at.index = index;
  at.offset = dashes[index] - remain;
}

}  // namespace

}  // namespace mi_wide

using namespace mi_wide;

void miPolyLineWideDashed(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  if (gc->lineWidth == 0) {
    miPolyLineZeroDashed(drawable, gc, mode, count, points);
    return;
  }
  if (count <= 0) return;
  // Both kinds of dash would get the same paint here, so the line is drawn as a solid one.
  if (gc->lineStyle == LineDoubleDash && (gc->fillStyle == FillOpaqueStippled || gc->fillStyle == FillTiled)) {
    miPolyLineWide(drawable, gc, mode, count, points);
    return;
  }
  SpanGroups storage;
  // Null groups mean that pieces are painted at once; otherwise their spans collect in `storage`
  // until FlushGroups.
  const Target t = {drawable, gc, SetUpGroups(gc, &storage, count)};
  const bool doubleDash = gc->lineStyle == LineDoubleDash;
  const bool projecting = gc->capStyle == CapProjecting, round = gc->capStyle == CapRound;
  const bool selfJoin = Closed(mode, count, points);
  bool projectLeft = projecting && !selfJoin, first = true;
  bool endIsFg = false, firstIsFg = false, previousIsFg = false;
  DashPosition at = {0, 0};
  miDashAdvance(gc->dashOffset, &at.index, gc->dashes, gc->dashCount, &at.offset);
  Face leftFace{}, rightFace{}, previousRight{}, firstFace{};
  const WirePoint end = ForEachSegment(mode, count, points, [&](WirePoint p1, WirePoint p2, bool last) {
    // A closed line ends in a cap only where an on-off line's first dash is
    // a gap: a double-dashed one always closes with a join.
    const bool projectRight = last && projecting && (!selfJoin || (!doubleDash && !firstIsFg));
    // DashSegment moves `at`, so the starting dash is noted first.
    const int startIndex = at.index;
    DashSegment(t, at, p1.x, p1.y, p2.x, p2.y, projectLeft, projectRight, &leftFace, &rightFace);
    const bool startIsFg = !(startIndex & 1);
    // With an offset of 0 the dash that just ended is the one before `index`, so the parity test
    // is reversed: index 1, offset 0 ends in foreground, index 1, offset 2 in a gap or background.
    endIsFg = ((at.index & 1) != 0) != (at.offset != 0);
    if (doubleDash || startIsFg) {
      const uint32_t pixel = startIsFg ? gc->foreground : gc->background;
      // With no drawn dash reaching this vertex there is nothing to join, so the segment starts
      // with a cap of its own.
      if (first || (!doubleDash && !previousIsFg)) {
        if (first && selfJoin) {
          // Kept until the last segment is done, when the closing join or cap needs it.
          firstFace = leftFace;
          firstIsFg = startIsFg;
        } else if (round) {
          RoundPiece(t, pixel, &leftFace, nullptr, 0, 0, true);
        }
      } else {
        Join(t, pixel, &leftFace, &previousRight);
      }
    }
    previousRight = rightFace;
    previousIsFg = endIsFg;
    first = false;
    projectLeft = false;
  });
  const bool drawn = !first;
  if (drawn) {
    if (doubleDash || endIsFg) {
      const uint32_t pixel = endIsFg ? gc->foreground : gc->background;
      if (selfJoin && (doubleDash || firstIsFg)) Join(t, pixel, &firstFace, &rightFace);
      else if (round) RoundPiece(t, pixel, nullptr, &rightFace, 0, 0, true);
    } else if (selfJoin && firstIsFg) {
      // An on-off line that ends in a gap still caps its first dash.
      if (projecting) ProjectingCap(t, gc->foreground, &firstFace);
      else if (round) RoundPiece(t, gc->foreground, &firstFace, nullptr, 0, 0, true);
    }
  } else if (doubleDash || !(at.index & 1)) {
    const uint32_t pixel = at.index & 1 ? gc->background : gc->foreground;
    const int lw = gc->lineWidth;
    if (round) RoundPiece(t, pixel, nullptr, nullptr, end.x, end.y, false);
    else if (projecting) FillRect(t, pixel, int64_t(end.x) - lw / 2, int64_t(end.y) - lw / 2, lw, lw);
  }
  FlushGroups(drawable, gc, t.groups);
}
