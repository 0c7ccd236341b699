// Cell arrays (CellArray, CellArray2D, ExtCellArray) are drawn as the grid
// of their cell boundaries: a temporary PolylineSet of two-point lines run
// through the render column like any polyline set, so the lines take the
// line attributes.  The cells' colours are not used.
#include <algorithm>
#include <cstddef>

#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/render_pipeline.h"
#include "x_protocol.h"

namespace {

struct Point3 {
  float x, y, z;
};

struct GridElement {
  ddElement head;
  miPolylineSetForm form;
};
static_assert(offsetof(GridElement, form) == sizeof(ddElement));

void Corners(const miCellArrayForm &form, Point3 *p, Point3 *q, Point3 *r) {
  const float *c = reinterpret_cast<const float *>(form.corners.lists[0].points);
  if (form.corners.vertexType == DD_2D_FLOAT) {
    *p = {c[0], c[1], 0}, *q = {c[2], c[1], 0}, *r = {c[0], c[3], 0};
    return;
  }
  *p = {c[0], c[1], c[2]}, *q = {c[3], c[4], c[5]}, *r = {c[6], c[7], c[8]};
}

Point3 Along(const Point3 &from, const Point3 &d, uint32_t k, uint32_t n) {
  float kf = float(k), nf = float(n);
  return {from.x + kf * d.x / nf, from.y + kf * d.y / nf, from.z + kf * d.z / nf};
}

// Lines k = 0 .. n from `from` + k/n of `step`, each `span` long.
void AddLines(const Point3 &from, const Point3 &step, const Point3 &span, uint32_t n, Point3 (*&at)[2]) {
  for (uint32_t k = 0; k <= n; k++, at++) {
    Point3 c = Along(from, step, k, n);
    (*at)[0] = c;
    (*at)[1] = {c.x + span.x, c.y + span.y, c.z + span.z};
  }
}

}  // namespace

int miRenderCellArrays(ddRenderer *renderer, ddElement *element) {
  const auto &form = *miFormOf<miCellArrayForm>(element);
  if (form.corners.numLists == 0 || form.corners.lists[0].numPoints < (form.corners.vertexType == DD_2D_FLOAT ? 2 : 3))
    return ErrorSuccess;
  Point3 p, q, r;
  Corners(form, &p, &q, &r);
  const Point3 a = {q.x - p.x, q.y - p.y, q.z - p.z}, b = {r.x - p.x, r.y - p.y, r.z - p.z};
  // An empty row or column is drawn as the outline alone; a grid finer
  // than any screen adds nothing and is drawn with the capped cell count.
  bool outline = form.dx == 0 || form.dy == 0;
  uint32_t dx = outline ? 1 : std::min(form.dx, miMaxCellArrayCells);
  uint32_t dy = outline ? 1 : std::min(form.dy, miMaxCellArrayCells);
  uint64_t lines = uint64_t(dx) + dy + 2;
  CheckedSize bytes = CheckedSize(lines) * (sizeof(miVertexList) + 2 * sizeof(Point3));
  auto *block = bytes.fits() ? static_cast<uint8_t *>(ServerAlloc(long(bytes.value()))) : nullptr;
  if (!block) return ErrorBadAlloc;
  auto *lists = reinterpret_cast<miVertexList *>(block);
  auto *points = reinterpret_cast<Point3(*)[2]>(block + lines * sizeof(miVertexList));
  Point3(*at)[2] = points;
  AddLines(p, b, a, dy, at);  // the rows: from P + kB/dy along A
  AddLines(p, a, b, dx, at);  // the columns: from P + kA/dx along B
  for (uint64_t i = 0; i < lines; i++) lists[i] = {2, 2 * sizeof(Point3), reinterpret_cast<uint8_t *>(points[i])};
  GridElement grid = {};
  grid.head.elementType = miOCPolylineSet;
  grid.form.points = {DD_3D_POINT, form.corners.flags, uint32_t(lines), uint32_t(lines), lists};
  int status = ErrorSuccess;
  if (auto render = miOCProcTables[miOCPolylineSet].render) status = render(renderer, &grid.head);
  ServerFree(block);
  return status;
}
