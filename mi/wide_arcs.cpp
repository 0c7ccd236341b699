// The generic PolyArc for wide arcs, dashed arcs and the large thin arcs
// the zero-width code hands over: each arc (or dash piece) scan-converted
// into the span store, the store painted once per group of pieces that
// meet, then the group's caps and joins as filled polygons.  Raster ops that
// would show a pixel painted twice draw into a 1-bit bitmap first (no larger
// than the drawable) and go through the GC's FillThroughBitmap.  Nothing is
// worked out beyond the box of the GC's clip: spans outside it are dropped,
// and caps and joins that cannot reach it are not walked.
#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "drawable.h"
#include "exposures.h"
#include "privates.h"
#include "gc.h"
#include "mi_drawing.h"
#include "mi_gc.h"
#include "mi_spans.h"
#include "screen.h"
#include "wide_arc_internal.h"
#include "wide_arc_lists.h"

namespace mi_wide_arc {

namespace {

bool SamePoint(const FloatPoint &a, const FloatPoint &b) {
  return std::fabs(a.x - b.x) <= Epsilon && std::fabs(a.y - b.y) <= Epsilon;
}

// An arc of doubles, angles in degrees.
struct FloatArc {
  double x, y, width, height, angle1, angle2;
};

// Appends the points along the arc to *points (holding `have` already);
// the number appended, 0 when there is nothing or memory fails.
int ArcPolygonPoints(const FloatArc &arc, int have, FloatPoint **points) {
  double r = std::max(arc.width, arc.height) / 2.0;
  if (r <= 0) return 0;
  if (r < 1.0) r = 1.0;
  const double st = -arc.angle1, et = -arc.angle2;
  double dt = DegreeAsin(1.0 / r);
  int count = std::abs(int(et / dt)) + 1;
  dt = et / count;
  ++count;
  auto *p = static_cast<FloatPoint *>(ServerRealloc(*points, long(have + count) * long(sizeof(FloatPoint))));
  if (!p) return 0;
  *points = p;
  const double cdt = 2 * DegreeCos(dt);
  double xc = arc.width / 2.0, yc = arc.height / 2.0;
  double x0 = xc * DegreeCos(st), y0 = yc * DegreeSin(st);
  double x1 = xc * DegreeCos(st + dt), y1 = yc * DegreeSin(st + dt);
  xc += arc.x;
  yc += arc.y;
  p[have] = {xc + x0, yc + y0};
  p[have + 1] = {xc + x1, yc + y1};
  for (int i = 2; i < count; ++i) {
    const double x2 = cdt * x1 - x0, y2 = cdt * y1 - y0;
    p[have + i] = {xc + x2, yc + y2};
    x0 = x1;
    y0 = y1;
    x1 = x2;
    y1 = y2;
  }
  if (std::fabs(arc.angle2) >= 360.0) p[have + count - 1] = p[0];
  else p[have + count - 1] = {DegreeCos(st + et) * arc.width / 2.0 + xc, DegreeSin(st + et) * arc.height / 2.0 + yc};
  return count;
}

double AngleBetween(const FloatPoint &c, const FloatPoint &p1, const FloatPoint &p2) {
  const double a1 = DegreeAtan2(-(p1.y - c.y), p1.x - c.x), a2 = DegreeAtan2(-(p2.y - c.y), p2.x - c.x);
  double a = a2 - a1;
  if (a <= -180.0) a += 360.0;
  else if (a > 180.0) a -= 360.0;
  return a;
}

void Translate(Face *f, int x, int y, double fx, double fy) {
  fx += x;
  fy += y;
  for (FloatPoint *p : {&f->clock, &f->center, &f->counterClock}) {
    p->x -= fx;
    p->y -= fy;
  }
}

double LineWidthOf(const GCRecord *gc) { return gc->lineWidth ? double(gc->lineWidth) : 1.0; }

// Where a cap or join polygon may paint: within the box of its points (two
// pixels of slack for rounding), moved as miFillPolyFloatConvex moves them.
// A huge line width makes these polygons tall, and one that cannot reach
// the rows and columns the clip leaves is not walked at all.
class PolygonReach {
 public:
  PolygonReach(const DrawableHeader *drawable, const GCRecord *gc, const RegionBox &visible, int xOrg, int yOrg,
               double fx, double fy)
      : visible_(visible) {
    dx_ = xOrg + fx + (gc->translate ? drawable->x : 0);
    dy_ = yOrg + fy + (gc->translate ? drawable->y : 0);
  }
  void Take(const FloatPoint &p, double around = 0) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) unknown_ = true;
    x1_ = std::min(x1_, p.x - around);
    x2_ = std::max(x2_, p.x + around);
    y1_ = std::min(y1_, p.y - around);
    y2_ = std::max(y2_, p.y + around);
  }
  bool Reaches() const {
    if (unknown_) return true;
    return x1_ + dx_ - 2 < visible_.x2 && x2_ + dx_ + 2 > visible_.x1 && y1_ + dy_ - 2 < visible_.y2 &&
           y2_ + dy_ + 2 > visible_.y1;
  }

