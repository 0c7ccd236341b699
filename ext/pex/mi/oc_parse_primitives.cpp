// Parsing of the primitives whose form fits in the element's one block:
// markers, polylines and polyline sets, text, NURBS curves, fill areas and
// fill-area sets, triangle strips, quadrilateral meshes, cell arrays and
// GDPs.  Every count is checked against the command's own length, in 64
// bits, before anything is allocated.
#include "ext/pex/mi/oc_layout.h"

namespace {

constexpr uint32_t Point3D = 12, Point2D = 8, PointHomogeneous = 16;
constexpr uint16_t Rational = 0;
// Keeps the knot count within the 16 bits that the curve's form gives it.
constexpr uint32_t MaxKnots = 0xFFFF;

// A form whose embedded set (`member`) takes one list of n vertices read
// at `at`, with `extra` bytes behind for the caller to carve.
template <typename Form>
int ParseOneListForm(const miCommand &c, ddElement **element, CheckedSize extra, uint64_t at, uint32_t n,
                     uint32_t vertexBytes, uint16_t vertexType, miVertexListSet Form::*member, Form **form,
                     miBlockCarver &carver) {
  // The block holds the form, its one list record, the vertices and then the caller's extra bytes.
  // The caller must have checked that n vertices lie in the command.
  CheckedSize bytes = miSizeOf<Form>() + miSizeOf<miVertexList>() + miAligned(CheckedSize(n) * vertexBytes) + extra;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  *form = carver.Take<Form>();
  // The member pointer tells which field of the form is the set, as cell arrays call theirs
  // corners and the others points.
  miVertexList *list = miOneListSet(&((*form)->*member), vertexType, carver);
  // The carver now stands at the extra bytes, which the caller takes next.
  miParseVertexList(c, at, n, vertexBytes, list, carver);
  return 0;
}

// Markers and polylines: every point behind the header.
int ParsePoints(const uint8_t *command, ddElement **element, uint32_t pointBytes, uint16_t vertexType) {
  miCommand c = miCommand::Of(command);
  // The command has no count, so the length gives it: 28 bytes of 3D points are (28 - 4) / 12 = 2.
  // Bytes left over that make no whole point are ignored.
  uint32_t n = uint32_t((c.size - 4) / pointBytes);
  CheckedSize bytes = miSizeOf<miVertexListSet>() + miSizeOf<miVertexList>() + miAligned(CheckedSize(n) * pointBytes);
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *set = carver.Take<miVertexListSet>();
  // The set itself is the form here, with no record around it.
  miParseVertexList(c, 4, n, pointBytes, miOneListSet(set, vertexType, carver), carver);
  return 0;
}

// Text: the fixed floats copied to their slots, then every byte behind the
// fixed part as the encodings, which must hold numEncodings encodings.
struct TextLayout {
  // Floats in the first and second group. A second group of 0 marks the plain 2D text, which has a
  // form of its own.
  uint32_t originFloats, secondFloats;  // the vectors or the offset
  // countAt follows both float groups directly, and the encodings start 4 bytes after it.
  uint64_t countAt, encodingsAt;
};

int ParseText(const uint8_t *command, ddElement **element, const TextLayout &layout) {
  miCommand c = miCommand::Of(command);
  if (c.size < layout.encodingsAt) return miMalformed;
  uint16_t count = c.U16(layout.countAt);
  if (!miValidEncodings(c, layout.encodingsAt, count)) return miMalformed;
  // Everything to the end of the command is kept, not just the bytes that the counted encodings
  // use.
  uint64_t encodingBytes = c.size - layout.encodingsAt;
  bool text2D = layout.secondFloats == 0;
  // The sizes must follow the branch taken below, because the two forms differ.
  CheckedSize bytes = (text2D ? miSizeOf<miText2DForm>() : miSizeOf<miTextForm>()) +
                      miSizeOf<float>(layout.originFloats) + miSizeOf<float>(layout.secondFloats) +
                      miAligned(encodingBytes);
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  // Each call moves the carver on, so the groups land in the block in the order of the calls.
  auto floats = [&](uint64_t at, uint32_t n) { return reinterpret_cast<float *>(carver.Copy(command + at, 4 * n)); };
  if (text2D) {
    auto *form = carver.Take<miText2DForm>();
    form->origin = floats(4, layout.originFloats);
    form->numEncodings = count;
    form->encodings = carver.Copy(command + layout.encodingsAt, encodingBytes);
    return 0;
  }
  // Text and the annotation texts share their field order.
  auto *form = carver.Take<miTextForm>();
  form->origin = floats(4, layout.originFloats);
  // The second group follows the first: for 3D text at 4 + 4 x 3 = 16.
  form->vectors = floats(4 + 4 * layout.originFloats, layout.secondFloats);
  form->numEncodings = count;
  form->encodings = carver.Copy(command + layout.encodingsAt, encodingBytes);
  return 0;
}

// Counted lists from `at` to the end of the command: each a 32-bit vertex
// count and its vertices.  Sums the vertex bytes; false when a list runs
// past the command.
bool ScanLists(const miCommand &c, uint64_t at, uint32_t numLists, uint32_t vertexBytes, CheckedSize *dataBytes) {
  // Refuses a list count that the command can't hold even with empty lists, before the loop runs
  // or a record is sized for each list.
  if (!c.Holds(at, numLists, 4)) return false;
  CheckedSize sum;
  for (uint32_t i = 0; i < numLists; i++) {
    // If the count itself lies past the end it reads as 0, and the next test fails since at + 4 is
    // then past the end too.
    uint32_t n = c.U32(at);
    if (!c.Holds(at + 4, n, vertexBytes)) return false;
    // Rounded list by list, because ParseLists copies each list on its own: 3 vertices of 12 bytes
    // count as 40, not 36.
    sum = sum + miAligned(CheckedSize(n) * vertexBytes);
    at += 4 + uint64_t(n) * vertexBytes;
  }
  *dataBytes = sum;
  return true;
}

// Reads the counts again without checking them, so ScanLists must have accepted the same lists
// with the same vertexBytes.
void ParseLists(const miCommand &c, uint64_t at, miVertexListSet *set, uint32_t numLists, uint32_t vertexBytes,
                uint16_t vertexType, miBlockCarver &carver) {
  set->vertexType = vertexType;
  set->numLists = set->maxLists = numLists;
  set->lists = numLists ? carver.Take<miVertexList>(numLists) : nullptr;
  for (uint32_t i = 0; i < numLists; i++) {
    uint32_t n = c.U32(at);
    // The parser returns the vertex bytes it read; the 4 are the count in front of them.
    at += 4 + miParseVertexList(c, at + 4, n, vertexBytes, &set->lists[i], carver);
  }
}

// The fill-area family.  `facetMask` and `colourType` are the command's
// for the Ext forms; the plain forms have no facets and colour type 0.
struct FillAreaLayout {
  bool counted;         // a fill-area set: counted lists; else one list
  bool extended;        // colour type and attribute masks at 8, one facet
  uint32_t pointBytes;  // of the plain forms
  uint64_t listsAt;     // where the vertex data (or the first count) start
};

// One path for six commands. The layout decides where the masks come from and whether the vertices
// are counted lists, one counted list, or simply the rest of the command.
int ParseFillArea(const uint8_t *command, ddElement **element, const FillAreaLayout &layout) {
  miCommand c = miCommand::Of(command);
  int16_t colourType = layout.extended ? c.I16(8) : 0;
  uint16_t facetMask = layout.extended ? c.U16(10) & 3 : 0;
  uint16_t vertexMask = layout.extended ? c.U16(12) & 7 : 0;
  // The plain forms skip the colour test, as their type is fixed at 0 above.
  if (c.size < layout.listsAt || (layout.extended && !miValidColourType(colourType))) return miMalformed;
  uint32_t facetType = miFacetTypeFor(colourType, facetMask);
  uint32_t facetBytes = miFacetTypeBytes(facetType);
  uint32_t vertexBytes = layout.extended ? miVertexBytes(colourType, vertexMask) : layout.pointBytes;
  uint16_t vertexType = layout.extended ? miVertexTypeFor(colourType, vertexMask)
                                        : uint16_t(layout.pointBytes == Point3D ? DD_3D_POINT : DD_2D_POINT);
  // The optional facet lies in front of the vertex data. With a 12-byte facet, the count of an
  // extended fill area moves from 16 to 28.
  uint64_t at = layout.listsAt + facetBytes;
  uint32_t numLists = 1, onlyCount = 0;
  CheckedSize data;
  if (layout.counted) {
    // The list count sits in the 4 bytes before listsAt: at 16 of 20 for the extended set, at 8 of
    // 12 for the plain ones.
    numLists = c.U32(layout.extended ? 16 : 8);
    if (!ScanLists(c, at, numLists, vertexBytes, &data)) return miMalformed;
  } else if (layout.extended) {
    // A single extended list has its own count; should that lie past the end, it reads as 0 and
    // the test of at + 4 fails.
    onlyCount = c.U32(at);
    if (!c.Holds(at + 4, onlyCount, vertexBytes)) return miMalformed;
    data = miAligned(CheckedSize(onlyCount) * vertexBytes);
  } else {
    // Uncounted vertices fill the rest of the command: a 32-byte 2D fill area has (32 - 8) / 8 = 3
    // points, and a partial point is dropped.
    onlyCount = uint32_t((c.size - at) / vertexBytes);
    data = miAligned(CheckedSize(onlyCount) * vertexBytes);
  }
  CheckedSize bytes = miSizeOf<miFillAreaForm>() + miSizeOf<miFacetList>() + miAligned(facetBytes) +
                      miSizeOf<miVertexList>(numLists) + data;
  miBlockCarver carver;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *form = carver.Take<miFillAreaForm>();
  form->shape = c.U16(4);
  form->ignoreEdges = c.U8(6);
  form->contourHint = layout.counted ? c.U8(7) : 0;
  form->colourType = colourType;
  // The facet record is carved even when there is no facet, so facets is never null. Without facet
  // data it stays zeroed.
  form->facets = carver.Take<miFacetList>();
  if (facetBytes) miParseFacetList(c, layout.listsAt, 1, facetType, form->facets, carver);
  if (layout.counted) {
    ParseLists(c, at, &form->points, numLists, vertexBytes, vertexType, carver);
  } else {
    // Steps over the extended form's vertex count, which the plain form doesn't have.
    uint64_t pointsAt = layout.extended ? at + 4 : at;
    miParseVertexList(c, pointsAt, onlyCount, vertexBytes, miOneListSet(&form->points, vertexType, carver), carver);
  }
  return 0;
}

// A list of facets and one list of vertices, as triangle strips and
// quadrilateral meshes carry them.
template <typename Form>
int ParseFacetsAndVertices(const miCommand &c, ddElement **element, int16_t colourType, uint16_t facetMask,
                           uint16_t vertexMask, CheckedSize facets, CheckedSize vertices, Form **form) {
  // Both counts are narrowed to 32 bits below, so larger products must be refused here.
  if (!miValidColourType(colourType) || !facets.fits(UINT32_MAX) || !vertices.fits(UINT32_MAX)) return miMalformed;
  uint32_t facetType = miFacetTypeFor(colourType, facetMask & 3);
  uint32_t vertexBytes = miVertexBytes(colourType, vertexMask & 7);
  CheckedSize facetBytes = facets * miFacetTypeBytes(facetType);
  // One test for both arrays: the facets start at 16 and the vertices follow them directly.
  if (!c.Holds(16, facetBytes + vertices * vertexBytes, 1)) return miMalformed;
  // In the command the facets come first, but in the block they go behind the vertices, as the
  // extra bytes of ParseOneListForm.
  CheckedSize bytes = miSizeOf<miFacetList>() + miAligned(facetBytes);
  miBlockCarver carver;
  int error = ParseOneListForm(c, element, bytes, 16 + facetBytes.value(), uint32_t(vertices.value()), vertexBytes,
                               miVertexTypeFor(colourType, vertexMask & 7), &Form::points, form, carver);
  if (error) return error;
  (*form)->colourType = colourType;
  (*form)->facets = carver.Take<miFacetList>();
  miParseFacetList(c, 16, uint32_t(facets.value()), facetType, (*form)->facets, carver);
  return 0;
}

// Cell arrays: corner points, dx x dy colours of colourBytes.
int ParseCellArray(const uint8_t *command, ddElement **element, uint32_t corners, uint32_t pointBytes, uint64_t dxAt,
                   int16_t colourType, uint32_t colourBytes) {
  miCommand c = miCommand::Of(command);
  // The corners end where dx begins, so their start is found backwards: 40 - 3 x 12 = 4 for the
  // plain 3D command, 44 - 36 = 8 for the extended one.
  uint64_t cornersAt = dxAt - uint64_t(corners) * pointBytes;
  uint64_t coloursAt = dxAt + 8;
  if (c.size < coloursAt) return miMalformed;
  // dx and dy are full 32-bit values, so the product needs the checked type: 2^31 x 2^31 x 4 is
  // 2^64, which would wrap to 0.
  CheckedSize colours = CheckedSize(c.U32(dxAt)) * c.U32(dxAt + 4) * colourBytes;
  if (!c.Holds(coloursAt, colours, 1)) return miMalformed;
  miCellArrayForm *form;
  miBlockCarver carver;
  uint16_t vertexType = pointBytes == Point3D ? DD_3D_POINT : DD_2D_POINT;
  // The corners become the form's one vertex list, and the colours go behind it.
  int error = ParseOneListForm(c, element, miAligned(colours), cornersAt, corners, pointBytes, vertexType,
                               &miCellArrayForm::corners, &form, carver);
  if (error) return error;
  // Set after the helper has run, since the form doesn't exist before that.
  form->dx = c.U32(dxAt), form->dy = c.U32(dxAt + 4);
  form->colourType = colourType;
  form->colours = carver.Copy(command + coloursAt, colours.value());
  return 0;
}

int ParseGdp(const uint8_t *command, ddElement **element, uint32_t pointBytes) {
  miCommand c = miCommand::Of(command);
  uint32_t n = c.U32(8), dataBytes = c.U32(12);
  // Points and data are tested as one run behind the 16 fixed bytes: two 2D points and 6 data
  // bytes end at 16 + 16 + 6 = 38.
  CheckedSize points = CheckedSize(n) * pointBytes;
  if (c.size < 16 || !c.Holds(16, points + dataBytes, 1)) return miMalformed;
  miGdpForm *form;
  miBlockCarver carver;
  uint16_t vertexType = pointBytes == Point3D ? DD_3D_POINT : DD_2D_POINT;
  int error = ParseOneListForm(c, element, miAligned(dataBytes), 16, n, pointBytes, vertexType, &miGdpForm::points,
                               &form, carver);
  if (error) return error;
  form->gdpId = c.U32(4);
  form->numBytes = dataBytes;
  // The data starts right behind the points; the pointer is null when the command brings none.
  form->data = carver.Copy(command + 16 + points.value(), dataBytes);
  return 0;
}

}  // namespace

