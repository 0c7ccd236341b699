// NURBS surfaces: the surface is evaluated on a grid per pair of knot
// spans (the curve's span stepping, first along u on the rows of a span,
// then along v), and drawn as other primitives: quadrilateral meshes for
// the interior, a fill-area set for the boundary, polyline sets for
// isoparametric curves and the control net, markers for a surface of points.
// A trimmed surface draws the inside pieces of its grid cells as sets of
// fill-area sets, and its curves and outlines over the inside parts only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/nurb_spans.h"
#include "ext/pex/mi/nurb_trimming.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/surface_stages.h"
#include "ext/pex/mi/temporary_element.h"
#include "x_protocol.h"

namespace {

// Grid points of one surface (more
// patches get fewer segments each), the isoparametric count asked for, the
// curves of one direction (spans and all) and the points all curves take.
constexpr uint64_t MaxGridPoints = 1u << 16;
constexpr uint32_t MaxIsoCount = 256;
constexpr size_t MaxIsoValues = 1024;
constexpr uint64_t MaxIsoPoints = 1u << 18;

enum DrawFlag : uint8_t { Facets = 0x01, IsoCurves = 0x02, Edges = 0x04, Markers = 0x08, HollowOutline = 0x10,
                          Normals = 0x40 };
enum SurfaceMethod : int16_t { WcsChordalSize = 3, NpcChordalSize = 4, WcsPlanarDev = 6, NpcPlanarDev = 7,
                               WcsRelative = 9, NpcRelative = 10 };
enum Interior : int16_t { Hollow = 1, Solid = 2, Pattern = 3, Hatch = 4, Empty = 5 };
constexpr int16_t NoShading = 1;
constexpr uint16_t IsoPerSpan = 1;
constexpr uint16_t ShapeUnknown = 3, ContourUnknown = 3;

struct MarkerForm {
  miVertexListSet points;
};

// One patch: a x b grid points (u fastest), homogeneous, with normals.
struct Patch {
  uint32_t a, b;
  double u0, u1, v0, v1;
  std::vector<float> points;   // 4 a row
  std::vector<float> normals;  // 3 a row, when lit

