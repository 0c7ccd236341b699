// Parsing and freeing of the two forms that own blocks beside their
// element: sets of fill-area sets (a contour block per set, an index block
// per contour) and NURBS surfaces (a curve block per trim loop, knot and
// point blocks per curve).  The whole command is checked before anything
// is allocated, and a failure half-way frees every block made so far.
#include "allocator.h"
#include "ext/pex/mi/oc_layout.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t Rational = 0;
// Bounds the point counts as well, because ValidKnots ties points to knots.
constexpr uint32_t MaxKnots = 0xFFFF;
// Bytes in front of the variable data: from the start of the command for the first two, from the
// start of each trim curve for the third.
constexpr uint64_t SOFASFixed = 24, SurfaceFixed = 28, TrimCurveFixed = 28;

template <typename T>
T *AllocZeroed(uint64_t count) {
  // Zeroing matters for cleanup: when a later allocation fails, the records not yet filled hold
  // null pointers and zero counts, which the free procedures can walk.
  return static_cast<T *>(ServerAllocZeroed(long(count * sizeof(T))));
}

// Copies n items of the command into a block of their own (null for 0);
// false when memory ran out.
template <typename T>
bool CopyBlock(const miCommand &c, uint64_t at, uint64_t n, T **block) {
  *block = nullptr;
  // An empty block is a success with a null pointer, so callers must judge failure by the result
  // and not by the pointer.
  if (n == 0) return true;
  if (!(*block = static_cast<T *>(ServerAlloc(long(n * sizeof(T)))))) return false;
  std::memcpy(*block, c.bytes + at, n * sizeof(T));
  return true;
}

// What a scan of the connectivity of a set of fill-area sets found.
struct SOFASScan {
  // The caller sets where the connectivity starts, and the scan leaves that unchanged for
  // FillConnectivity. The index total is added up by the scan.
  uint64_t connectivityAt;
  uint64_t totalIndices;
};

// Walks the packed contour and index counts; every index must name one of
// the vertices.
bool ScanConnectivity(const miCommand &c, uint16_t numSets, uint16_t numVertices, SOFASScan *scan) {
  // Each set is a 16-bit contour count, and each contour a 16-bit index count with its indices. A
  // set with one contour of 3 indices takes 2 + 2 + 6 = 10 bytes.
  uint64_t at = scan->connectivityAt;
  for (uint32_t s = 0; s < numSets; s++) {
    // A count past the end would read as 0 and pass for an empty set, so its presence is tested
    // first.
    if (!c.Holds(at, 1, 2)) return false;
    uint16_t contours = c.U16(at);
    at += 2;
    for (uint32_t k = 0; k < contours; k++) {
      if (!c.Holds(at, 1, 2)) return false;
      uint16_t n = c.U16(at);
      if (!c.Holds(at + 2, n, 2)) return false;
      for (uint32_t i = 0; i < n; i++)
        if (c.U16(at + 2 + 2 * uint64_t(i)) >= numVertices) return false;
      at += 2 + 2 * uint64_t(n);
      // Summed over all sets, to be compared with the number of edges.
      scan->totalIndices += n;
    }
  }
  return true;
}

// Repeats the walk of ScanConnectivity without its checks, so both must step through the command
// alike. The one cause of a false result is lack of memory.
bool FillConnectivity(const miCommand &c, miSOFASForm *form, uint64_t at) {
  for (uint32_t s = 0; s < form->numSets; s++) {
    miSOFASSet &set = form->sets[s];
    set.numContours = c.U16(at);
    at += 2;
    if (set.numContours == 0) continue;
    set.contourBytes = set.numContours * sizeof(miSOFASContour);
    // numContours is already set if this fails, which is why the free procedure tests the contours
    // pointer before it loops.
    if (!(set.contours = AllocZeroed<miSOFASContour>(set.numContours))) return false;
    for (uint32_t k = 0; k < set.numContours; k++) {
      miSOFASContour &contour = set.contours[k];
      contour.numIndices = c.U16(at);
      contour.indexBytes = size_t(contour.numIndices) * 2;
      if (!CopyBlock(c, at + 2, contour.numIndices, &contour.indices)) return false;
      at += 2 + contour.indexBytes;
    }
  }
  return true;
}

