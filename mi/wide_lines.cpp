// Solid wide lines: each segment the polygon of its outline (a rectangle
// when it is horizontal or vertical), joins and caps as further polygons or
// round pieces, all as spans; for raster ops that would show a second coat
// the pieces of a polyline are collected in span groups and painted once.
#include <algorithm>
#include <cmath>
#include <utility>

#include "drawable.h"
#include "mi_drawing.h"
#include "mi_zero_line_walk.h"
#include "wide_line_internal.h"

namespace mi_wide {

namespace {

// The mitre limit of the protocol (11 degrees) as 1 / sin^2 of half of it.
constexpr double MitreLimit = 108.856472512142;

// The four edges of a segment's outline (its two long sides and its two
// ends), placed in the left and right chains by the way the segment leans.
struct QuadEdges {
  Edge lefts[2], rights[2];
  Edge *right, *left, *top, *bottom;
  explicit QuadEdges(int dx) {
    if (dx < 0) {
      right = &rights[1];
      left = &lefts[0];
      top = &rights[0];
      bottom = &lefts[1];
    } else {
      right = &rights[0];
      left = &lefts[1];
      top = &lefts[0];
      bottom = &rights[1];
    }
  }
  // The heights from the edges' first rows, and the rows filled.
  void Fill(const Target &t, uint32_t pixel, int dx, int leftY, int rightY, int topY, int bottomY, int finalY) {
    if (dx < 0) {
      left->height = bottomY - leftY;
      right->height = finalY - rightY;
      top->height = rightY - topY;
    } else {
      right->height = bottomY - rightY;
      left->height = finalY - leftY;
      top->height = leftY - topY;
    }
    bottom->height = finalY - bottomY;
    FillEdgePair(t, pixel, topY, finalY - topY, lefts, rights, 2, 2);
  }
};

}  // namespace

void DrawSegment(const Target &t, uint32_t pixel, int x1, int y1, int x2, int y2, bool projectLeft,
                 bool projectRight, Face *leftFace, Face *rightFace) {
  if (y2 < y1 || (y2 == y1 && x2 < x1)) {  // drawn top to bottom
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(projectLeft, projectRight);
    std::swap(leftFace, rightFace);
  }
  const int lw = t.gc->lineWidth;
  int dx = x2 - x1, dy = y2 - y1;
  *leftFace = {0, 0, dx, dy, x1, y1, 0};
  *rightFace = {0, 0, -dx, -dy, x2, y2, 0};
  if (dy == 0) {
    rightFace->ya = lw / 2.0;
    rightFace->k = -(double(lw) * dx) / 2.0;
    leftFace->ya = -rightFace->ya;
    leftFace->k = rightFace->k;
    const int64_t x = int64_t(x1) - (projectLeft ? lw / 2 : 0);
    const int64_t width = x2 - x + (projectRight ? (lw + 1) / 2 : 0);
    FillRect(t, pixel, x, int64_t(y1) - lw / 2, width, lw);
    return;
  }
  if (dx == 0) {
    leftFace->xa = lw / 2.0;
    leftFace->k = (double(lw) * dy) / 2.0;
    rightFace->xa = -leftFace->xa;
    rightFace->k = leftFace->k;
    const int64_t y = int64_t(y1) - (projectLeft ? lw / 2 : 0);
    const int64_t height = y2 - y + (projectRight ? (lw + 1) / 2 : 0);
    FillRect(t, pixel, int64_t(x1) - lw / 2, y, lw, height);
    return;
  }
  const double l = lw / 2.0, L = std::hypot(double(dx), double(dy)), r = l / L;
  double ya = -r * dx, xa = r * dy;
  const double px = -ya, py = xa;  // the projection along the segment
  double k = l * L;
  leftFace->xa = xa;
  leftFace->ya = ya;
  leftFace->k = k;
  rightFace->xa = -xa;
  rightFace->ya = -ya;
  rightFace->k = k;
  QuadEdges q(dx);
  const int rightY = projectLeft ? BuildEdge(xa - px, ya - py, k, dx, dy, x1, y1, false, q.right)
                                 : BuildEdge(xa, ya, k, dx, dy, x1, y1, false, q.right);
  xa = -xa;
  ya = -ya;
  k = -k;
  const int leftY = projectLeft ? BuildEdge(xa - px, ya - py, k, dx, dy, x1, y1, true, q.left)
                                : BuildEdge(xa, ya, k, dx, dy, x1, y1, true, q.left);
  if (dx > 0) {
    xa = -xa;
    ya = -ya;
  }
  int topY;
  if (projectLeft) {
    const double xp = xa - px, yp = ya - py;
    topY = BuildEdge(xp, yp, xp * dx + yp * dy, -dy, dx, x1, y1, dx > 0, q.top);
  } else {
    topY = BuildEdge(xa, ya, 0.0, -dy, dx, x1, y1, dx > 0, q.top);
  }
  int bottomY;
  double maxy;
  if (projectRight) {
    const double xp = xa + px, yp = ya + py;
    bottomY = BuildEdge(xp, yp, xp * dx + yp * dy, -dy, dx, x2, y2, dx < 0, q.bottom);
    maxy = -ya + py;
  } else {
    bottomY = BuildEdge(xa, ya, 0.0, -dy, dx, x2, y2, dx < 0, q.bottom);
    maxy = -ya;
  }
  const int finalY = int(Ceil(maxy) + y2);
  q.Fill(t, pixel, dx, leftY, rightY, topY, bottomY, finalY);
}

namespace {

// Whether a segment of width 1 draws the pixel of its end at the face: a
// face's direction points into its segment, whose end edge runs through the
// face point, and the pixel there is drawn when the segment lies right of it
// or, for a vertical segment, below it.
bool HoldsJoinPixel(const Face &face) { return face.dx > 0 || (face.dx == 0 && face.dy > 0); }

}  // namespace

void Join(const Target &t, uint32_t pixel, Face *left, Face *right) {
  const unsigned style = t.gc->joinStyle;
  const int lw = t.gc->lineWidth;
  const double denom = -left->dx * double(right->dy) + right->dx * double(left->dy);
  if (lw == 1 && !t.groups && style != JoinMiter) {
    // Thin round and bevel joins are the join pixel, where neither segment
    // already holds it (a bevel only where the segments turn).  A mitre,
    // even of width 1, reaches past that pixel: it is built below.
    if (HoldsJoinPixel(*left) || HoldsJoinPixel(*right)) return;
    if (style == JoinBevel && denom == 0) return;
    OnePoint(t, pixel, left->x, left->y);
    return;
  }
  if (style == JoinRound) {
    RoundPiece(t, pixel, left, right, 0, 0, true);
    return;
  }
  if (denom == 0) return;
  bool swapSlopes = false;
  Face *turned = left;
  if (denom <= 0) {
    swapSlopes = true;
    turned = right;
  }
  turned->xa = -turned->xa;
  turned->ya = -turned->ya;
  turned->dx = -turned->dx;
  turned->dy = -turned->dy;
  FloatPoint vertices[4] = {{right->xa, right->ya}, {0, 0}, {left->xa, left->ya}, {0, 0}};
  EdgeSlope slopes[4] = {{-right->dy, right->dx, 0}, {left->dy, -left->dx, 0}, {}, {}};
  int edges = 3;
  bool mitre = style == JoinMiter;
  double mx = 0, my = 0;
  if (mitre) {
    my = (left->dy * (right->xa * right->dy - right->ya * right->dx) -
          right->dy * (left->xa * left->dy - left->ya * left->dx)) /
         denom;
    mx = left->dy ? left->xa + (my - left->ya) * double(left->dx) / double(left->dy)
                  : right->xa + (my - right->ya) * double(right->dx) / double(right->dy);
    if ((mx * mx + my * my) * 4 > MitreLimit * double(lw) * double(lw)) mitre = false;
  }
  if (mitre) {
    const double sign = swapSlopes ? -1 : 1;
    slopes[2] = {int(sign * left->dx), int(sign * left->dy), sign * left->k};
    slopes[3] = {int(sign * right->dx), int(sign * right->dy), sign * right->k};
    vertices[3] = {mx, my};
    edges = 4;
  } else {
    const double dx = right->xa - left->xa, dy = right->ya - left->ya;
    const double scale = std::max(std::fabs(dx), std::fabs(dy));
    if (scale == 0) return;
    slopes[2].dx = int((dx * 65536) / scale);
    slopes[2].dy = int((dy * 65536) / scale);
    slopes[2].k = ((left->xa + right->xa) * slopes[2].dy - (left->ya + right->ya) * slopes[2].dx) / 2.0;
  }
  Edge lefts[4], rights[4];
  int nl, nr, height;
  const int y = BuildPolygon(vertices, slopes, edges, left->x, left->y, lefts, rights, &nl, &nr, &height);
  FillEdgePair(t, pixel, y, height, lefts, rights, nl, nr);
}

void ProjectingCap(const Target &t, uint32_t pixel, const Face *face) {
  const int lw = t.gc->lineWidth;
  const int dx = face->dx, dy = face->dy;
  const int64_t x = face->x, y = face->y;
  // Square ends along an axis: the rectangle the segment's own projection
  // would add beyond its start, on the side away from the segment.
  if (dy == 0) {
    const int64_t x1 = dx >= 0 ? x - lw / 2 : x, x2 = dx >= 0 ? x : x + (lw + 1) / 2;
    FillRect(t, pixel, x1, y - lw / 2, x2 - x1, lw);
    return;
  }
  if (dx == 0) {
    const int64_t y1 = dy > 0 ? y - lw / 2 : y, y2 = dy > 0 ? y : y + (lw + 1) / 2;
    FillRect(t, pixel, x - lw / 2, y1, lw, y2 - y1);
    return;
  }
  double xa = face->xa, ya = face->ya, k = face->k;
  const double px = -ya, py = xa;
  QuadEdges q(dx);
  const int rightY = BuildEdge(xa, ya, k, dx, dy, int(x), int(y), false, q.right);
  xa = -xa;
  ya = -ya;
  k = -k;
  const int leftY = BuildEdge(xa - px, ya - py, k, dx, dy, int(x), int(y), true, q.left);
  if (dx > 0) {
    xa = -xa;
    ya = -ya;
  }
  const double xp = xa - px, yp = ya - py;
  const int topY = BuildEdge(xp, yp, xp * dx + yp * dy, -dy, dx, int(x), int(y), dx > 0, q.top);
  const int bottomY = BuildEdge(xa, ya, 0.0, -dy, dx, int(x), int(y), dx < 0, q.bottom);
  const int finalY = int(Ceil(-ya) + y);
  q.Fill(t, pixel, dx, leftY, rightY, topY, bottomY, finalY);
}

bool Closed(int mode, int count, const WirePoint *points) {
  if (count < 2) return false;
  WirePoint last = points[0];
  if (mode == CoordModePrevious)
    for (int i = 1; i < count; ++i) last = miAbsolutePoint(last, points[i], mode);
  else
    last = points[count - 1];
  return last.x == points[0].x && last.y == points[0].y;
}

}  // namespace mi_wide