  const float *At(uint32_t s, uint32_t t) const { return &points[(size_t(t) * a + s) * 4]; }
};

// Grid parameter k of a patch side of n points from lo to hi.
double GridValue(double lo, double hi, uint32_t k, uint32_t n) { return lo + (hi - lo) * k / (n - 1); }

struct Surface {
  const miNurbSurfaceForm *form = nullptr;
  uint32_t dim = 3;  // 4 rational, 3 not
  uint8_t flags = 0;
  uint32_t uCount = 0, vCount = 0;
  uint16_t placement = 0;
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  std::vector<Patch> patches = {};
  size_t vSpans = 0;  // patch k holds u span k / vSpans and v span k % vSpans
  std::vector<double> uLines = {}, vLines = {};  // every grid parameter, ascending
  bool trimmed = false;
  std::vector<miTrimPolygon> loops = {};
};

float PointCoordinate(const miNurbSurfaceForm &form, uint32_t dim, uint64_t index, uint32_t c) {
  float f;
  std::memcpy(&f, form.points.lists[0].points + (index * dim + c) * 4, 4);
  return f;
}

bool NonEmpty(const float *knots, uint32_t i) {
  return std::isfinite(knots[i]) && std::isfinite(knots[i + 1]) && knots[i] < knots[i + 1];
}

// The spans of one direction that hold a patch.
std::vector<uint32_t> Spans(const float *knots, uint16_t order, uint16_t points) {
  std::vector<uint32_t> spans;
  for (uint32_t i = order - 1u; i < points; i++)
    if (NonEmpty(knots, i)) spans.push_back(i);
  return spans;
}

// The span's own control: the 2 x order knots and order points around it,
// so that stepping it reads nothing else (span index order - 1).
miNurbControl LocalSpan(const float *knots, int order, uint32_t span, int dim, const double *points) {
  miNurbControl local{dim, std::vector<double>(knots + span - order + 1, knots + span + order + 1), {}};
  local.points.assign(points, points + size_t(order) * dim);
  return local;
}

// The largest deviation of a control point from the chord of its two
// neighbours along u (stride 1) or v (stride mPts), after the matrix.
double Deviation(const Surface &s, const ddMatrix m, bool threeD, bool alongU) {
  const miNurbSurfaceForm &f = *s.form;
  auto at = [&](uint32_t i, uint32_t j, double out[3]) {
    double p[4] = {0, 0, 0, 1};
    for (uint32_t c = 0; c < s.dim; c++) p[c] = PointCoordinate(f, s.dim, uint64_t(j) * f.mPts + i, c);
    double q[4];
    for (int r = 0; r < 4; r++) q[r] = double(m[r][0]) * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * p[3];
    if (q[3] == 0) return false;
    for (int c = 0; c < 3; c++) out[c] = q[c] / q[3];
    return true;
  };
  double largest = 0;
  const uint32_t lines = alongU ? f.nPts : f.mPts, length = alongU ? f.mPts : f.nPts;
  for (uint32_t l = 0; l < lines; l++) {
    for (uint32_t k = 1; k + 1 < length; k++) {
      double a[3], p[3], b[3];
      bool ok = alongU ? at(k - 1, l, a) && at(k, l, p) && at(k + 1, l, b)
                       : at(l, k - 1, a) && at(l, k, p) && at(l, k + 1, b);
      if (!ok) continue;
      double d = miNurbChordDeviation(a, p, b, threeD);
      if (std::isfinite(d)) largest = std::max(largest, d);
    }
  }
  return largest;
}

void SegmentsPerSpan(const miDDContext *context, const Surface &s, uint32_t *u, uint32_t *v) {
  const ddSurfaceApprox &approx = context->renderAttrs->surfApprox;
  const miDDStateNode *node = context->stateTop;
  switch (approx.method) {
    case WcsChordalSize:
    case NpcChordalSize:
    case WcsPlanarDev:
    case NpcPlanarDev:
    case WcsRelative:
    case NpcRelative: {
      const int16_t m = approx.method;
      bool npc = m == NpcChordalSize || m == NpcPlanarDev || m == NpcRelative;
      bool threeD = m == WcsChordalSize || m == WcsPlanarDev;
      double uTol = approx.uTolerance, vTol = m == WcsChordalSize || m == NpcChordalSize ? approx.vTolerance : uTol;
      if (m == WcsRelative || m == NpcRelative) uTol = vTol = 0.01;
      if (!(uTol > 0)) uTol = 0.01;
      if (!(vTol > 0)) vTol = 0.01;
      const ddMatrix &matrix = npc ? node->mcToNpc : node->mcToWc;
      *u = miNurbLimitedSegments(std::floor(std::sqrt(10 * Deviation(s, matrix, threeD, true) / uTol)) + 1);
      *v = miNurbLimitedSegments(std::floor(std::sqrt(10 * Deviation(s, matrix, threeD, false) / vTol)) + 1);
      return;
    }
    default:
      *u = miNurbLimitedSegments(std::trunc(double(approx.uTolerance)));
      *v = miNurbLimitedSegments(std::trunc(double(approx.vTolerance)));
  }
}

void DrawModes(const miDDContext *context, Surface &s) {
  const miNurbSurfaceForm &f = *s.form;
  const miRenderAttrs &a = *context->renderAttrs;
  if (f.uOrder <= 1 && f.vOrder <= 1) {
    s.flags = Markers;
    return;
  }
  if (f.uOrder > miMaxNurbOrder || f.vOrder > miMaxNurbOrder) {
    s.flags = IsoCurves;
    return;
  }
  if (a.intStyle == Hollow) s.flags |= HollowOutline;
  if (a.intStyle == Solid || a.intStyle == Pattern || a.intStyle == Hatch)
    s.flags |= Facets | (a.reflModel != NoShading ? Normals : 0);
  const ddParaSurfCharacteristics &psc = context->stateTop->attrs->psc;
  if (psc.pscType == PEXPSCIsoCurves) {
    s.flags |= IsoCurves;
    s.placement = psc.data.iso.placement;
    s.uCount = std::min<uint32_t>(psc.data.iso.uCount, MaxIsoCount);
    s.vCount = std::min<uint32_t>(psc.data.iso.vCount, MaxIsoCount);
  }
  if (a.edgeFlag == 1) s.flags |= Edges;
}

// Steps the patch of u span i and v span j: the rows of the span along u,
// then every column of the results along v.
void EvaluatePatch(const Surface &s, const std::vector<double> &control, uint32_t i, uint32_t j, uint32_t uSteps,
                   uint32_t vSteps, Patch &patch) {
  const miNurbSurfaceForm &f = *s.form;
  const int uo = f.uOrder, vo = f.vOrder, dim = int(s.dim);
  const uint32_t a = uSteps + 1, b = vSteps + 1;
  std::vector<float> rows(size_t(vo) * a * dim);
  std::vector<double> row(size_t(uo) * dim);
  for (int r = 0; r < vo; r++) {
    uint64_t first = (uint64_t(j) - vo + 1 + r) * f.mPts + (i - uo + 1);
    std::copy(&control[first * dim], &control[(first + uo) * dim], row.begin());
    miNurbControl local = LocalSpan(f.uKnots, uo, i, dim, row.data());
    miNurbStepSpan(local, uo, uint32_t(uo - 1), uSteps, &rows[size_t(r) * a * dim]);
  }
  patch = {a, b, f.uKnots[i], f.uKnots[i + 1], f.vKnots[j], f.vKnots[j + 1], std::vector<float>(size_t(a) * b * 4), {}};
  std::vector<double> column(size_t(vo) * dim);
  std::vector<float> stepped(size_t(b) * dim);
  for (uint32_t su = 0; su < a; su++) {
    for (int r = 0; r < vo; r++)
      for (int c = 0; c < dim; c++) column[size_t(r) * dim + c] = rows[(size_t(r) * a + su) * dim + c];
    miNurbControl local = LocalSpan(f.vKnots, vo, j, dim, column.data());
    miNurbStepSpan(local, vo, uint32_t(vo - 1), vSteps, stepped.data());
    for (uint32_t t = 0; t < b; t++) {
      float *p = &patch.points[(size_t(t) * a + su) * 4];
      for (int c = 0; c < 4; c++) p[c] = c < dim ? stepped[size_t(t) * dim + c] : 1.0f;
    }
  }
}

// Normals of the grid from the cell to the right and above (the last column
// and row from the cell before, in the same turning order); a degenerate
// cell keeps the previous normal, (0, 0, 1) at first.
void GridNormals(Patch &patch) {
  const uint32_t a = patch.a, b = patch.b;
  patch.normals.assign(size_t(a) * b * 3, 0);
  auto point = [&](uint32_t s, uint32_t t, double out[3]) {
    const float *p = patch.At(s, t);
    for (int c = 0; c < 3; c++) out[c] = p[3] != 0 ? double(p[c]) / p[3] : 0;
  };
  double previous[3] = {0, 0, 1};
  for (uint32_t t = 0; t < b; t++) {
    for (uint32_t s = 0; s < a; s++) {
      // Origin o and the two points turned about it.
      uint32_t ps = s + 1, pt = t, qs = s, qt = t + 1;
      if (s + 1 == a && t + 1 == b) ps = s - 1, pt = t, qs = s, qt = t - 1;
      else if (s + 1 == a) ps = s, pt = t + 1, qs = s - 1, qt = t;
      else if (t + 1 == b) ps = s, pt = t - 1, qs = s + 1, qt = t;
      double o[3], p[3], q[3];
      point(s, t, o), point(ps, pt, p), point(qs, qt, q);
      double d1[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]}, d2[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
      double n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
      double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (length > 0 && std::isfinite(length))
        for (int c = 0; c < 3; c++) previous[c] = n[c] / length;
      for (int c = 0; c < 3; c++) patch.normals[(size_t(t) * a + s) * 3 + c] = float(previous[c]);
    }
  }
}

void Grid(const miDDContext *context, Surface &s) {
  const miNurbSurfaceForm &f = *s.form;
  std::vector<uint32_t> uSpans = Spans(f.uKnots, f.uOrder, f.mPts), vSpans = Spans(f.vKnots, f.vOrder, f.nPts);
  const uint64_t patches = uint64_t(uSpans.size()) * vSpans.size();
  if (patches == 0) return;
  uint32_t uSeg, vSeg;
  SegmentsPerSpan(context, s, &uSeg, &vSeg);
  // Within the surface's budget, the larger count gives way first.
  while (patches * (uSeg + 2ull) * (vSeg + 2ull) > MaxGridPoints && (uSeg || vSeg)) {
    if (uSeg >= vSeg) uSeg /= 2;
    else vSeg /= 2;
  }
  const miVertexList &list = f.points.lists[0];
  std::vector<double> control(size_t(list.numPoints) * s.dim);
  for (size_t k = 0; k < control.size(); k++) control[k] = PointCoordinate(f, s.dim, k / s.dim, k % s.dim);
  s.patches.resize(patches);
  s.vSpans = vSpans.size();
  size_t k = 0;
  for (uint32_t i : uSpans)
    for (uint32_t j : vSpans) {
      EvaluatePatch(s, control, i, j, uSeg + 1, vSeg + 1, s.patches[k]);
      if (s.flags & Normals) GridNormals(s.patches[k]);
      k++;
    }
  for (size_t i = 0; i < uSpans.size(); i++) {
    const Patch &p = s.patches[i * s.vSpans];
    for (uint32_t g = 0; g < p.a; g++) s.uLines.push_back(GridValue(p.u0, p.u1, g, p.a));
  }
  for (size_t j = 0; j < vSpans.size(); j++) {
    const Patch &p = s.patches[j];
    for (uint32_t g = 0; g < p.b; g++) s.vLines.push_back(GridValue(p.v0, p.v1, g, p.b));
  }
  for (std::vector<double> *lines : {&s.uLines, &s.vLines}) {
    std::sort(lines->begin(), lines->end());
    lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
  }
}

uint16_t PointType(const Surface &s) { return s.dim == 4 ? DD_HOMOGENOUS_POINT : DD_3D_POINT; }

// A polyline builder over a vertex-list set of points (3 or 4 floats).
struct Lines {
  miVertexListSet *set;
  uint32_t dim;
  std::vector<float> points;
  int Close() {
    uint32_t n = uint32_t(points.size() / dim);
    if (n < 2) return points.clear(), ErrorSuccess;
    if (int error = miReserveLists(set, set->numLists + 1)) return error;
    miVertexList &list = set->lists[set->numLists];
    if (int error = miReservePoints(&list, CheckedSize(n) * dim * 4)) return error;
    std::memcpy(list.points, points.data(), points.size() * 4);
    list.numPoints = n;
    set->numLists++;
    points.clear();
    return ErrorSuccess;
  }
  void Add(const float *p) { points.insert(points.end(), p, p + dim); }
  // Passes over a point equal to the last one.
  void AddDistinct(const float *p) {
    if (points.size() < dim || !std::equal(p, p + dim, points.end() - dim)) Add(p);
  }
  void AddMixed(const float *p, const float *q, double t) {
    for (uint32_t c = 0; c < dim; c++) points.push_back(float(p[c] + (double(q[c]) - p[c]) * t));
  }
};

// The boundary of the parameter range, one closed contour over the border
// grid points of the border patches.
int Boundary(const Surface &s, miVertexListSet *out) {
  Lines lines{out, s.dim, {}};
  auto along = [&](bool byU, double fixed, bool reverse) {
    std::vector<const Patch *> border;
    for (const Patch &p : s.patches)
      if (byU ? p.v0 == fixed || p.v1 == fixed : p.u0 == fixed || p.u1 == fixed) border.push_back(&p);
    std::stable_sort(border.begin(), border.end(),
                     [&](const Patch *x, const Patch *y) { return byU ? x->u0 < y->u0 : x->v0 < y->v0; });
    if (reverse) std::reverse(border.begin(), border.end());
    for (const Patch *p : border) {
      const uint32_t n = byU ? p->a : p->b;
      for (uint32_t k = 0; k < n; k++) {
        uint32_t step = reverse ? n - 1 - k : k;
        uint32_t su = byU ? step : (p->u1 == fixed ? p->a - 1 : 0);
        uint32_t tv = byU ? (p->v1 == fixed ? p->b - 1 : 0) : step;
        lines.AddDistinct(p->At(su, tv));
      }
    }
  };
  along(true, s.vMin, false);
  along(false, s.uMax, false);
  along(true, s.vMax, true);
  along(false, s.uMin, true);
  // The contour closes itself.
  if (lines.points.size() > lines.dim && std::equal(lines.points.begin(), lines.points.begin() + lines.dim,
                                                    lines.points.end() - lines.dim))
    lines.points.resize(lines.points.size() - lines.dim);
  return lines.Close();
}

// The patch that holds (u, v), null when none does.
const Patch *PatchAt(const Surface &s, double u, double v) {
  if (s.patches.empty()) return nullptr;
  const size_t uSpans = s.patches.size() / s.vSpans;
  // The last span starting at or before the parameter, by bisection.
  auto last = [](size_t count, auto startsAfter) {
    size_t lo = 0, hi = count;
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      (startsAfter(mid) ? hi : lo) = mid;
    }
    return lo;
  };
  const size_t i = last(uSpans, [&](size_t k) { return s.patches[k * s.vSpans].u0 > u; });
  const size_t j = last(s.vSpans, [&](size_t k) { return s.patches[k].v0 > v; });
  const Patch &p = s.patches[i * s.vSpans + j];
  return u >= p.u0 && u <= p.u1 && v >= p.v0 && v <= p.v1 ? &p : nullptr;
}

