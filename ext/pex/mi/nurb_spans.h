// Span arithmetic of B-spline curves: knot insertion, each span's basis as
// polynomials in its local parameter, and the forward differences that
// step along a span with one addition per coefficient.
#pragma once
#include <cstdint>
#include <vector>

// The largest order evaluated as a curve.
constexpr int miMaxNurbOrder = 10;

// Control points as doubles, `dimension` (3 or 4) coordinates each.
struct miNurbControl {
  int dimension;
  std::vector<double> knots;
  std::vector<double> points;  // dimension x count
  uint32_t Count() const { return uint32_t(points.size() / dimension); }
};

// Inserts the knot t once (Boehm), keeping the curve's shape.
void miNurbInsertKnot(miNurbControl &curve, int order, double t);
// The order x order matrix whose row r holds the power coefficients in
// s of the basis function of control point span - order + 1 + r.
void miNurbSpanBasis(const miNurbControl &curve, int order, uint32_t span, double basis[miMaxNurbOrder][miMaxNurbOrder]);
// steps + 1 points of the span (both ends) at s = 0, h, 2h, ... 1.
void miNurbStepSpan(const miNurbControl &curve, int order, uint32_t span, uint32_t steps, float *out);

// Segments per span at most, for curves and for each direction of a
// surface; a count computed from a tolerance is truncated into 0..limit
// (NaN and negative give 0).
constexpr uint32_t miNurbMaxSegments = 1024;
uint32_t miNurbLimitedSegments(double n);
// How far control point p lies from the chord a-b: its distance from the
// chord's line in x and y, combined with its z's departure from the chord's
// middle when threeD.  Negative for a zero or non-finite chord; the result
// may be non-finite for huge coordinates.
double miNurbChordDeviation(const double a[3], const double p[3], const double b[3], bool threeD);