int miParseOCMarker(const uint8_t *command, ddElement **element) {
  return ParsePoints(command, element, Point3D, DD_3D_POINT);
}

int miParseOCMarker2D(const uint8_t *command, ddElement **element) {
  return ParsePoints(command, element, Point2D, DD_2D_POINT);
}

// 4 header bytes, 3 origin floats and 6 vector floats put the count at 4 + 12 + 24 = 40.
int miParseOCText(const uint8_t *command, ddElement **element) { return ParseText(command, element, {3, 6, 40, 44}); }

int miParseOCText2D(const uint8_t *command, ddElement **element) { return ParseText(command, element, {2, 0, 12, 16}); }

int miParseOCAnnotationText(const uint8_t *command, ddElement **element) {
  // The second group is an offset of 3 floats here, so the count is at 4 + 12 + 12 = 28.
  return ParseText(command, element, {3, 3, 28, 32});
}

int miParseOCAnnotationText2D(const uint8_t *command, ddElement **element) {
  return ParseText(command, element, {2, 2, 20, 24});
}

int miParseOCPolylineSet(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  int16_t colourType = c.I16(4);
  uint16_t vertexMask = c.U16(6) & 7;
  uint32_t numLists = c.U32(8);
  // Worked out before the colour type is tested, but used only after it has passed.
  uint32_t vertexBytes = miVertexBytes(colourType, vertexMask);
  CheckedSize data;
  // The order counts: ScanLists needs the fixed 12 bytes and a valid colour type.
  if (c.size < 12 || !miValidColourType(colourType) || !ScanLists(c, 12, numLists, vertexBytes, &data))
    return miMalformed;
  miBlockCarver carver;
  CheckedSize bytes = miSizeOf<miPolylineSetForm>() + miSizeOf<miVertexList>(numLists) + data;
  if (int error = miStartElement(element, bytes, &carver)) return error;
  auto *form = carver.Take<miPolylineSetForm>();
  form->colourType = colourType;
  ParseLists(c, 12, &form->points, numLists, vertexBytes, miVertexTypeFor(colourType, vertexMask), carver);
  return 0;
}