// The surface at (u, v) of a patch: bilinear in the grid cell around it.
void SurfaceAt(const Surface &s, const Patch &p, double u, double v, float *out) {
  const double x = (u - p.u0) / (p.u1 - p.u0) * (p.a - 1), y = (v - p.v0) / (p.v1 - p.v0) * (p.b - 1);
  const uint32_t i = std::min(uint32_t(std::max(x, 0.0)), p.a - 2), j = std::min(uint32_t(std::max(y, 0.0)), p.b - 2);
  const double fx = std::clamp(x - i, 0.0, 1.0), fy = std::clamp(y - j, 0.0, 1.0);
  const float *c00 = p.At(i, j), *c10 = p.At(i + 1, j), *c01 = p.At(i, j + 1), *c11 = p.At(i + 1, j + 1);
  for (uint32_t c = 0; c < s.dim; c++)
    out[c] = float((1 - fx) * (1 - fy) * c00[c] + fx * (1 - fy) * c10[c] + (1 - fx) * fy * c01[c] + fx * fy * c11[c]);
}

// The trim loops mapped onto the surface: each loop edge inside the
// parameter range, with a point wherever it passes into the next grid cell.
// A loop met whole is one closed run; a loop that leaves the range or (for
// edges) has invisible curves becomes open runs.
struct TrimRun {
  std::vector<float> points;  // dim a point
  bool closed;
};