 private:
  const RegionBox &visible_;
  double dx_, dy_;
  double x1_ = HUGE_VAL, x2_ = -HUGE_VAL, y1_ = HUGE_VAL, y2_ = -HUGE_VAL;
  bool unknown_ = false;  // a point not finite: left to the fill
};

void RoundCap(DrawableHeader *drawable, GCRecord *gc, const RegionBox &visible, const FloatPoint &centre,
              const FloatPoint &end, const FloatPoint &corner, const FloatPoint &other, int xOrg, int yOrg, double fx,
              double fy) {
  const double width = LineWidthOf(gc);
  PolygonReach reach(drawable, gc, visible, xOrg, yOrg, fx, fy);
  reach.Take(centre, width / 2);
  if (!reach.Reaches()) return;
  FloatArc arc = {centre.x - width / 2, centre.y - width / 2, width, width, 0, 0};
  arc.angle1 = -DegreeAtan2(corner.y - centre.y, corner.x - centre.x);
  if (SamePoint(centre, end)) {
    arc.angle2 = -180.0;
  } else {
    arc.angle2 = -DegreeAtan2(other.y - centre.y, other.x - centre.x) - arc.angle1;
    if (arc.angle2 < 0) arc.angle2 += 360.0;
  }
  FloatPoint *points = nullptr;
  if (const int n = ArcPolygonPoints(arc, 0, &points))
    miFillPolyFloatConvex(drawable, gc, n, points, xOrg, yOrg, fx, fy);
  ServerFree(points);
}

// Fills the convex polygon unless it cannot reach the visible box.
void FillReaching(DrawableHeader *drawable, GCRecord *gc, const RegionBox &visible, int count,
                  const FloatPoint *points, int xOrg, int yOrg, double fx, double fy) {
  PolygonReach reach(drawable, gc, visible, xOrg, yOrg, fx, fy);
  for (int i = 0; i < count; ++i) reach.Take(points[i]);
  if (reach.Reaches()) miFillPolyFloatConvex(drawable, gc, count, points, xOrg, yOrg, fx, fy);
}

void Cap(DrawableHeader *drawable, GCRecord *gc, const RegionBox &visible, const Face &face, int xOrg, int yOrg,
         double fx, double fy) {
  const FloatPoint corner = face.clock, other = face.counterClock, centre = face.center;
  if (gc->capStyle == CapProjecting) {
    const FloatPoint poly[5] = {other,
                                corner,
                                {corner.x - (centre.y - corner.y), corner.y + (centre.x - corner.x)},
                                {other.x - (other.y - centre.y), other.y + (other.x - centre.x)},
                                other};
    FillReaching(drawable, gc, visible, 5, poly, xOrg, yOrg, fx, fy);
  } else if (gc->capStyle == CapRound) {
    FloatPoint end = centre;
    end.x += 100;
    RoundCap(drawable, gc, visible, centre, end, corner, other, xOrg, yOrg, fx, fy);
  }
}

