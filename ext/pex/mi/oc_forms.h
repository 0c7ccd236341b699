// Output-command element forms: the device-level records that a stored or
// immediate output command becomes behind its element header, the vertex
// and facet type codes of their lists, and miOCProcTables, the per-type
// procedures through which the store, rendering and traversal reach them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ext/pex/dd/structure.h"
#include "ext/pex/mi/vertex_lists.h"

struct PEXTypedList;
struct ddRenderer;

// Output-command types by number.
enum miOCType : uint16_t {
  miOCMarkerColourIndex = 3,
  miOCMarkerColour = 4,
  miOCTextColourIndex = 10,
  miOCTextColour = 11,
  miOCLineColourIndex = 24,
  miOCLineColour = 25,
  miOCSurfaceColourIndex = 31,
  miOCSurfaceColour = 32,
  miOCBfSurfaceColourIndex = 38,
  miOCBfSurfaceColour = 39,
  miOCSurfaceEdgeColourIndex = 53,
  miOCSurfaceEdgeColour = 54,
  miOCLocalTransform = 57,
  miOCLocalTransform2D = 58,
  miOCGlobalTransform = 59,
  miOCGlobalTransform2D = 60,
  miOCModelClipVolume = 62,
  miOCModelClipVolume2D = 63,
  miOCLightState = 66,
  miOCParaSurfCharacteristics = 72,
  miOCAddToNameSet = 73,
  miOCRemoveFromNameSet = 74,
  miOCExecuteStructure = 75,
  miOCLabel = 76,
  miOCApplicationData = 77,
  miOCGse = 78,
  miOCMarker = 79,
  miOCMarker2D = 80,
  miOCText = 81,
  miOCText2D = 82,
  miOCAnnotationText = 83,
  miOCAnnotationText2D = 84,
  miOCPolyline = 85,
  miOCPolyline2D = 86,
  miOCPolylineSet = 87,
  miOCNurbCurve = 88,
  miOCFillArea = 89,
  miOCFillArea2D = 90,
  miOCExtFillArea = 91,
  miOCFillAreaSet = 92,
  miOCFillAreaSet2D = 93,
  miOCExtFillAreaSet = 94,
  miOCTriangleStrip = 95,
  miOCQuadrilateralMesh = 96,
  miOCSetOfFillAreaSets = 97,
  miOCNurbSurface = 98,
  miOCCellArray = 99,
  miOCCellArray2D = 100,
  miOCExtCellArray = 101,
  miOCGdp = 102,
  miOCGdp2D = 103,
  miOCNoop = 104,
};
constexpr int miOCTypeCount = 105;
// Types with this bit are implementation-specific commands, kept as they came.
constexpr uint16_t miOCProprietaryBit = 0x8000;

// Vertex types: coordinates in bits 0-2, a normal (bit 3), an edge flag
// (bit 4), the colour in bits 5-7.
constexpr uint16_t DD_3D_POINT = 4;
constexpr uint16_t DD_HOMOGENOUS_POINT = 6;
constexpr uint16_t DD_VERT_NORMAL = 8;
constexpr uint16_t DD_VERT_EDGE = 16;
constexpr uint16_t DD_VERT_COORDINATES = 7;
constexpr int DD_VERT_COLOUR_SHIFT = 5;
constexpr uint16_t DD_NORM_POINT = 12;
constexpr uint16_t DD_EDGE_POINT = 20;
constexpr uint16_t DD_NORM_EDGE_POINT = 28;
constexpr uint16_t DD_INDEX_POINT = 36;
constexpr uint16_t DD_RGB8_POINT = 68;
constexpr uint16_t DD_RGB16_POINT = 100;
constexpr uint16_t DD_RGBFLOAT_POINT = 132;
constexpr uint16_t DD_HSV_POINT = 164;
constexpr uint16_t DD_HLS_POINT = 196;
constexpr uint16_t DD_CIE_POINT = 228;