std::vector<TrimRun> MapTrimLoops(const Surface &s, bool visibleOnly) {
  std::vector<TrimRun> runs;
  uint64_t budget = MaxIsoPoints;
  for (const miTrimPolygon &loop : s.loops) {
    const size_t first = runs.size(), n = loop.points.size();
    std::vector<float> current;
    bool broken = false, headOpen = false, any = false;
    auto end = [&]() {
      broken = true;
      if (current.size() >= 2 * s.dim) runs.push_back({current, false});
      else if (runs.size() == first) headOpen = false;
      current.clear();
    };
    std::vector<double> ts;
    size_t k = 0;
    for (; k < n && budget > 0; k++) {
      const miTrimPoint &a = loop.points[k], &b = loop.points[(k + 1) % n];
      if (visibleOnly && !loop.visible[k]) {
        end();
        continue;
      }
      // The part of the edge within the parameter range.
      double t0 = 0, t1 = 1;
      const double du = b.u - a.u, dv = b.v - a.v;
      for (auto [d, lo, hi, from] : {std::tuple{du, s.uMin, s.uMax, a.u}, std::tuple{dv, s.vMin, s.vMax, a.v}}) {
        if (d == 0) {
          if (from < lo || from > hi) t0 = 1, t1 = 0;
          continue;
        }
        double e0 = (lo - from) / d, e1 = (hi - from) / d;
        if (e0 > e1) std::swap(e0, e1);
        t0 = std::max(t0, e0), t1 = std::min(t1, e1);
      }
      if (!(t0 <= t1)) {
        end();
        continue;
      }
      if (t0 > 0) end();
      ts.assign({t0, t1});
      for (auto [lines, from, d] : {std::tuple{&s.uLines, a.u, du}, std::tuple{&s.vLines, a.v, dv}}) {
        if (d == 0) continue;
        const double lo = std::min(from, from + d), hi = std::max(from, from + d);
        for (auto g = std::upper_bound(lines->begin(), lines->end(), lo); g != lines->end() && *g < hi; ++g) {
          const double t = (*g - from) / d;
          if (t > t0 && t < t1) ts.push_back(t);
          if (ts.size() > budget) break;
        }
      }
      std::sort(ts.begin(), ts.end());
      budget -= std::min<uint64_t>(budget, ts.size());
      for (double t : ts) {
        const double u = t == 1 ? b.u : a.u + t * du, v = t == 1 ? b.v : a.v + t * dv;
        const Patch *p = PatchAt(s, u, v);
        if (!p) continue;
        float point[4];
        SurfaceAt(s, *p, u, v, point);
        if (current.size() >= s.dim && std::equal(point, point + s.dim, current.end() - s.dim)) continue;
        if (!any) headOpen = k == 0 && t0 == 0, any = true;
        current.insert(current.end(), point, point + s.dim);
      }
      if (t1 < 1) end();
    }
    // A loop the budget cut short is open where it stopped.
    if (k < n) {
      end();
      break;
    }
    if (!broken) {
      // The last edge came back to the first point.
      if (current.size() > s.dim && std::equal(current.begin(), current.begin() + s.dim, current.end() - s.dim))
        current.resize(current.size() - s.dim);
      if (current.size() >= 2 * s.dim) runs.push_back({current, true});
    } else if (headOpen && runs.size() > first && !current.empty()) {
      // The run open at the end goes on into the one that began the loop.
      std::vector<float> &head = runs[first].points;
      current.insert(current.end(), head.begin() + s.dim, head.end());
      head = std::move(current);
    } else {
      end();
    }
  }
  return runs;
}