bool ValidKnots(uint16_t order, uint32_t knots, uint32_t points) {
  // Order 4 with 6 points needs exactly 10 knots. The sum is made in 64 bits, since 0xFFFFFFFF
  // points plus order 1 would wrap to 0 in 32.
  return order >= 1 && knots <= MaxKnots && uint64_t(knots) == uint64_t(points) + order;
}

// Trim curves lie in the plane: 2 floats a point, or 3 when a weight comes with them.
uint32_t TrimPointBytes(uint16_t curveType) { return curveType == Rational ? 12 : 8; }

// The loop and curve counts are 32 bits wide, but each loop uses up at least 4 bytes and each
// curve at least 28, so the walk stops at the command's end at the latest.
bool ScanTrimLoops(const miCommand &c, uint32_t numLoops, uint64_t at) {
  for (uint32_t l = 0; l < numLoops; l++) {
    if (!c.Holds(at, 1, 4)) return false;
    uint32_t curves = c.U32(at);
    at += 4;
    for (uint32_t k = 0; k < curves; k++) {
      if (!c.Holds(at, 1, TrimCurveFixed)) return false;
      uint16_t order = c.U16(at + 2);
      uint32_t knots = c.U32(at + 20), points = c.U32(at + 24);
      // A non-rational curve of order 3 with 4 points has 7 knots: 7 x 4 + 4 x 8 = 60 bytes behind
      // its 28 fixed ones.
      CheckedSize data = CheckedSize(knots) * 4 + CheckedSize(points) * TrimPointBytes(c.U16(at + 4));
      // Only once Holds has passed may data.value() be used to step on.
      if (!ValidKnots(order, knots, points) || !c.Holds(at + TrimCurveFixed, data, 1)) return false;
      at += TrimCurveFixed + data.value();
    }
  }
  return true;
}

// Like FillConnectivity, relies on the scan before it and fails only for lack of memory.
bool FillTrimLoops(const miCommand &c, miNurbSurfaceForm *form, uint64_t at) {
  for (uint32_t l = 0; l < form->numTrimLoops; l++) {
    miTrimLoop &loop = form->trimLoops[l];
    loop.numCurves = c.U32(at);
    at += 4;
    if (loop.numCurves == 0) continue;
    if (!(loop.curves = AllocZeroed<miTrimCurve>(loop.numCurves))) return false;
    for (uint32_t k = 0; k < loop.numCurves; k++) {
      miTrimCurve &curve = loop.curves[k];
      uint16_t curveType = c.U16(at + 4);
      curve.visibility = c.U8(at);
      curve.order = c.U16(at + 2);
      curve.approxMethod = c.U16(at + 6);
      curve.tolerance = c.F(at + 8), curve.tMin = c.F(at + 12), curve.tMax = c.F(at + 16);
      curve.numKnots = c.U32(at + 20);
      curve.numPoints = c.U32(at + 24);
      // A rational 2D point has three floats, so it is stored under the 3D point type.
      curve.pointType = curveType == Rational ? DD_3D_POINT : DD_2D_POINT;
      uint64_t pointsAt = at + TrimCurveFixed + 4 * uint64_t(curve.numKnots);
      uint64_t pointFloats = uint64_t(curve.numPoints) * (curveType == Rational ? 3 : 2);
      if (!CopyBlock(c, at + TrimCurveFixed, curve.numKnots, &curve.knots)) return false;
      if (!CopyBlock(c, pointsAt, pointFloats, &curve.points)) return false;
      at = pointsAt + 4 * pointFloats;
    }
  }
  return true;
}

}  // namespace

