// B-spline spans: Boehm knot insertion, the Cox-de Boor recursion carried
// out on polynomials in the span's local parameter, and forward
// differencing of the resulting power-basis coefficients.
#include "ext/pex/mi/nurb_spans.h"

#include <algorithm>
#include <cmath>

namespace {

// Points along a span come from additions instead of a recursion at each point. miNurbStepSpan
// takes the basis polynomials from miNurbSpanBasis, weights them with the control points, and
// turns the power coefficients into forward differences through a table built once. A span index
// names the interval from knots[span] to knots[span + 1] and must lie in order - 1 .. Count() - 1.
// miNurbInsertKnot changes the curve in place, so indices of later spans move up by one.
constexpr double EqualKnots = 1e31;

// D[k][j]: the k-th forward difference of s^j at 0 with unit step.
struct DifferenceTable {
  double d[miMaxNurbOrder][miMaxNurbOrder] = {};
  DifferenceTable() {
    for (int j = 0; j < miMaxNurbOrder; j++) {
      double values[miMaxNurbOrder];
      for (int s = 0; s < miMaxNurbOrder; s++) {
        double v = 1;
        for (int e = 0; e < j; e++) v *= s;
        values[s] = v;
      }
      for (int k = 0; k < miMaxNurbOrder; k++) {
        d[k][j] = values[0];
        // Shrinks the row by one difference in place, so values[0] is the k-th difference at 0.
        // For s^2 the row 0, 1, 4, 9 becomes 1, 3, 5 and then 2, 2, giving d[0..2][2] = 0, 1, 2.
        for (int s = 0; s + 1 < miMaxNurbOrder - k; s++) values[s] = values[s + 1] - values[s];
      }
    }
  }
};

const DifferenceTable &Differences() {
  static const DifferenceTable table;
  return table;
}

double Reciprocal(double a, double b) { return b == a ? EqualKnots : 1.0 / (b - a); }

}  // namespace

void miNurbInsertKnot(miNurbControl &curve, int order, double t) {
  const int p = order - 1, dim = curve.dimension;
  const uint32_t n = curve.Count();
  // The span l with knots[l] <= t < knots[l + 1], among the curve's spans.
  uint32_t l = uint32_t(p);
  while (l + 1 < n && curve.knots[l + 1] <= t) l++;
  std::vector<double> points(size_t(n + 1) * dim);
  for (uint32_t j = 0; j <= n; j++) {
    for (int c = 0; c < dim; c++) {
      double value;
      if (j + p <= l) {
        value = curve.points[size_t(j) * dim + c];
      } else if (j > l) {
        value = curve.points[size_t(j - 1) * dim + c];
      } else {
        // Uses the old knots, so the new one goes in last. With order 3, knots 0 0 0 1 1 1 and t =
        // 0.5, l is 2 and both alphas are 0.5: the points become P0, (P0+P1)/2, (P1+P2)/2, P2.
        double span = curve.knots[j + p] - curve.knots[j];
        double alpha = span == 0 ? 0 : (t - curve.knots[j]) / span;
        value = (1 - alpha) * curve.points[size_t(j - 1) * dim + c] + alpha * curve.points[size_t(j) * dim + c];
      }
      points[size_t(j) * dim + c] = value;
    }
  }
  curve.points = std::move(points);
  curve.knots.insert(curve.knots.begin() + l + 1, t);
}

void miNurbSpanBasis(const miNurbControl &curve, int order, uint32_t span,
                     double basis[miMaxNurbOrder][miMaxNurbOrder]) {
  const std::vector<double> &u = curve.knots;
  const double ui = u[span], delta = u[span + 1] - u[span];
  // poly[r]: the basis function of degree q that starts at knot span - q + r.
  double poly[miMaxNurbOrder][miMaxNurbOrder] = {};
  poly[0][0] = 1;
  for (int q = 1; q < order; q++) {
    double next[miMaxNurbOrder][miMaxNurbOrder] = {};
    for (int r = 0; r <= q; r++) {
      int64_t j = int64_t(span) - q + r;
      // (t - u_j) / (u_{j+q} - u_j) N_{j,q-1} + (u_{j+q+1} - t) / (u_{j+q+1} - u_{j+1}) N_{j+1,q-1},
      // with t = ui + delta s.
      if (r >= 1) {
        double k = Reciprocal(u[j], u[j + q]);
        for (int e = 0; e < q; e++) {
          next[r][e] += (ui - u[j]) * k * poly[r - 1][e];
          next[r][e + 1] += delta * k * poly[r - 1][e];
        }
      }
      // The first and last rows have one term only, as the other function is zero on this span.
      // For order 2 over knots 2..4 the rows come out as 1 - s and s.
      if (r < q) {
        double k = Reciprocal(u[j + 1], u[j + q + 1]);
        for (int e = 0; e < q; e++) {
          next[r][e] += (u[j + q + 1] - ui) * k * poly[r][e];
          next[r][e + 1] -= delta * k * poly[r][e];
        }
      }
    }
    std::copy(&next[0][0], &next[0][0] + miMaxNurbOrder * miMaxNurbOrder, &poly[0][0]);
  }
  std::copy(&poly[0][0], &poly[0][0] + miMaxNurbOrder * miMaxNurbOrder, &basis[0][0]);
}

void miNurbStepSpan(const miNurbControl &curve, int order, uint32_t span, uint32_t steps, float *out) {
  double basis[miMaxNurbOrder][miMaxNurbOrder];
  miNurbSpanBasis(curve, order, span, basis);
  const int dim = curve.dimension;
  // steps must be at least 1.
  const double h = 1.0 / steps;
  const DifferenceTable &table = Differences();
  double delta[4][miMaxNurbOrder] = {};
  for (int c = 0; c < dim; c++) {
    double a[miMaxNurbOrder] = {};
    for (int r = 0; r < order; r++) {
      double p = curve.points[size_t(span - order + 1 + r) * dim + c];
      for (int j = 0; j < order; j++) a[j] += basis[r][j] * p;
    }
    double scale = 1;
    // Substituting s = h * step makes the step length 1, which the difference table assumes.
    for (int j = 0; j < order; j++, scale *= h) a[j] *= scale;
    for (int k = 0; k < order; k++)
      for (int j = 0; j < order; j++) delta[c][k] += a[j] * table.d[k][j];
  }
  for (uint32_t step = 0; step <= steps; step++) {
    for (int c = 0; c < dim; c++) out[size_t(step) * dim + c] = float(delta[c][0]);
    // Ascending k matters: each difference must add its neighbour's value from before this step.
    for (int c = 0; c < dim; c++)
      for (int k = 0; k + 1 < order; k++) delta[c][k] += delta[c][k + 1];
  }
}

uint32_t miNurbLimitedSegments(double n) {
  // The limit is compared before the cast, since converting an out-of-range double is undefined.
  return n >= miNurbMaxSegments ? miNurbMaxSegments : (n > 0 ? uint32_t(n) : 0);
}

double miNurbChordDeviation(const double a[3], const double p[3], const double b[3], bool threeD) {
  double chord = std::hypot(b[0] - a[0], b[1] - a[1]);
  if (!(chord > 0) || !std::isfinite(chord)) return -1;
  // Twice the triangle's area over its base: a = (0,0), b = (4,0), p = (1,3) gives 12 / 4 = 3.
  double d2 = std::fabs((b[1] - a[1]) * p[0] - (b[0] - a[0]) * p[1] + b[0] * a[1] - b[1] * a[0]) / chord;
  return threeD ? std::hypot(d2, p[2] - (a[2] + b[2]) / 2) : d2;
}
