// Trim loops of a NURBS surface as closed polygons of its (u, v) parameter
// plane, the even-odd inside rule over all of them, and the two ways the
// surface meets them: the inside pieces of a grid cell and the inside
// intervals of an isoparametric line.  Nothing here knows the grid's points.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "ext/pex/mi/oc_forms.h"

struct miTrimPoint {
  double u, v;
};

// One closed loop: edge k runs from point k to point k + 1 (the last back to
// the first) and belongs to a trim curve whose visibility it keeps.
struct miTrimPolygon {
  std::vector<miTrimPoint> points;
  std::vector<uint8_t> visible;
  double uMin, uMax, vMin, vMax;
};

// Segments per span of a trim curve: the tolerance truncated for the
// between-knots methods, 1 for any other; never below 0 nor above the limit.
constexpr uint32_t miMaxTrimSegments = 64;
uint32_t miTrimCurveSegments(const miTrimCurve &curve);

// The (u, v) points of one trim curve with n segments per span (rational
// points divided by w; points that do not divide are left out).  A curve
// whose knot count is not points + order, or without points, gives none.
std::vector<miTrimPoint> miTessellateTrimCurve(const miTrimCurve &curve, uint32_t n);

// Every loop of the form with its gaps closed by moving curve ends; loops of
// fewer than three points are left out.  The segments per span give way
// until all loops hold at most miMaxTrimPoints points; false when even the
// control points alone exceed them.
constexpr uint64_t miMaxTrimPoints = 1u << 13;
bool miNurbPrepareTrimLoops(const miNurbSurfaceForm &form, std::vector<miTrimPolygon> *loops);

// The inside intervals of the line u = value (constantU) or v = value over
// the other parameter in [start, end], ascending.
std::vector<std::pair<double, double>> miNurbIsoIntervals(const std::vector<miTrimPolygon> &loops, bool constantU,
                                                          double value, double start, double end);

// Cuts grid cells, a column of cells [u0, u1] at a time.  The pieces of a
// cell are convex polygons of the parameter plane (corners in the cell's
// ring order) whose union is the inside part of the cell.  The cuts stop for
// good once the work budget (segment visits) is spent.
class miTrimCutter {
 public:
  static constexpr uint64_t Budget = 1u << 25;
  explicit miTrimCutter(const std::vector<miTrimPolygon> &loops);
  void Column(double u0, double u1);
  // False once the budget is spent (the pieces are then empty).
  bool Cell(double v0, double v1, std::vector<std::vector<miTrimPoint>> *pieces);

 private:
  struct Segment {
    miTrimPoint a, b;
  };
  bool Spend(uint64_t work);
  // Whether (x, v) is inside: an odd number of the segments cross the line
  // u = x below v.
  static bool Inside(const std::vector<Segment> &segments, double x, double v);
  std::vector<Segment> all_, column_, cell_;
  double u0_ = 0, u1_ = 0;
  uint64_t spent_ = 0;
};