int miParseOCNurbCurve(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  uint16_t order = c.U16(4);
  uint32_t knots = c.U32(16), points = c.U32(20);
  // Rational points carry a weight as a fourth float.
  uint32_t pointBytes = c.U16(6) == Rational ? PointHomogeneous : Point3D;
  // Order 4 with 5 points needs 9 knots; when rational, the command is at least 24 + 9 x 4 + 5 x
  // 16 = 140 bytes long.
  if (c.size < 24 || order < 1 || knots > MaxKnots || uint64_t(knots) != uint64_t(points) + order ||
      !c.Holds(24, CheckedSize(knots) * 4 + CheckedSize(points) * pointBytes, 1))
    return miMalformed;
  miNurbCurveForm *form;
  miBlockCarver carver;
  uint16_t vertexType = pointBytes == PointHomogeneous ? DD_HOMOGENOUS_POINT : DD_3D_POINT;
  // The knots stand before the points in the command but behind them in the block, so the points
  // are read from 24 + 4 x knots.
  int error = ParseOneListForm(c, element, miSizeOf<float>(knots), 24 + 4 * uint64_t(knots), points, pointBytes,
                               vertexType, &miNurbCurveForm::points, &form, carver);
  if (error) return error;
  form->order = order;
  form->tMin = c.F(8), form->tMax = c.F(12);
  // Loses nothing, as the count was held to MaxKnots.
  form->numKnots = uint16_t(knots);
  form->knots = reinterpret_cast<float *>(carver.Copy(command + 24, 4 * uint64_t(knots)));
  return 0;
}

