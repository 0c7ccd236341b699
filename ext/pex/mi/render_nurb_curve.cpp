// NURBS curves: the segments per span from the curve approximation (a
// constant, or a chordal estimate of the control polygon), the spans
// inside [tMin, tMax] stepped by forward differences, drawn as a polyline
// set through the polyline procedure.  Curves that cannot be evaluated
// draw nothing, or their control polygon.
#include <cmath>
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/nurb_spans.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/surface_stages.h"
#include "ext/pex/mi/temporary_element.h"
#include "x_protocol.h"

namespace {

// The points one curve may produce in all.
constexpr uint64_t MaxCurvePoints = 1u << 18;

enum CurveMethod : int16_t { ConstantBetweenKnots = 2, WcsChordalSize = 3, NpcChordalSize = 4, WcsChordalDev = 6,
                             NpcChordalDev = 7 };

uint32_t Dimension(uint16_t type) { return (type & DD_VERT_COORDINATES) == DD_HOMOGENOUS_POINT ? 4 : 3; }

// The largest deviation of an interior control point from the chord of its
// neighbours, after the matrix; coincident neighbours and points at
// infinity are passed over.
double Deviation(const miNurbCurveForm &curve, const ddMatrix m, bool threeD) {
  const miVertexList &list = curve.points.lists[0];
  const uint32_t dim = Dimension(curve.points.vertexType);
  auto at = [&](uint32_t i, double out[3]) {
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, list.points + uint64_t(i) * dim * 4, dim * 4);
    double q[4];
    for (int r = 0; r < 4; r++) q[r] = double(m[r][0]) * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * p[3];
    if (q[3] == 0) return false;
    for (int c = 0; c < 3; c++) out[c] = q[c] / q[3];
    return true;
  };
  double largest = 0;
  for (uint32_t i = 1; i + 1 < list.numPoints; i++) {
    double a[3], p[3], b[3];
    if (!at(i - 1, a) || !at(i, p) || !at(i + 1, b)) continue;
    double d = miNurbChordDeviation(a, p, b, threeD);
    if (std::isfinite(d)) largest = std::max(largest, d);
  }
  return largest;
}

uint32_t SegmentsPerSpan(const miDDContext *context, const miNurbCurveForm &curve) {
  const ddCurveApprox &approx = context->renderAttrs->curveApprox;
  const miDDStateNode *node = context->stateTop;
  switch (approx.method) {
    case 1:
    case ConstantBetweenKnots: return miNurbLimitedSegments(std::trunc(double(approx.tolerance)));
    case WcsChordalSize:
    case NpcChordalSize:
    case WcsChordalDev:
    case NpcChordalDev: {
      bool npc = approx.method == NpcChordalSize || approx.method == NpcChordalDev;
      double d = Deviation(curve, npc ? node->mcToNpc : node->mcToWc, !npc);
      double tol = approx.tolerance > 0 ? approx.tolerance : 0.01;
      return miNurbLimitedSegments(std::floor(std::sqrt(10 * d / tol)) + 1);
    }
    default: return 1;
  }
}

// Appends one list of n points (dimension floats each).
int AppendList(miVertexListSet *set, const float *points, uint32_t n, uint32_t dim) {
  if (int error = miReserveLists(set, set->numLists + 1)) return error;
  miVertexList &list = set->lists[set->numLists];
  if (int error = miReservePoints(&list, CheckedSize(n) * dim * 4)) return error;
  std::memcpy(list.points, points, uint64_t(n) * dim * 4);
  list.numPoints = n;
  set->numLists++;
  return ErrorSuccess;
}

int Tessellate(const miNurbCurveForm &curve, uint32_t segments, miVertexListSet *out) {
  const miVertexList &list = curve.points.lists[0];
  const uint32_t dim = Dimension(curve.points.vertexType), n = list.numPoints;
  const int order = curve.order;
  if (order > miMaxNurbOrder || order == 1) {
    std::vector<float> polygon(size_t(n) * dim);
    std::memcpy(polygon.data(), list.points, polygon.size() * 4);
    return AppendList(out, polygon.data(), n, dim);
  }
  // Fewer points than the order leave no span, and no knot can be inserted.
  if (n < uint32_t(order)) return ErrorSuccess;
  miNurbControl control{int(dim), std::vector<double>(curve.knots, curve.knots + curve.numKnots), {}};
  control.points.resize(size_t(n) * dim);
  for (size_t i = 0; i < control.points.size(); i++) {
    float f;
    std::memcpy(&f, list.points + 4 * i, 4);
    control.points[i] = f;
  }
  const double tMin = curve.tMin, tMax = curve.tMax;
  if (!(tMin < tMax)) return ErrorSuccess;
  if (tMin > control.knots[order - 1] && tMin < control.knots[n]) miNurbInsertKnot(control, order, tMin);
  if (tMax < control.knots[control.Count()] && tMax > control.knots[order - 1]) miNurbInsertKnot(control, order, tMax);
  const uint32_t count = control.Count();
  uint64_t spans = 0;
  for (uint32_t i = order - 1; i < count; i++)
    if (control.knots[i] < control.knots[i + 1] && control.knots[i] >= tMin && control.knots[i + 1] <= tMax) spans++;
  if (spans == 0) return ErrorSuccess;
  // A curve of many spans takes fewer segments each, within its budget.
  uint64_t steps = std::min<uint64_t>(uint64_t(segments) + 1, std::max<uint64_t>(1, MaxCurvePoints / spans));
  std::vector<float> points(size_t(steps + 1) * dim);
  for (uint32_t i = order - 1; i < count; i++) {
    if (!(control.knots[i] < control.knots[i + 1] && control.knots[i] >= tMin && control.knots[i + 1] <= tMax))
      continue;
    miNurbStepSpan(control, order, i, uint32_t(steps), points.data());
    if (int error = AppendList(out, points.data(), uint32_t(steps + 1), dim)) return error;
  }
  return ErrorSuccess;
}

}  // namespace

int miRenderNurbCurve(ddRenderer *renderer, ddElement *element) {
  const auto *curve = miFormOf<miNurbCurveForm>(element);
  if (curve->order < 1 || curve->points.numLists == 0) return ErrorSuccess;
  const miVertexList &list = curve->points.lists[0];
  if (list.numPoints == 0 || curve->numKnots == 0 || uint32_t(curve->numKnots) != list.numPoints + curve->order)
    return ErrorSuccess;
  miTemporaryElement<miPolylineSetForm> polylines(miOCPolylineSet);
  polylines.form.points.vertexType = Dimension(curve->points.vertexType) == 4 ? DD_HOMOGENOUS_POINT : DD_3D_POINT;
  if (int error = Tessellate(*curve, SegmentsPerSpan(renderer->ddContext, *curve), &polylines.form.points))
    return error;
  if (polylines.form.points.numLists == 0) return ErrorSuccess;
  return polylines.Render(renderer);
}