void Join(DrawableHeader *drawable, GCRecord *gc, const RegionBox &visible, const Face &leftFace,
          const Face &rightFace, const ArcEntry &a0, const ArcEntry &a1) {
  const int xOrg = int((int64_t(a0.arc.x) + a1.arc.x) / 2), yOrg = int((int64_t(a0.arc.y) + a1.arc.y) / 2);
  const double fx0 = a0.arc.width / 2.0, fy0 = a0.arc.height / 2.0;
  const double fx1 = a1.arc.width / 2.0, fy1 = a1.arc.height / 2.0;
  const double fx = (fx0 + fx1) / 2, fy = (fy0 + fy1) / 2;
  Face left = leftFace, right = rightFace;
  Translate(&right, xOrg - a1.arc.x, yOrg - a1.arc.y, fx - fx1, fy - fy1);
  Translate(&left, xOrg - a0.arc.x, yOrg - a0.arc.y, fx - fx0, fy - fy0);
  if (right.clock.x == left.counterClock.x && right.clock.y == left.counterClock.y) return;
  const FloatPoint centre = right.center;
  FloatPoint corner, other;
  double a = AngleBetween(centre, right.clock, left.counterClock);
  if (0 <= a && a <= 180.0) {
    corner = right.clock;
    other = left.counterClock;
  } else {
    a = AngleBetween(centre, left.clock, right.counterClock);
    corner = left.clock;
    other = right.counterClock;
  }
  if (gc->joinStyle == JoinRound) {
    const double width = LineWidthOf(gc);
    PolygonReach reach(drawable, gc, visible, xOrg, yOrg, fx, fy);
    reach.Take(centre, width / 2);
    reach.Take(corner);
    reach.Take(other);
    if (!reach.Reaches()) return;
    const FloatArc arc = {centre.x - width / 2, centre.y - width / 2, width, width,
                          -DegreeAtan2(corner.y - centre.y, corner.x - centre.x), a};
    auto *points = static_cast<FloatPoint *>(ServerAlloc(3 * long(sizeof(FloatPoint))));
    if (!points) return;
    points[0] = other;
    points[1] = centre;
    points[2] = corner;
    if (const int n = ArcPolygonPoints(arc, 3, &points))
      miFillPolyFloatConvex(drawable, gc, n + 3, points, xOrg, yOrg, fx, fy);
    ServerFree(points);
    return;
  }
  FloatPoint poly[5] = {corner, centre, other, corner, corner};
  int n = 4;
  if (gc->joinStyle == JoinMiter && a < 169.0) {
    const double bc2 = (corner.x - other.x) * (corner.x - other.x) + (corner.y - other.y) * (corner.y - other.y);
    const double ec2 = bc2 / 4;
    const double ac2 = (corner.x - centre.x) * (corner.x - centre.x) + (corner.y - centre.y) * (corner.y - centre.y);
    // A miter whose corners lie no farther out than their midpoint has no
    // tip: drawn as the bevel.
    if (ac2 - ec2 > 0) {
      const double ae = std::sqrt(ac2 - ec2), de = ec2 / ae;
      const FloatPoint e = {(corner.x + other.x) / 2, (corner.y + other.y) / 2};
      poly[3] = {e.x + de * (e.x - centre.x) / ae, e.y + de * (e.y - centre.y) / ae};
      poly[4] = corner;
      n = 5;
    }
  }
  FillReaching(drawable, gc, visible, n, poly, xOrg, yOrg, fx, fy);
}