// Facet types: the colour code (0-7) plus 8 for a normal.
enum miFacetType : uint32_t {
  DD_FACET_NONE = 0,
  DD_FACET_INDEX = 1,
  DD_FACET_RGB8 = 2,
  DD_FACET_RGB16 = 3,
  DD_FACET_RGBFLOAT = 4,
  DD_FACET_HSV = 5,
  DD_FACET_HLS = 6,
  DD_FACET_CIE = 7,
  DD_FACET_NORM = 8,
};

// Attribute masks of the primitives' vertices and facets.
constexpr uint16_t miAttrColour = 1, miAttrNormal = 2, miAttrEdge = 4;

struct miFacetList {
  uint32_t facetType;
  uint32_t numFacets;
  uint32_t bytesAllocated;
  uint8_t *facets;
};

// Colour and colour-index attributes: the value in its protocol bytes.
struct miColourForm {
  int16_t colourType;
  uint8_t *value;
};

struct miModelClipVolumeForm {
  int16_t clipOperator;      // 1 replace, 2 intersect
  PEXTypedList *halfSpaces;  // ddHalfSpace records, in place
};

struct miLightStateForm {
  PEXTypedList *enable;  // 16-bit light indices, in place
  PEXTypedList *disable;
};

// Parametric surface characteristics: type 3 keeps miPSCIsoCurves, types
// 4 and 5 miPSCLevelCurves, types 1 and 2 nothing.
struct miPSCIsoCurves {
  uint16_t placement;
  uint16_t uCount;
  uint16_t vCount;
};
struct miPSCLevelCurves {
  float origin[3];
  float direction[3];
  uint16_t numLevels;
  float *levels;
};
struct miPSCForm {
  int16_t pscType;
  void *data;
};

// The text forms: the encodings are every byte of the command behind its
// fixed part, checked at parse to hold numEncodings mono encodings.
struct miTextForm {
  float *origin;
  float *vectors;
  uint16_t numEncodings;
  uint8_t *encodings;
};
struct miText2DForm {
  float *origin;
  uint16_t numEncodings;
  uint8_t *encodings;
};
struct miAnnotationTextForm {
  float *origin;
  float *offset;
  uint16_t numEncodings;
  uint8_t *encodings;
};
using miAnnotationText2DForm = miAnnotationTextForm;

// Markers and polylines keep a bare miVertexListSet; a polyline set also
// keeps the colour type it came with, so that it goes back as it came.
struct miPolylineSetForm {
  miVertexListSet points;
  int16_t colourType;
};

struct miNurbCurveForm {
  uint16_t order;
  float tMin, tMax;
  uint16_t numKnots;
  float *knots;
  miVertexListSet points;
};

// FillArea (and 2D, Ext), FillAreaSet (and 2D, Ext).  The colour type is
// the command's (0 for the plain forms).
struct miFillAreaForm {
  uint16_t shape;
  uint8_t ignoreEdges;
  uint8_t contourHint;
  miFacetList *facets;
  miVertexListSet points;
  int16_t colourType;
};
using miFillAreaSetForm = miFillAreaForm;

struct miTriangleStripForm {
  miFacetList *facets;
  miVertexListSet points;
  int16_t colourType;
};

struct miQuadMeshForm {
  uint16_t mPts, nPts, shape;
  miFacetList *facets;
  miVertexListSet points;
  int16_t colourType;
};

// Sets of fill-area sets keep their connectivity in blocks of their own.
struct miSOFASContour {
  uint16_t numIndices;
  size_t indexBytes;
  uint16_t *indices;  // null when there are none
};
struct miSOFASSet {
  uint16_t numContours;
  size_t contourBytes;
  miSOFASContour *contours;  // null when there are none
};
struct miSOFASForm {
  uint16_t shape;
  uint16_t edgeAttributes;  // nonzero: edge flags present
  uint8_t contourHint;
  uint8_t contoursAllOne;
  uint16_t numSets;
  uint16_t numEdges;
  uint8_t *edges;  // numEdges edge-flag bytes, or null
  miFacetList facets;
  miVertexListSet points;
  uint16_t setCount;
  size_t setBytes;
  miSOFASSet *sets;
  int16_t colourType;
};