// The mapped trim loops as contours: for edges, an open run hides its
// closing edge by its edge flags; for the hollow outline it goes back over
// itself, so that closing it draws nothing new.
int TrimOutline(const Surface &s, bool asEdges, miVertexListSet *out) {
  const uint32_t dim = s.dim + (asEdges ? 1 : 0);
  Lines lines{out, dim, {}};
  for (const TrimRun &run : MapTrimLoops(s, asEdges)) {
    const size_t n = run.points.size() / s.dim;
    auto add = [&](size_t k, uint32_t edge) {
      lines.points.insert(lines.points.end(), &run.points[k * s.dim], &run.points[k * s.dim] + s.dim);
      if (asEdges) {
        float word;
        std::memcpy(&word, &edge, 4);
        lines.points.push_back(word);
      }
    };
    for (size_t k = 0; k < n; k++) add(k, run.closed || k + 1 < n ? 1 : 0);
    if (!run.closed && !asEdges)
      for (size_t k = n - 1; k-- > 1;) add(k, 0);
    if (int error = lines.Close()) return error;
  }
  return ErrorSuccess;
}

// The parameters of the isoparametric curves of one direction.
std::vector<double> IsoValues(const Surface &s, bool byU) {
  const miNurbSurfaceForm &f = *s.form;
  const double lo = byU ? s.uMin : s.vMin, hi = byU ? s.uMax : s.vMax;
  const uint32_t count = byU ? s.uCount : s.vCount;
  std::vector<double> values;
  if (s.placement != IsoPerSpan) {
    for (uint32_t k = 0; k <= count + 1; k++) values.push_back(lo + (hi - lo) * k / (count + 1));
    return values;
  }
  const float *knots = byU ? f.uKnots : f.vKnots;
  for (uint32_t i : Spans(knots, byU ? f.uOrder : f.vOrder, byU ? f.mPts : f.nPts))
    for (uint32_t k = 0; k <= count + 1; k++) {
      double value = knots[i] + (double(knots[i + 1]) - knots[i]) * k / (count + 1);
      if (value >= lo && value <= hi) values.push_back(value);
      if (values.size() == MaxIsoValues) return values;
    }
  return values;
}