int miParseOCSetOfFillAreaSets(const uint8_t *command, ddElement **element) {
  // Starting over in a given block would zero its form area, and with it the pointers to the
  // contour and index blocks.
  if (*element) return ErrorBadAlloc;  // never rebuilt in place
  miCommand c = miCommand::Of(command);
  int16_t colourType = c.I16(6);
  uint16_t facetMask = c.U16(8) & 3, vertexMask = c.U16(10) & 7, edgeAttributes = c.U16(12);
  uint16_t numSets = c.U16(16), numVertices = c.U16(18), numEdges = c.U16(20);
  if (c.size < SOFASFixed || !miValidColourType(colourType)) return miMalformed;
  uint32_t facetType = miFacetTypeFor(colourType, facetMask);
  uint64_t facetBytes = uint64_t(numSets) * miFacetTypeBytes(facetType);
  uint32_t vertexBytes = miVertexBytes(colourType, vertexMask);
  uint64_t vertexData = uint64_t(numVertices) * vertexBytes;
  // One byte per edge, present only when edge attributes are. The command pads them to 4, so 5
  // edges take 8 bytes.
  uint64_t edgeBytes = edgeAttributes ? numEdges : 0;
  // Facets, vertices, edges and connectivity follow each other. With no facet data, 4 vertices of
  // 12 bytes and 5 edges the connectivity starts at 24 + 48 + 8 = 80.
  SOFASScan scan = {SOFASFixed + facetBytes + vertexData + PEXPadded(edgeBytes), 0};
  // The fixed-size data is tested before the scan starts behind it. With edge attributes, there
  // must be an edge for every index.
  if (!c.Holds(SOFASFixed, 1, facetBytes + vertexData + PEXPadded(edgeBytes)) ||
      !ScanConnectivity(c, numSets, numVertices, &scan) || (edgeAttributes && numEdges < scan.totalIndices))
    return miMalformed;
  CheckedSize bytes = miSizeOf<miSOFASForm>() + miAligned(facetBytes) + miSizeOf<miVertexList>() +
                      miAligned(vertexData) + miAligned(edgeBytes) + miSizeOf<miSOFASSet>(numSets);
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *form = carver.Take<miSOFASForm>();
  form->shape = c.U16(4);
  form->edgeAttributes = edgeAttributes;
  form->contourHint = c.U8(14), form->contoursAllOne = c.U8(15);
  form->numSets = numSets, form->numEdges = numEdges;
  form->colourType = colourType;
  miParseFacetList(c, SOFASFixed, numSets, facetType, &form->facets, carver);
  miVertexList *list = miOneListSet(&form->points, miVertexTypeFor(colourType, vertexMask), carver);
  miParseVertexList(c, SOFASFixed + facetBytes, numVertices, vertexBytes, list, carver);
  form->edges = carver.Copy(command + SOFASFixed + facetBytes + vertexData, edgeBytes);
  // The free procedure loops up to setCount, so this and sets must be in place before
  // FillConnectivity can fail.
  form->setCount = numSets;
  form->setBytes = size_t(numSets) * sizeof(miSOFASSet);
  form->sets = numSets ? carver.Take<miSOFASSet>(numSets) : nullptr;
  if (!FillConnectivity(c, form, scan.connectivityAt)) {
    // Frees the blocks made so far together with the element; the pointer is then cleared so that
    // the caller keeps no freed block.
    miFreeOCSetOfFillAreaSets(*element);
    *element = nullptr;
    return ErrorBadAlloc;
  }
  return 0;
}