// NURBS surfaces keep their trim curves in blocks of their own.
struct miTrimCurve {
  uint8_t visibility;
  uint16_t order;
  uint16_t approxMethod;
  float tolerance, tMin, tMax;
  uint32_t numKnots;
  float *knots;        // null when there are none
  uint16_t pointType;  // DD_3D_POINT (u, v, w) for a rational curve, else DD_2D_POINT
  uint32_t numPoints;
  float *points;  // null when there are none
};
struct miTrimLoop {
  uint32_t numCurves;
  miTrimCurve *curves;  // null when there are none
};
struct miNurbSurfaceForm {
  uint16_t uOrder, vOrder, mPts, nPts;
  uint32_t numUKnots;
  float *uKnots;
  uint32_t numVKnots;
  float *vKnots;
  miVertexListSet points;
  uint32_t numTrimLoops;
  miTrimLoop *trimLoops;
};

struct miCellArrayForm {
  uint32_t dx, dy;
  miVertexListSet corners;
  int16_t colourType;  // ExtCellArray only
  uint8_t *colours;
};

struct miGdpForm {
  uint32_t gdpId;
  uint32_t numBytes;
  miVertexListSet points;
  uint8_t *data;
};

// ExecuteStructure: the structure executed, by its handle (the command's
// 32-bit id is looked up at parse).
struct miExecuteStructureForm {
  ddStructureHandle *structure;
};

// Results of the procedures: 0, 1 for a malformed command, or BadAlloc
// (11; for replace also "not rebuilt in place").
constexpr int miMalformed = 1;

// One row per output-command type; row 0 serves the types with bit 15.
// The traversal columns (render, pick, search) hold the same procedure for
// the attribute types; the store uses the other five.
struct miOCProcs {
  // command: the 4-byte header and body, length x 4 bytes.  A null
  // *element gets a new block; otherwise the form is rebuilt inside the
  // given one, which is left as it was when the command does not fit it.
  int (*parse)(const uint8_t *command, ddElement **element);
  void (*destroy)(ddElement *element);
  int (*render)(ddRenderer *renderer, ddElement *element) = nullptr;
  int (*pick)(ddRenderer *renderer, ddElement *element) = nullptr;
  int (*search)(ddRenderer *renderer, ddElement *element) = nullptr;
  int (*copy)(const ddElement *element, ddElement **copy);
  // Writes exactly elementSize x 4 bytes at destination, zeroed beforehand.
  void (*inquire)(const ddElement *element, uint8_t *destination);
  int (*replace)(const uint8_t *command, ddElement **element);
};
extern const miOCProcs miOCProcTables[miOCTypeCount];
// The row of a type: 1..104, row 0 for bit 15, null otherwise.
const miOCProcs *miOCProcsFor(uint16_t ocType);