// An arc of zero width or height: a rectangle along the span of the ellipse
// it sweeps, line width thick.
void Flat(DrawableHeader *drawable, GCRecord *gc, const Arc &arc, int lw, Face *left, Face *right) {
  const double l = lw / 2.0;
  const int a0 = arc.angle1, a1 = std::clamp(arc.angle2, -FullCircle, FullCircle);
  const double w = arc.width / 2.0, h = arc.height / 2.0;
  const double startAngle = -(a0 / 64.0), endAngle = -((a0 + a1) / 64.0);
  double xmax = -w, xmin = w, ymax = -h, ymin = h, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (double a = startAngle;;) {
    const double x = w * DegreeCos(a), y = h * DegreeSin(a);
    if (a == startAngle) {
      x0 = x;
      y0 = y;
    }
    if (a == endAngle) {
      x1 = x;
      y1 = y;
    }
    xmax = std::max(xmax, x);
    xmin = std::min(xmin, x);
    ymax = std::max(ymax, y);
    ymin = std::min(ymin, y);
    if (a == endAngle) break;
    if (a1 < 0) a = std::floor(a / 90.0) == std::floor(endAngle / 90.0) ? endAngle : 90 * (std::floor(a / 90.0) + 1);
    else a = std::ceil(a / 90.0) == std::ceil(endAngle / 90.0) ? endAngle : 90 * (std::ceil(a / 90.0) - 1);
  }
  double lx = l, ly = l;
  if ((x1 - x0) + (y1 - y0) < 0) lx = ly = -l;
  if (h != 0) ly = 0.0;
  else lx = 0.0;
  if (right) *right = {{x0 - lx, y0 - ly}, {x0, y0}, {x0 + lx, y0 + ly}};
  if (left) *left = {{x1 + lx, y1 + ly}, {x1, y1}, {x1 - lx, y1 - ly}};
  if (ymin != ymax) {
    xmin = -l;
    xmax = l;
  } else {
    ymin = -l;
    ymax = l;
  }
  if (xmax == xmin || ymax == ymin) return;
  // The ends are known only to the precision of their angles, a 64th of a
  // degree: an end that close to a pixel edge is taken to lie on it (a dash
  // whose length ends on the edge would otherwise gain or lose a pixel as
  // its angle was rounded).
  const double near = 2 * (w + h) * 3.141592653589793 / (180 * 64);
  auto edge = [near](double v) {
    const double whole = std::round(v);
    return int64_t(std::fabs(v - whole) <= near ? whole : std::ceil(v));
  };
  const int64_t rx1 = edge(xmin + w) + arc.x, rx2 = edge(xmax + w) + arc.x;
  const int64_t ry1 = edge(ymin + h) + arc.y, ry2 = edge(ymax + h) + arc.y;
  WireRectangle r;
  if (miDrawableRectangle(drawable, rx1, ry1, rx2, ry2, &r)) gc->ops->PolyFillRectangle(drawable, gc, 1, &r);
}

// One arc's outline into the store, its faces when asked.
void Segment(SpanStore &store, RowMemo &memo, DrawableHeader *drawable, GCRecord *gc, const Arc &given, Face *right,
             Face *left) {
  const int lw = gc->lineWidth ? gc->lineWidth : 1;
  if (given.width == 0 || given.height == 0) {
    Flat(drawable, gc, given, lw, left, right);
    return;
  }
  Arc arc = given;
  if (gc->translate) {
    arc.x += drawable->x;
    arc.y += drawable->y;
  }
  const int a0 = arc.angle1, a1 = std::clamp(arc.angle2, -FullCircle, FullCircle);
  int start = a0, end = a0 + a1;
  if (a1 < 0) {
    start = a0 + a1;
    end = a0;
    std::swap(right, left);
  }
  if (start < 0) start = FullCircle - (-start) % FullCircle;
  if (start >= FullCircle) start %= FullCircle;
  if (end < 0) end = FullCircle - (-end) % FullCircle;
  if (end > FullCircle) end = (end - 1) % FullCircle + 1;
  if (start == end && a1) {
    start = 0;
    end = FullCircle;
  }
  WideArcDraw(store, memo, arc, lw, start, end, right, left);
}

