// miOCProcTables: one row per output-command type, in type order, naming
// the procedures that parse, free, copy, inquire and replace its element
// form and the procedure traversal runs for it.  Row 0 serves the
// implementation-specific types (bit 15), which are kept as they came.
#include "ext/pex/mi/attribute_ocs.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/mi/pick_primitives.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/search_primitives.h"
#include "ext/pex/mi/surface_stages.h"

namespace {

// The five storage procedures for an element that needs no form of its own. The render, pick and
// search columns are not named here; Traversed fills them in, so every table row built on this one
// goes through Set first.
constexpr miOCProcs Generic = {.parse = miParseOCGeneric,
                               .destroy = miFreeOCGeneric,
                               .copy = miCopyOC,
                               .inquire = miInquireOCGeneric,
                               .replace = miReplaceOC};

// A row whose element has its own parse and inquire procedures but is freed, copied and replaced
// exactly as in Generic. It suits a form that miFreeOCGeneric can release whole; a form that needs
// its own free procedure takes Nested.
constexpr miOCProcs Own(int (*parse)(const uint8_t *, ddElement **), void (*inquire)(const ddElement *, uint8_t *)) {
  return {.parse = parse, .destroy = miFreeOCGeneric, .copy = miCopyOC, .inquire = inquire, .replace = miReplaceOC};
}

// Destroy and replace change together here: a row with its own free procedure gets
// miReplaceOCNested and is never paired with miReplaceOC. Copy stays miCopyOC, as in the other
// rows. Rows 97 and 98 are built this way.
constexpr miOCProcs Nested(int (*parse)(const uint8_t *, ddElement **), void (*destroy)(ddElement *),
                           void (*inquire)(const ddElement *, uint8_t *)) {
  return {.parse = parse, .destroy = destroy, .copy = miCopyOC, .inquire = inquire, .replace = miReplaceOCNested};
}

// Storage half of the direct-colour rows 4, 11, 25, 32, 39 and 54. It has no traversal procedures
// until ColourOf or Traversed adds them.
constexpr miOCProcs Colour = Own(miParseOCColour, miInquireOCColour);
// The same for the rows that name a colour by index: 3, 10, 24, 31, 38 and 53.
constexpr miOCProcs ColourIndex = Own(miParseOCColourIndex, miInquireOCColourIndex);

// An attribute acts alike whether a structure is drawn, picked or searched.
constexpr miOCProcs Traversed(miOCProcs row, int (*procedure)(ddRenderer *, ddElement *)) {
  // The row arrives by value, so filling its three columns leaves Generic, Colour and ColourIndex
  // unchanged and each can be the start of many rows.
  row.render = row.pick = row.search = procedure;
  return row;
}
// Suits an attribute whose element is stored generically. One with its own parse and inquire is
// written as Traversed(Own(...), procedure) instead, as in row 62.
constexpr miOCProcs Set(int (*procedure)(ddRenderer *, ddElement *)) { return Traversed(Generic, procedure); }
// Plain, Index, Tested and Ignored are finished rows that can be used in the table as they stand.
// They share their storage procedures and differ only in what traversal runs.
constexpr miOCProcs Plain = Set(miSetAttribute);
constexpr miOCProcs Index = Set(miSetBundleIndex);
constexpr miOCProcs Tested = Set(miTestSetAttribute);
// An element of such a row is still parsed, copied, inquired and replaced like any Generic one;
// only its traversal goes to miIgnoreOC.
constexpr miOCProcs Ignored = Set(miIgnoreOC);
// Takes either colour form, so miSetColour has to handle both a colour index and a direct colour.
// Rows 38 and 39 run miTestColourOC and therefore call Traversed directly.
constexpr miOCProcs ColourOf(miOCProcs row) { return Traversed(row, miSetColour); }

// A primitive is picked and searched by running its render procedure in the
// pick aperture or a search cube.
constexpr miOCProcs RenderedBy(miOCProcs row, int (*procedure)(ddRenderer *, ddElement *)) {
  // All three traversal columns are written here, so this call must be the innermost one. Wrapped
  // the other way round, it would overwrite what PickedBy or SearchedBy had put in and the element
  // would fall back to miPickPrimitive and miSearchPrimitive.
  row.render = procedure;
  row.pick = miPickPrimitive;
  row.search = miSearchPrimitive;
  return row;
}
// Replaces the pick column alone. In row 83, RenderedBy first sets pick to miPickPrimitive, then
// this changes it to miPickAnnotationText, while search remains miSearchPrimitive.
constexpr miOCProcs PickedBy(miOCProcs row, int (*procedure)(ddRenderer *, ddElement *)) {
  row.pick = procedure;
  return row;
}
// Replaces the search column alone. Rows 102 and 103 use it together with PickedBy, so neither of
// the procedures that RenderedBy supplies by default is left in them.
constexpr miOCProcs SearchedBy(miOCProcs row, int (*procedure)(ddRenderer *, ddElement *)) {
  row.search = procedure;
  return row;
}

}  // namespace