// Each curve, on every patch it crosses, between the two grid lines around
// it; on a trimmed surface only over its inside intervals, which start and
// end between grid points.  The points stop at the budget.
int IsoCurveLines(const Surface &s, miVertexListSet *out) {
  Lines lines{out, s.dim, {}};
  uint64_t budget = MaxIsoPoints;
  for (bool byU : {true, false}) {
    const double start = byU ? s.vMin : s.uMin, end = byU ? s.vMax : s.uMax;
    for (double value : IsoValues(s, byU)) {
      const std::vector<std::pair<double, double>> inside =
          s.trimmed ? miNurbIsoIntervals(s.loops, byU, value, start, end)
                    : std::vector<std::pair<double, double>>{{start, end}};
      for (const Patch &p : s.patches) {
        const double lo = byU ? p.u0 : p.v0, hi = byU ? p.u1 : p.v1;
        if (!(value >= lo && value <= hi)) continue;
        const uint32_t across = byU ? p.a : p.b, length = byU ? p.b : p.a;
        const double x = (value - lo) / (hi - lo) * (across - 1);
        const uint32_t k = std::min(uint32_t(x), across - 2);
        // The curve's point at grid position y along it.
        float point[4], next[4];
        auto at = [&](uint32_t l, float *to) {
          const float *p0 = byU ? p.At(k, l) : p.At(l, k), *p1 = byU ? p.At(k + 1, l) : p.At(l, k + 1);
          for (uint32_t c = 0; c < s.dim; c++) to[c] = float(p0[c] + (double(p1[c]) - p0[c]) * (x - k));
        };
        auto between = [&](double y) {
          const uint32_t l = std::min(uint32_t(y), length - 2);
          at(l, point), at(l + 1, next);
          lines.AddMixed(point, next, y - l);
        };
        const double q0 = byU ? p.v0 : p.u0, q1 = byU ? p.v1 : p.u1;
        for (const auto &[a, b] : inside) {
          if (!(a <= q1 && b >= q0)) continue;
          if (length > budget) return ErrorSuccess;
          budget -= length;
          const double ya = (std::max(a, q0) - q0) / (q1 - q0) * (length - 1);
          const double yb = (std::min(b, q1) - q0) / (q1 - q0) * (length - 1);
          if (ya != std::ceil(ya)) between(ya);
          for (uint32_t l = uint32_t(std::ceil(ya)); l < length && l <= yb; l++) at(l, point), lines.Add(point);
          if (yb != std::floor(yb)) between(yb);
          if (int error = lines.Close()) return error;
        }
      }
    }
  }
  return ErrorSuccess;
}

// The control net as curves: every row and every column.
int ControlNet(const Surface &s, miVertexListSet *out) {
  const miNurbSurfaceForm &f = *s.form;
  Lines lines{out, s.dim, {}};
  float p[4];
  auto add = [&](uint32_t i, uint32_t j) {
    for (uint32_t c = 0; c < s.dim; c++) p[c] = PointCoordinate(f, s.dim, uint64_t(j) * f.mPts + i, c);
    lines.Add(p);
  };
  for (uint32_t j = 0; j < f.nPts; j++) {
    for (uint32_t i = 0; i < f.mPts; i++) add(i, j);
    if (int error = lines.Close()) return error;
  }
  for (uint32_t i = 0; i < f.mPts; i++) {
    for (uint32_t j = 0; j < f.nPts; j++) add(i, j);
    if (int error = lines.Close()) return error;
  }
  return ErrorSuccess;
}

int DrawMarkers(ddRenderer *renderer, const Surface &s) {
  const miVertexList &list = s.form->points.lists[0];
  miTemporaryElement<MarkerForm> markers(miOCMarker);
  markers.form.points.vertexType = PointType(s);
  Lines lines{&markers.form.points, s.dim, {}};
  for (uint32_t k = 0; k < list.numPoints; k++) {
    float p[4];
    for (uint32_t c = 0; c < s.dim; c++) p[c] = PointCoordinate(*s.form, s.dim, k, c);
    lines.Add(p);
  }
  // A single point is a list too.
  if (list.numPoints == 1) lines.Add(lines.points.data());
  if (int error = lines.Close()) return error;
  return markers.Render(renderer);
}

// The trimmed cells gathered into sets of fill-area sets of homogeneous
// points (with normals when lit), each drawn before its 16-bit vertex
// indices or set count would wrap.
struct TrimmedFacets {
  static constexpr uint32_t Most = 0xFFFF;
  ddRenderer *renderer;
  bool lit;
  std::vector<float> vertices = {};
  std::vector<uint16_t> indices = {};
  std::vector<uint32_t> contourEnds = {};  // into indices
  std::vector<uint32_t> setEnds = {};      // into contourEnds
  uint32_t Floats() const { return lit ? 7 : 4; }
  uint32_t Vertices() const { return uint32_t(vertices.size() / Floats()); }