// The parse and destroy procedures, by form family.
int miParseOCGeneric(const uint8_t *command, ddElement **element);
int miParseOCColour(const uint8_t *command, ddElement **element);
int miParseOCColourIndex(const uint8_t *command, ddElement **element);
int miParseOCModelClipVolume(const uint8_t *command, ddElement **element);
int miParseOCModelClipVolume2D(const uint8_t *command, ddElement **element);
int miParseOCLightState(const uint8_t *command, ddElement **element);
int miParseOCParaSurfCharacteristics(const uint8_t *command, ddElement **element);
int miParseOCExecuteStructure(const uint8_t *command, ddElement **element);
int miParseOCMarker(const uint8_t *command, ddElement **element);
int miParseOCMarker2D(const uint8_t *command, ddElement **element);
int miParseOCText(const uint8_t *command, ddElement **element);
int miParseOCText2D(const uint8_t *command, ddElement **element);
int miParseOCAnnotationText(const uint8_t *command, ddElement **element);
int miParseOCAnnotationText2D(const uint8_t *command, ddElement **element);
int miParseOCPolylineSet(const uint8_t *command, ddElement **element);
int miParseOCNurbCurve(const uint8_t *command, ddElement **element);
int miParseOCFillArea(const uint8_t *command, ddElement **element);
int miParseOCFillArea2D(const uint8_t *command, ddElement **element);
int miParseOCExtFillArea(const uint8_t *command, ddElement **element);
int miParseOCFillAreaSet(const uint8_t *command, ddElement **element);
int miParseOCFillAreaSet2D(const uint8_t *command, ddElement **element);
int miParseOCExtFillAreaSet(const uint8_t *command, ddElement **element);
int miParseOCTriangleStrip(const uint8_t *command, ddElement **element);
int miParseOCQuadrilateralMesh(const uint8_t *command, ddElement **element);
int miParseOCSetOfFillAreaSets(const uint8_t *command, ddElement **element);
int miParseOCNurbSurface(const uint8_t *command, ddElement **element);
int miParseOCCellArray(const uint8_t *command, ddElement **element);
int miParseOCCellArray2D(const uint8_t *command, ddElement **element);
int miParseOCExtCellArray(const uint8_t *command, ddElement **element);
int miParseOCGdp(const uint8_t *command, ddElement **element);
int miParseOCGdp2D(const uint8_t *command, ddElement **element);
void miFreeOCGeneric(ddElement *element);
void miFreeOCSetOfFillAreaSets(ddElement *element);
void miFreeOCNurbSurface(ddElement *element);

// Copy and replace (the same procedures serve every type: a copy is the
// element's command parsed again; a rebuild in place needs the new form to
// fit the old block).
int miCopyOC(const ddElement *element, ddElement **copy);
int miReplaceOC(const uint8_t *command, ddElement **element);
// The forms with blocks of their own are never rebuilt in place.
int miReplaceOCNested(const uint8_t *command, ddElement **element);

// The inquire procedures, by form family.
void miInquireOCGeneric(const ddElement *element, uint8_t *destination);
void miInquireOCColour(const ddElement *element, uint8_t *destination);
void miInquireOCColourIndex(const ddElement *element, uint8_t *destination);
void miInquireOCModelClipVolume(const ddElement *element, uint8_t *destination);
void miInquireOCLightState(const ddElement *element, uint8_t *destination);
void miInquireOCParaSurfCharacteristics(const ddElement *element, uint8_t *destination);
void miInquireOCExecuteStructure(const ddElement *element, uint8_t *destination);
void miInquireOCPoints(const ddElement *element, uint8_t *destination);
void miInquireOCText(const ddElement *element, uint8_t *destination);
void miInquireOCPolylineSet(const ddElement *element, uint8_t *destination);
void miInquireOCNurbCurve(const ddElement *element, uint8_t *destination);
void miInquireOCFillArea(const ddElement *element, uint8_t *destination);
void miInquireOCFillAreaSet(const ddElement *element, uint8_t *destination);
void miInquireOCTriangleStrip(const ddElement *element, uint8_t *destination);
void miInquireOCQuadrilateralMesh(const ddElement *element, uint8_t *destination);
void miInquireOCSetOfFillAreaSets(const ddElement *element, uint8_t *destination);
void miInquireOCNurbSurface(const ddElement *element, uint8_t *destination);
void miInquireOCCellArray(const ddElement *element, uint8_t *destination);
void miInquireOCGdp(const ddElement *element, uint8_t *destination);

template <typename Form>
Form *miFormOf(ddElement *element) {
  return reinterpret_cast<Form *>(ddElementForm(element));
}
template <typename Form>
const Form *miFormOf(const ddElement *element) {
  return reinterpret_cast<const Form *>(ddElementForm(element));
}