using namespace mi_wide;

void miPolyLineWide(DrawableHeader *drawable, GCRecord *gc, int mode, int count, WirePoint *points) {
  if (count <= 0) return;
  SpanGroups storage;
  const Target t = {drawable, gc, SetUpGroups(gc, &storage, count)};
  const uint32_t pixel = gc->foreground;
  const bool selfJoin = Closed(mode, count, points);
  const bool projecting = gc->capStyle == CapProjecting, round = gc->capStyle == CapRound;
  bool projectLeft = projecting && !selfJoin, first = true;
  Face leftFace{}, rightFace{}, previousRight{}, firstFace{};
  const WirePoint end = ForEachSegment(mode, count, points, [&](WirePoint p1, WirePoint p2, bool last) {
    const bool projectRight = last && projecting && !selfJoin;
    DrawSegment(t, pixel, p1.x, p1.y, p2.x, p2.y, projectLeft, projectRight, &leftFace, &rightFace);
    if (first) {
      if (selfJoin) firstFace = leftFace;
      else if (round && gc->lineWidth == 1 && !t.groups) OnePoint(t, pixel, p1.x, p1.y);
      else if (round) RoundPiece(t, pixel, &leftFace, nullptr, 0, 0, true);
    } else {
      Join(t, pixel, &leftFace, &previousRight);
    }
    previousRight = rightFace;
    first = false;
    projectLeft = false;
  });
  if (!first) {
    if (selfJoin) Join(t, pixel, &firstFace, &rightFace);
    else if (round && gc->lineWidth == 1 && !t.groups) OnePoint(t, pixel, end.x, end.y);
    else if (round) RoundPiece(t, pixel, nullptr, &rightFace, 0, 0, true);
  } else {
    // All points coincide: a square (projecting caps) or a disc (round).
    DrawSegment(t, pixel, end.x, end.y, end.x, end.y, projecting, projecting, &leftFace, &rightFace);
    if (round) {
      RoundPiece(t, pixel, &leftFace, nullptr, 0, 0, true);
      rightFace.dx = -1;
      RoundPiece(t, pixel, nullptr, &rightFace, 0, 0, true);
    }
  }
  FlushGroups(drawable, gc, t.groups);
}