  int Flush() {
    if (setEnds.empty()) return ErrorSuccess;
    miTemporaryElement<miSOFASForm> sofas(miOCSetOfFillAreaSets);
    std::vector<miSOFASContour> contours(contourEnds.size());
    for (size_t k = 0; k < contours.size(); k++) {
      const uint32_t first = k ? contourEnds[k - 1] : 0;
      contours[k].numIndices = uint16_t(contourEnds[k] - first);
      contours[k].indexBytes = size_t(contours[k].numIndices) * 2;
      contours[k].indices = &indices[first];
    }
    std::vector<miSOFASSet> sets(setEnds.size());
    for (size_t k = 0; k < sets.size(); k++) {
      const uint32_t first = k ? setEnds[k - 1] : 0;
      sets[k].numContours = uint16_t(setEnds[k] - first);
      sets[k].contourBytes = sets[k].numContours * sizeof(miSOFASContour);
      sets[k].contours = &contours[first];
    }
    miSOFASForm &form = sofas.form;
    form.numSets = form.setCount = uint16_t(sets.size());
    form.setBytes = sets.size() * sizeof(miSOFASSet);
    form.sets = sets.data();
    form.points.vertexType = uint16_t(DD_HOMOGENOUS_POINT | (lit ? DD_VERT_NORMAL : 0));
    if (int error = miReserveLists(&form.points, 1)) return error;
    miVertexList &list = form.points.lists[0];
    if (int error = miReservePoints(&list, CheckedSize(vertices.size()) * 4)) return error;
    std::memcpy(list.points, vertices.data(), vertices.size() * 4);
    list.numPoints = Vertices();
    form.points.numLists = 1;
    vertices.clear(), indices.clear(), contourEnds.clear(), setEnds.clear();
    return sofas.Render(renderer);
  }

  // The pieces of one cell, one contour each, mapped from the cell's
  // parameter rectangle onto its four corners.
  int Cell(const Patch &p, uint32_t s, uint32_t t, const std::vector<std::vector<miTrimPoint>> &pieces) {
    const double u0 = GridValue(p.u0, p.u1, s, p.a), u1 = GridValue(p.u0, p.u1, s + 1, p.a);
    const double v0 = GridValue(p.v0, p.v1, t, p.b), v1 = GridValue(p.v0, p.v1, t + 1, p.b);
    const float *corner[4] = {p.At(s, t), p.At(s + 1, t), p.At(s, t + 1), p.At(s + 1, t + 1)};
    const size_t at[4] = {size_t(t) * p.a + s, size_t(t) * p.a + s + 1, size_t(t + 1) * p.a + s,
                          size_t(t + 1) * p.a + s + 1};
    bool open = false;  // a set of this cell takes further contours
    uint32_t contours = 0;
    for (const std::vector<miTrimPoint> &piece : pieces) {
      if (contours == Most) open = false;
      if (Vertices() + piece.size() > Most || (!open && setEnds.size() == Most)) {
        if (int error = Flush()) return error;
        open = false;
      }
      for (const miTrimPoint &q : piece) {
        const double x = std::clamp((q.u - u0) / (u1 - u0), 0.0, 1.0), y = std::clamp((q.v - v0) / (v1 - v0), 0.0, 1.0);
        const double w[4] = {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y};
        indices.push_back(uint16_t(Vertices()));
        for (int c = 0; c < 4; c++)
          vertices.push_back(float(w[0] * corner[0][c] + w[1] * corner[1][c] + w[2] * corner[2][c] + w[3] * corner[3][c]));
        for (int c = 0; lit && c < 3; c++) {
          double n = 0;
          for (int k = 0; k < 4; k++) n += w[k] * p.normals[at[k] * 3 + c];
          vertices.push_back(float(n));
        }
      }
      contourEnds.push_back(uint32_t(indices.size()));
      if (open) setEnds.back() = uint32_t(contourEnds.size()), contours++;
      else setEnds.push_back(uint32_t(contourEnds.size())), contours = 1;
      open = true;
    }
    return ErrorSuccess;
  }
};

// Every cell of every patch cut by the trim loops.
int DrawTrimmedFacets(ddRenderer *renderer, const Surface &s) {
  TrimmedFacets out{renderer, (s.flags & Normals) != 0};
  miTrimCutter cutter(s.loops);
  std::vector<std::vector<miTrimPoint>> pieces;
  for (const Patch &p : s.patches)
    for (uint32_t i = 0; i + 1 < p.a; i++) {
      cutter.Column(GridValue(p.u0, p.u1, i, p.a), GridValue(p.u0, p.u1, i + 1, p.a));
      for (uint32_t j = 0; j + 1 < p.b; j++) {
        if (!cutter.Cell(GridValue(p.v0, p.v1, j, p.b), GridValue(p.v0, p.v1, j + 1, p.b), &pieces))
          return out.Flush();
        if (int error = out.Cell(p, i, j, pieces)) return error;
      }
    }
  return out.Flush();
}