int miParseOCFillArea(const uint8_t *command, ddElement **element) {
  return ParseFillArea(command, element, {false, false, Point3D, 8});
}

int miParseOCFillArea2D(const uint8_t *command, ddElement **element) {
  return ParseFillArea(command, element, {false, false, Point2D, 8});
}

int miParseOCExtFillArea(const uint8_t *command, ddElement **element) {
  // The point size is 0 because the extended forms take theirs from the colour type and vertex
  // mask.
  return ParseFillArea(command, element, {false, true, 0, 16});
}

int miParseOCFillAreaSet(const uint8_t *command, ddElement **element) {
  return ParseFillArea(command, element, {true, false, Point3D, 12});
}

int miParseOCFillAreaSet2D(const uint8_t *command, ddElement **element) {
  return ParseFillArea(command, element, {true, false, Point2D, 12});
}

int miParseOCExtFillAreaSet(const uint8_t *command, ddElement **element) {
  return ParseFillArea(command, element, {true, true, 0, 20});
}

int miParseOCTriangleStrip(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  uint32_t vertices = c.U32(12);
  // Two vertices are accepted and give a strip without facets. Fewer would make vertices - 2 wrap
  // round.
  if (c.size < 16 || vertices < 2) return miMalformed;
  miTriangleStripForm *form;
  // Each vertex after the second closes one triangle, so 5 vertices have 3 facets.
  return ParseFacetsAndVertices(c, element, c.I16(4), c.U16(6), c.U16(8), CheckedSize(vertices - 2), vertices, &form);
}

