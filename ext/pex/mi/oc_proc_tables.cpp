// miOCProcTables: one row per output-command type, in type order, naming
// the procedures that parse, free, copy, inquire and replace its element
// form.  Row 0 serves the implementation-specific types (bit 15), which are
// kept as they came.
#include "ext/pex/mi/oc_forms.h"

namespace {

constexpr miOCProcs Generic = {.parse = miParseOCGeneric,
                               .destroy = miFreeOCGeneric,
                               .copy = miCopyOC,
                               .inquire = miInquireOCGeneric,
                               .replace = miReplaceOC};

constexpr miOCProcs Own(int (*parse)(const uint8_t *, ddElement **), void (*inquire)(const ddElement *, uint8_t *)) {
  return {.parse = parse, .destroy = miFreeOCGeneric, .copy = miCopyOC, .inquire = inquire, .replace = miReplaceOC};
}

constexpr miOCProcs Nested(int (*parse)(const uint8_t *, ddElement **), void (*destroy)(ddElement *),
                           void (*inquire)(const ddElement *, uint8_t *)) {
  return {.parse = parse, .destroy = destroy, .copy = miCopyOC, .inquire = inquire, .replace = miReplaceOCNested};
}

constexpr miOCProcs Colour = Own(miParseOCColour, miInquireOCColour);
constexpr miOCProcs ColourIndex = Own(miParseOCColourIndex, miInquireOCColourIndex);

}  // namespace

const miOCProcs miOCProcTables[miOCTypeCount] = {
    /*   0 */ Generic,
    Generic,
    Generic,
    ColourIndex,
    Colour,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    /*  10 */ ColourIndex,
    Colour,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    /*  20 */ Generic,
    Generic,
    Generic,
    Generic,
    ColourIndex,
    Colour,
    Generic,
    Generic,
    Generic,
    Generic,
    /*  30 */ Generic,
    ColourIndex,
    Colour,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    ColourIndex,
    Colour,
    /*  40 */ Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    /*  50 */ Generic,
    Generic,
    Generic,
    ColourIndex,
    Colour,
    Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    /*  60 */ Generic,
    Generic,
    /*  62 */ Own(miParseOCModelClipVolume, miInquireOCModelClipVolume),
    /*  63 */ Own(miParseOCModelClipVolume2D, miInquireOCModelClipVolume),
    /*  64 */ Generic,
    Generic,
    /*  66 */ Own(miParseOCLightState, miInquireOCLightState),
    /*  67 */ Generic,
    Generic,
    Generic,
    Generic,
    Generic,
    /*  72 */ Own(miParseOCParaSurfCharacteristics, miInquireOCParaSurfCharacteristics),
    /*  73 */ Generic,
    Generic,
    /*  75 */ Own(miParseOCExecuteStructure, miInquireOCExecuteStructure),
    /*  76 */ Generic,
    Generic,
    Generic,
    /*  79 */ Own(miParseOCMarker, miInquireOCPoints),
    /*  80 */ Own(miParseOCMarker2D, miInquireOCPoints),
    /*  81 */ Own(miParseOCText, miInquireOCText),
    /*  82 */ Own(miParseOCText2D, miInquireOCText),
    /*  83 */ Own(miParseOCAnnotationText, miInquireOCText),
    /*  84 */ Own(miParseOCAnnotationText2D, miInquireOCText),
    /*  85 */ Own(miParseOCMarker, miInquireOCPoints),
    /*  86 */ Own(miParseOCMarker2D, miInquireOCPoints),
    /*  87 */ Own(miParseOCPolylineSet, miInquireOCPolylineSet),
    /*  88 */ Own(miParseOCNurbCurve, miInquireOCNurbCurve),
    /*  89 */ Own(miParseOCFillArea, miInquireOCFillArea),
    /*  90 */ Own(miParseOCFillArea2D, miInquireOCFillArea),
    /*  91 */ Own(miParseOCExtFillArea, miInquireOCFillArea),
    /*  92 */ Own(miParseOCFillAreaSet, miInquireOCFillAreaSet),
    /*  93 */ Own(miParseOCFillAreaSet2D, miInquireOCFillAreaSet),
    /*  94 */ Own(miParseOCExtFillAreaSet, miInquireOCFillAreaSet),
    /*  95 */ Own(miParseOCTriangleStrip, miInquireOCTriangleStrip),
    /*  96 */ Own(miParseOCQuadrilateralMesh, miInquireOCQuadrilateralMesh),
    /*  97 */ Nested(miParseOCSetOfFillAreaSets, miFreeOCSetOfFillAreaSets, miInquireOCSetOfFillAreaSets),
    /*  98 */ Nested(miParseOCNurbSurface, miFreeOCNurbSurface, miInquireOCNurbSurface),
    /*  99 */ Own(miParseOCCellArray, miInquireOCCellArray),
    /* 100 */ Own(miParseOCCellArray2D, miInquireOCCellArray),
    /* 101 */ Own(miParseOCExtCellArray, miInquireOCCellArray),
    /* 102 */ Own(miParseOCGdp, miInquireOCGdp),
    /* 103 */ Own(miParseOCGdp2D, miInquireOCGdp),
    /* 104 */ Generic,
};

const miOCProcs *miOCProcsFor(uint16_t ocType) {
  if (ocType & miOCProprietaryBit) return &miOCProcTables[0];
  if (ocType == 0 || ocType >= miOCTypeCount) return nullptr;
  return &miOCProcTables[ocType];
}