// The position of a row is its type number; the numbers in the comments are not checked by the
// compiler. A row inserted or dropped in the middle shifts every later type onto the wrong
// procedures, and too few rows still compile, leaving the last ones without any. Types of one
// family share a render procedure, such as miRenderFillAreas for 89 to 94, which must therefore
// accept each of their forms. miRenderCellArrays also calls the render column of the
// miOCPolylineSet row, so a change there reaches cell arrays too.
const miOCProcs miOCProcTables[miOCTypeCount] = {
    /*   0 */ Ignored,
    /*   1 MarkerType */ Plain,
    /*   2 MarkerScale */ Plain,
    /*   3 MarkerColourIndex */ ColourOf(ColourIndex),
    /*   4 MarkerColour */ ColourOf(Colour),
    /*   5 MarkerBundleIndex */ Index,
    /*   6 TextFontIndex */ Plain,
    /*   7 TextPrecision */ Plain,
    /*   8 CharExpansion */ Plain,
    /*   9 CharSpacing */ Plain,
    /*  10 TextColourIndex */ ColourOf(ColourIndex),
    /*  11 TextColour */ ColourOf(Colour),
    /*  12 CharHeight */ Plain,
    /*  13 CharUpVector */ Plain,
    /*  14 TextPath */ Plain,
    /*  15 TextAlignment */ Plain,
    /*  16 AtextHeight */ Plain,
    /*  17 AtextUpVector */ Plain,
    /*  18 AtextPath */ Plain,
    /*  19 AtextAlignment */ Plain,
    /*  20 AtextStyle */ Plain,
    /*  21 TextBundleIndex */ Index,
    /*  22 LineType */ Plain,
    /*  23 LineWidth */ Plain,
    /*  24 LineColourIndex */ ColourOf(ColourIndex),
    /*  25 LineColour */ ColourOf(Colour),
    /*  26 CurveApproximation */ Plain,
    /*  27 PolylineInterpolation */ Tested,
    /*  28 LineBundleIndex */ Index,
    /*  29 InteriorStyle */ Plain,
    /*  30 InteriorStyleIndex */ Tested,
    /*  31 SurfaceColourIndex */ ColourOf(ColourIndex),
    /*  32 SurfaceColour */ ColourOf(Colour),
    /*  33 SurfaceReflAttr */ Set(miSetSurfaceReflAttr),
    /*  34 SurfaceReflModel */ Plain,
    /*  35 SurfaceInterp */ Plain,
    /*  36 BfInteriorStyle */ Tested,
    /*  37 BfInteriorStyleIndex */ Tested,
    /*  38 BfSurfaceColourIndex */ Traversed(ColourIndex, miTestColourOC),
    /*  39 BfSurfaceColour */ Traversed(Colour, miTestColourOC),
    /*  40 BfSurfaceReflAttr */ Tested,
    /*  41 BfSurfaceReflModel */ Tested,
    /*  42 BfSurfaceInterp */ Tested,
    /*  43 SurfaceApproximation */ Plain,
    /*  44 CullingMode */ Plain,
    /*  45 DistinguishFlag */ Tested,
    /*  46 PatternSize */ Tested,
    /*  47 PatternRefPt */ Tested,
    /*  48 PatternAttributes */ Tested,
    /*  49 InteriorBundleIndex */ Index,
    /*  50 SurfaceEdgeFlag */ Plain,
    /*  51 SurfaceEdgeType */ Plain,
    /*  52 SurfaceEdgeWidth */ Plain,
    /*  53 SurfaceEdgeColourIndex */ ColourOf(ColourIndex),
    /*  54 SurfaceEdgeColour */ ColourOf(Colour),
    /*  55 EdgeBundleIndex */ Index,
    /*  56 SetAsfValues */ Set(miSetAsfValues),
    /*  57 LocalTransform */ Set(miSetLocalTransform),
    /*  58 LocalTransform2D */ Set(miSetLocalTransform),
    /*  59 GlobalTransform */ Set(miSetGlobalTransform),
    /*  60 GlobalTransform2D */ Set(miSetGlobalTransform),
    /*  61 ModelClip */ Plain,
    /*  62 ModelClipVolume */ Traversed(Own(miParseOCModelClipVolume, miInquireOCModelClipVolume), miSetModelClipVolume),
    /*  63 ModelClipVolume2D */
    Traversed(Own(miParseOCModelClipVolume2D, miInquireOCModelClipVolume), miSetModelClipVolume),
    /*  64 RestoreModelClip */ Set(miRestoreModelClip),
    /*  65 ViewIndex */ Set(miSetViewIndex),
    /*  66 LightState */ Traversed(Own(miParseOCLightState, miInquireOCLightState), miSetLightState),
    /*  67 DepthCueIndex */ Set(miSetDepthCueIndex),
    /*  68 PickId */ Plain,
    /*  69 HlhsrIdentifier */ Tested,
    /*  70 ColourApproxIndex */ Plain,
    /*  71 RenderingColourModel */ Plain,
    /*  72 ParaSurfCharacteristics */
    Traversed(Own(miParseOCParaSurfCharacteristics, miInquireOCParaSurfCharacteristics), miSetParaSurfCharacteristics),
    /*  73 AddToNameSet */ Set(miUpdateNameSet),
    /*  74 RemoveFromNameSet */ Set(miUpdateNameSet),
    /*  75 ExecuteStructure */ Traversed(Own(miParseOCExecuteStructure, miInquireOCExecuteStructure), miExecuteStructure),
    /*  76 Label */ Ignored,
    /*  77 ApplicationData */ Ignored,
    /*  78 Gse */ Ignored,
    /*  79 */ RenderedBy(Own(miParseOCMarker, miInquireOCPoints), miRenderMarkers),
    /*  80 */ RenderedBy(Own(miParseOCMarker2D, miInquireOCPoints), miRenderMarkers),
    /*  81 */ RenderedBy(Own(miParseOCText, miInquireOCText), miRenderText),
    /*  82 */ RenderedBy(Own(miParseOCText2D, miInquireOCText), miRenderText2D),
    /*  83 */ PickedBy(RenderedBy(Own(miParseOCAnnotationText, miInquireOCText), miRenderAnnotationText),
                        miPickAnnotationText),
    /*  84 */ PickedBy(RenderedBy(Own(miParseOCAnnotationText2D, miInquireOCText), miRenderAnnotationText2D),
                        miPickAnnotationText2D),
    /*  85 */ RenderedBy(Own(miParseOCMarker, miInquireOCPoints), miRenderPolylines),
    /*  86 */ RenderedBy(Own(miParseOCMarker2D, miInquireOCPoints), miRenderPolylines),
    /*  87 */ RenderedBy(Own(miParseOCPolylineSet, miInquireOCPolylineSet), miRenderPolylines),
    /*  88 */ RenderedBy(Own(miParseOCNurbCurve, miInquireOCNurbCurve), miRenderNurbCurve),
    /*  89 */ RenderedBy(Own(miParseOCFillArea, miInquireOCFillArea), miRenderFillAreas),
    /*  90 */ RenderedBy(Own(miParseOCFillArea2D, miInquireOCFillArea), miRenderFillAreas),
    /*  91 */ RenderedBy(Own(miParseOCExtFillArea, miInquireOCFillArea), miRenderFillAreas),
    /*  92 */ RenderedBy(Own(miParseOCFillAreaSet, miInquireOCFillAreaSet), miRenderFillAreas),
    /*  93 */ RenderedBy(Own(miParseOCFillAreaSet2D, miInquireOCFillAreaSet), miRenderFillAreas),
    /*  94 */ RenderedBy(Own(miParseOCExtFillAreaSet, miInquireOCFillAreaSet), miRenderFillAreas),
    /*  95 */ RenderedBy(Own(miParseOCTriangleStrip, miInquireOCTriangleStrip), miRenderTriangleStrip),
    /*  96 */ RenderedBy(Own(miParseOCQuadrilateralMesh, miInquireOCQuadrilateralMesh), miRenderQuadMesh),
    /*  97 */ RenderedBy(Nested(miParseOCSetOfFillAreaSets, miFreeOCSetOfFillAreaSets, miInquireOCSetOfFillAreaSets),
                          miRenderSetOfFillAreaSets),
    /*  98 */ RenderedBy(Nested(miParseOCNurbSurface, miFreeOCNurbSurface, miInquireOCNurbSurface), miRenderNurbSurface),
    /*  99 */ RenderedBy(Own(miParseOCCellArray, miInquireOCCellArray), miRenderCellArrays),
    /* 100 */ RenderedBy(Own(miParseOCCellArray2D, miInquireOCCellArray), miRenderCellArrays),
    /* 101 */ RenderedBy(Own(miParseOCExtCellArray, miInquireOCCellArray), miRenderCellArrays),
    /* 102 */ PickedBy(SearchedBy(RenderedBy(Own(miParseOCGdp, miInquireOCGdp), miTestGDP), miTestSearchGdp3d),
                        miTestPickGdp3d),
    /* 103 */ PickedBy(SearchedBy(RenderedBy(Own(miParseOCGdp2D, miInquireOCGdp), miTestGDP), miSearchPickGdp2d),
                        miTestPickGdp2d),
    /* 104 Noop */ Ignored,
};

// Finds the row for a type as it stands in a command. The result points into the constant table,
// so it stays valid and is not freed, and the caller must be ready for null.
const miOCProcs *miOCProcsFor(uint16_t ocType) {
  // This test comes before the range check, which would turn such types away because bit 15 makes
  // them larger than any row number. For example, 0x8005 gets row 0, whatever its low bits are.
  if (ocType & miOCProprietaryBit) return &miOCProcTables[0];
  // Row 0 is reached only through the proprietary bit: a plain type 0 gives null, as does any type
  // past the table's end.
  if (ocType == 0 || ocType >= miOCTypeCount) return nullptr;
  return &miOCProcTables[ocType];
}