// The same plan as for the fill-area sets: check the whole command, carve the element's block,
// then make the side blocks for the trim loops last.
int miParseOCNurbSurface(const uint8_t *command, ddElement **element) {
  if (*element) return ErrorBadAlloc;  // never rebuilt in place
  miCommand c = miCommand::Of(command);
  uint16_t uOrder = c.U16(6), vOrder = c.U16(8), m = c.U16(20), n = c.U16(22);
  uint32_t uKnots = c.U32(12), vKnots = c.U32(16), numLoops = c.U32(24);
  bool rational = c.U16(4) == Rational;
  uint32_t pointBytes = rational ? 16 : 12;
  if (c.size < SurfaceFixed || m < 1 || n < 1 || !ValidKnots(uOrder, uKnots, m) || !ValidKnots(vOrder, vKnots, n))
    return miMalformed;
  // 65535 x 65535 x 16 exceeds 32 bits, hence the 64-bit product.
  uint64_t pointData = uint64_t(m) * n * pointBytes;
  // U knots, V knots, points, then loops. Order 4 both ways with 4 x 4 rational points has 8 knots
  // each way: 28 + 4 x 16 + 256 = 348.
  uint64_t loopsAt = SurfaceFixed + 4 * (uint64_t(uKnots) + vKnots) + pointData;
  if (!c.Holds(loopsAt, numLoops, 4) || !ScanTrimLoops(c, numLoops, loopsAt)) return miMalformed;
  CheckedSize bytes = miSizeOf<miNurbSurfaceForm>() + miSizeOf<float>(uKnots) + miSizeOf<float>(vKnots) +
                      miSizeOf<miVertexList>() + miAligned(pointData) + miSizeOf<miTrimLoop>(numLoops);
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *form = carver.Take<miNurbSurfaceForm>();
  form->uOrder = uOrder, form->vOrder = vOrder, form->mPts = m, form->nPts = n;
  form->numUKnots = uKnots, form->numVKnots = vKnots;
  form->uKnots = reinterpret_cast<float *>(carver.Copy(command + SurfaceFixed, 4 * uint64_t(uKnots)));
  form->vKnots =
      reinterpret_cast<float *>(carver.Copy(command + SurfaceFixed + 4 * uint64_t(uKnots), 4 * uint64_t(vKnots)));
  miVertexList *list = miOneListSet(&form->points, rational ? DD_HOMOGENOUS_POINT : DD_3D_POINT, carver);
  // Going back from the loops by the size of the points gives their start behind both knot
  // vectors. The largest count, 65535 x 65535, still fits in 32 bits.
  miParseVertexList(c, loopsAt - pointData, uint32_t(m) * n, pointBytes, list, carver);
  form->numTrimLoops = numLoops;
  form->trimLoops = numLoops ? carver.Take<miTrimLoop>(numLoops) : nullptr;
  if (!FillTrimLoops(c, form, loopsAt)) {
    miFreeOCNurbSurface(*element);
    *element = nullptr;
    return ErrorBadAlloc;
  }
  return 0;
}

// Enough for forms that lie wholly in the element's block.
void miFreeOCGeneric(ddElement *element) { ServerFree(element); }

void miFreeOCSetOfFillAreaSets(ddElement *element) {
  auto *form = miFormOf<miSOFASForm>(element);
  for (uint32_t s = 0; s < form->setCount; s++) {
    miSOFASSet &set = form->sets[s];
    // Contours that were never reached in a failed parse are zeroed, so the same loop serves
    // finished and half-built forms.
    for (uint32_t k = 0; set.contours && k < set.numContours; k++) ServerFree(set.contours[k].indices);
    ServerFree(set.contours);
  }
  // The set records lie in the element's own block, so it must go last.
  ServerFree(element);
}

void miFreeOCNurbSurface(ddElement *element) {
  auto *form = miFormOf<miNurbSurfaceForm>(element);
  for (uint32_t l = 0; l < form->numTrimLoops; l++) {
    miTrimLoop &loop = form->trimLoops[l];
    // numCurves is set before the curves are allocated, so the pointer decides whether there is
    // anything to walk.
    for (uint32_t k = 0; loop.curves && k < loop.numCurves; k++) {
      ServerFree(loop.curves[k].knots);
      ServerFree(loop.curves[k].points);
    }
    ServerFree(loop.curves);
  }
  ServerFree(element);
}