int miParseOCQuadrilateralMesh(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  uint16_t m = c.U16(6), n = c.U16(8);
  // With m or n at 0 the facet count would be built from a value below zero; a 1 is accepted and
  // gives no facets.
  if (c.size < 16 || m < 1 || n < 1) return miMalformed;
  miQuadMeshForm *form;
  // A mesh of 3 x 4 points has 12 vertices and 2 x 3 = 6 facets.
  CheckedSize facets = CheckedSize(m - 1) * (n - 1u), vertices = CheckedSize(m) * n;
  if (int error = ParseFacetsAndVertices(c, element, c.I16(4), c.U16(10), c.U16(12), facets, vertices, &form))
    return error;
  form->mPts = m, form->nPts = n;
  form->shape = c.U8(14);
  return 0;
}

int miParseOCCellArray(const uint8_t *command, ddElement **element) {
  // Cells here are 2 bytes each, although miColourBytes gives 4 for colour type 0. Whoever reads
  // the form can't take the cell size from the colour type alone.
  return ParseCellArray(command, element, 3, Point3D, 40, 0, 2);
}

int miParseOCCellArray2D(const uint8_t *command, ddElement **element) {
  // Two corners instead of three: 4 + 2 x 8 = 20 is where dx stands.
  return ParseCellArray(command, element, 2, Point2D, 20, 0, 2);
}

int miParseOCExtCellArray(const uint8_t *command, ddElement **element) {
  miCommand c = miCommand::Of(command);
  int16_t colourType = c.I16(4);
  // Tested here because ParseCellArray takes the colour type and its size as given.
  if (!miValidColourType(colourType)) return miMalformed;
  return ParseCellArray(command, element, 3, Point3D, 44, colourType, miColourBytes(colourType));
}

int miParseOCGdp(const uint8_t *command, ddElement **element) { return ParseGdp(command, element, Point3D); }

int miParseOCGdp2D(const uint8_t *command, ddElement **element) { return ParseGdp(command, element, Point2D); }