// What of the target can show: the clip's box, seen from the bitmap's
// origin when drawing through one (what the bitmap holds outside the clip
// never gets through).
RegionBox VisibleInTarget(const DrawableHeader *drawable, GCRecord *gc, const DrawableHeader *target,
                          GCRecord *targetGC, int64_t xOrg, int64_t yOrg) {
  const RegionBox clip = miClippedSpanBox(drawable, gc);
  if (target == drawable) return clip;
  RegionBox box = miDrawableSpanBox(target, targetGC);
  auto cut = [](int16_t &low, int16_t &high, int64_t from, int64_t to) {
    low = int16_t(std::clamp<int64_t>(from, low, high));
    high = int16_t(std::clamp<int64_t>(to, low, high));
  };
  cut(box.x1, box.x2, clip.x1 - xOrg, clip.x2 - xOrg);
  cut(box.y1, box.y2, clip.y1 - yOrg, clip.y2 - yOrg);
  return box;
}

void SetForeground(DrawableHeader *drawable, GCRecord *gc, uint32_t pixel) {
  const uintptr_t value = pixel;
  ApplyGCValueList(gc, GCForeground, &value, false);
  ValidateGCForDrawable(drawable, gc);
}

}  // namespace

}  // namespace mi_wide_arc

void miPolyArcWide(DrawableHeader *drawable, GCRecord *gc, int count, WireArc *given) {
  using namespace mi_wide_arc;
  if (count <= 0) return;
  auto *arcs = static_cast<Arc *>(ServerAlloc(long(count) * long(sizeof(Arc))));
  if (!arcs) return;
  for (int i = 0; i < count; ++i)
    arcs[i] = {given[i].x, given[i].y, given[i].width, given[i].height, given[i].angle1, given[i].angle2};
  Arc *list = arcs;
  auto done = [&] { ServerFree(arcs); };
  if (gc->lineWidth == 0 && gc->lineStyle == LineSolid) {
    SpanStore store(miClippedSpanBox(drawable, gc));
    RowMemo memo;
    for (int i = 0; i < count; ++i) Segment(store, memo, drawable, gc, list[i], nullptr, nullptr);
    store.Flush(drawable, gc);
    return done();
  }
  if (gc->lineStyle == LineSolid) {
    while (count && list->width && list->height && (list->angle2 >= FullCircle || list->angle2 <= -FullCircle)) {
      WideEllipseDraw(drawable, gc, *list);
      ++list;
      --count;
    }
    if (!count) return done();
  }
  DrawableHeader *target = drawable;
  GCRecord *targetGC = gc;
  PixmapRecord *bitmap = nullptr;
  int64_t xOrg = 0, yOrg = 0;
  int bitmapWidth = 0, bitmapHeight = 0;
  const bool direct = gc->function == GXclear || gc->function == GXcopy || gc->function == GXcopyInverted ||
                      gc->function == GXset;
  if (!direct) {
    // The pieces' box widened by a line width on every side (projecting
    // caps reach beyond half of it), cut to the drawable.
    int64_t xMin = INT64_MAX, yMin = INT64_MAX, xMax = INT64_MIN, yMax = INT64_MIN;
    for (int i = 0; i < count; ++i) {
      xMin = std::min<int64_t>(xMin, list[i].x);
      yMin = std::min<int64_t>(yMin, list[i].y);
      xMax = std::max<int64_t>(xMax, int64_t(list[i].x) + list[i].width);
      yMax = std::max<int64_t>(yMax, int64_t(list[i].y) + list[i].height);
    }
    const int64_t pad = int64_t(gc->lineWidth) + 1;
    xOrg = std::max<int64_t>(xMin - pad, 0);
    yOrg = std::max<int64_t>(yMin - pad, 0);
    const int64_t w = std::min<int64_t>(xMax + pad, drawable->width) - xOrg;
    const int64_t h = std::min<int64_t>(yMax + pad, drawable->height) - yOrg;
    if (w <= 0 || h <= 0) return done();
    bitmapWidth = int(w);
    bitmapHeight = int(h);
    for (int i = 0; i < count; ++i) {
      list[i].x = int(list[i].x - xOrg);
      list[i].y = int(list[i].y - yOrg);
    }
    if (gc->translate) {
      xOrg += drawable->x;
      yOrg += drawable->y;
    }
    ScreenRecord *screen = drawable->screen;
    targetGC = BorrowScratchGC(1, screen);
    if (!targetGC) return done();
    const uint32_t values[] = {GXcopy, 1, 0, gc->lineWidth, gc->capStyle, gc->joinStyle};
    ChangeGCValues(targetGC, GCFunction | GCForeground | GCBackground | GCLineWidth | GCCapStyle | GCJoinStyle,
                   values);
    bitmap = screen->CreatePixmap(screen, bitmapWidth, bitmapHeight, 1);
    if (!bitmap) {
      ReturnScratchGC(targetGC);
      return done();
    }
    target = &bitmap->drawable;
    ValidateGCForDrawable(target, targetGC);
    miDrawableClear(target, targetGC);
  }
  const uint32_t fg = gc->foreground;
  uint32_t bg = gc->background;
  if (gc->fillStyle == FillTiled || gc->fillStyle == FillOpaqueStippled) bg = fg;
  ArcLists *lists = BuildArcLists(list, count, gc);
  if (lists) {
    const RegionBox visible = VisibleInTarget(drawable, gc, target, targetGC, xOrg, yOrg);
    SpanStore store(visible);
    RowMemo memo;
    int cap[2] = {0, 0}, join[2] = {0, 0};
    const bool doubleDash = gc->lineStyle == LineDoubleDash;
    for (int phase = doubleDash ? 1 : 0; phase >= 0; --phase) {
      if (doubleDash) SetForeground(drawable, gc, phase ? bg : fg);
      ArcList &l = lists->phase[phase];
      for (int i = 0; i < l.arcCount; ++i) {
        ArcEntry &e = l.arcs[i];
        Segment(store, memo, target, targetGC, e.arc, &e.bounds[RightEnd], &e.bounds[LeftEnd]);
        if (!e.render) continue;
        // Drawn straight, a pixel painted twice shows nothing, so the
        // phase's groups are painted together below, in one call from the
        // top (a banked screen then selects each bank once).
        if (bitmap) store.Flush(target, targetGC);
        if (e.selfJoin && cap[phase] < e.cap) ++cap[phase];
        for (; cap[phase] < e.cap; ++cap[phase]) {
          const ArcCap &c = l.caps[cap[phase]];
          const ArcEntry &owner = l.arcs[c.arcIndex];
          Cap(target, targetGC, visible, owner.bounds[c.end], owner.arc.x, owner.arc.y, owner.arc.width / 2.0,
              owner.arc.height / 2.0);
        }
        for (; join[phase] < e.join; ++join[phase]) {
          const ArcJoin &j = l.joins[join[phase]];
          const ArcEntry &e0 = lists->phase[j.phase0].arcs[j.arcIndex0];
          const ArcEntry &e1 = lists->phase[j.phase1].arcs[j.arcIndex1];
          Join(target, targetGC, visible, e0.bounds[j.end0], e1.bounds[j.end1], e0, e1);
        }
        if (bitmap) {
          if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
          gc->ops->FillThroughBitmap(gc, bitmap, drawable, bitmapWidth, bitmapHeight, int(xOrg), int(yOrg));
          miDrawableClear(target, targetGC);
        }
      }
      if (!bitmap) store.Flush(target, targetGC);
    }
    FreeArcLists(lists);
  }
  if (bitmap) {
    drawable->screen->FreePixmap(bitmap);
    ReturnScratchGC(targetGC);
  }
  done();
}