// One quadrilateral mesh per patch (the trimmed cells when trimmed), with
// the edges off meanwhile.
int DrawFacets(ddRenderer *renderer, const Surface &s) {
  const bool lit = s.flags & Normals;
  const uint32_t pointFloats = s.dim, floats = pointFloats + (lit ? 3 : 0);
  miRenderAttrs &attrs = *renderer->ddContext->renderAttrs;
  const uint16_t edgeFlag = attrs.edgeFlag;
  attrs.edgeFlag = 0;
  int status = ErrorSuccess;
  if (s.trimmed) {
    status = DrawTrimmedFacets(renderer, s);
    attrs.edgeFlag = edgeFlag;
    return status;
  }
  for (const Patch &p : s.patches) {
    miTemporaryElement<miQuadMeshForm> mesh(miOCQuadrilateralMesh);
    mesh.form.mPts = uint16_t(p.a), mesh.form.nPts = uint16_t(p.b), mesh.form.shape = ShapeUnknown;
    mesh.form.points.vertexType = uint16_t(PointType(s) | (lit ? DD_VERT_NORMAL : 0));
    Lines grid{&mesh.form.points, floats, {}};
    for (size_t k = 0; k < size_t(p.a) * p.b; k++) {
      grid.points.insert(grid.points.end(), &p.points[k * 4], &p.points[k * 4] + pointFloats);
      if (lit) grid.points.insert(grid.points.end(), &p.normals[k * 3], &p.normals[k * 3] + 3);
    }
    if ((status = grid.Close()) || (status = mesh.Render(renderer))) break;
  }
  attrs.edgeFlag = edgeFlag;
  return status;
}

int DrawOutline(ddRenderer *renderer, const Surface &s, bool asEdges) {
  miTemporaryElement<miFillAreaSetForm> outline(miOCFillAreaSet);
  outline.form.shape = ShapeUnknown, outline.form.contourHint = ContourUnknown;
  outline.form.ignoreEdges = asEdges ? 0 : 1;
  outline.form.points.vertexType = uint16_t(PointType(s) | (s.trimmed && asEdges ? DD_VERT_EDGE : 0));
  if (int error = s.trimmed ? TrimOutline(s, asEdges, &outline.form.points) : Boundary(s, &outline.form.points))
    return error;
  if (outline.form.points.numLists == 0) return ErrorSuccess;
  if (!asEdges) return outline.Render(renderer);
  miRenderAttrs &attrs = *renderer->ddContext->renderAttrs;
  const int16_t style = attrs.intStyle;
  const uint16_t edgeFlag = attrs.edgeFlag;
  attrs.intStyle = Empty, attrs.edgeFlag = 1;
  int status = outline.Render(renderer);
  attrs.intStyle = style, attrs.edgeFlag = edgeFlag;
  return status;
}

int DrawIsoCurves(ddRenderer *renderer, const Surface &s, bool controlNet) {
  miTemporaryElement<miPolylineSetForm> curves(miOCPolylineSet);
  curves.form.points.vertexType = PointType(s);
  if (int error = controlNet ? ControlNet(s, &curves.form.points) : IsoCurveLines(s, &curves.form.points)) return error;
  if (curves.form.points.numLists == 0) return ErrorSuccess;
  return curves.Render(renderer);
}

}  // namespace

int miRenderNurbSurface(ddRenderer *renderer, ddElement *element) {
  const auto *form = miFormOf<miNurbSurfaceForm>(element);
  if (form->points.numLists == 0 || form->mPts == 0 || form->nPts == 0 || form->uOrder < 1 || form->vOrder < 1)
    return ErrorSuccess;
  if (form->numUKnots != uint32_t(form->mPts) + form->uOrder ||
      form->numVKnots != uint32_t(form->nPts) + form->vOrder ||
      form->points.lists[0].numPoints < uint64_t(form->mPts) * form->nPts)
    return ErrorSuccess;
  miDDContext *context = renderer->ddContext;
  Surface s{form, form->points.vertexType == DD_HOMOGENOUS_POINT ? 4u : 3u};
  s.trimmed = form->numTrimLoops != 0;
  s.uMin = form->uKnots[form->uOrder - 1], s.uMax = form->uKnots[form->mPts];
  s.vMin = form->vKnots[form->vOrder - 1], s.vMax = form->vKnots[form->nPts];
  DrawModes(context, s);
  if (s.flags == Markers) return DrawMarkers(renderer, s);
  if (form->uOrder > miMaxNurbOrder || form->vOrder > miMaxNurbOrder) return DrawIsoCurves(renderer, s, true);
  if (s.flags == 0) return ErrorSuccess;
  // Loops too large to cut draw nothing rather than a surface untrimmed.
  if (s.trimmed && !miNurbPrepareTrimLoops(*form, &s.loops)) return ErrorSuccess;
  Grid(context, s);
  if (s.patches.empty()) return ErrorSuccess;
  int status = ErrorSuccess;
  if (s.flags & Facets) status = DrawFacets(renderer, s);
  else if (s.flags & HollowOutline) status = DrawOutline(renderer, s, false);
  if (status == ErrorSuccess && (s.flags & IsoCurves)) status = DrawIsoCurves(renderer, s, false);
  if (status == ErrorSuccess && (s.flags & Edges)) status = DrawOutline(renderer, s, true);
  return status;
}
