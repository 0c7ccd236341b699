// The entry records of the twelve lookup-table types, as the tables keep
// them and as ddLutEntryForRender hands them to the renderer: each begins
// with its status and index, then the type's data in protocol order with
// colours as full colour specifiers, then what is kept beside it.
#pragma once
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/dd/pipeline_attributes.h"

// Bundles keep the values as set and the values realized from them.
struct miLineBundleData {
  int16_t lineType;
  int16_t polylineInterp;
  ddCurveApprox curveApprox;
  float lineWidth;
  ddColourSpecifier lineColour;
};

struct miMarkerBundleData {
  int16_t markerType;
  uint16_t unused;
  float markerScale;
  ddColourSpecifier markerColour;
};

struct miTextBundleData {
  uint16_t textFontIndex;
  uint16_t textPrecision;
  float charExpansion;
  float charSpacing;
  ddColourSpecifier textColour;
};

struct miInteriorBundleData {
  int16_t intStyle, intStyleIndex, reflModel, surfInterp;
  int16_t bfIntStyle, bfIntStyleIndex, bfReflModel, bfSurfInterp;
  ddSurfaceApprox surfApprox;
  ddColourSpecifier surfaceColour;
  ddReflectionAttr reflAttr;
  ddColourSpecifier bfSurfaceColour;
  ddReflectionAttr bfReflAttr;
};

struct miEdgeBundleData {
  uint8_t surfaceEdgeFlag;
  uint8_t unused;
  int16_t edgeType;
  float edgeWidth;
  ddColourSpecifier edgeColour;
};

template <typename Data>
struct miBundleEntry {
  ddLutEntryHead head;
  Data set;
  Data realized;
};
using miLineBundleEntry = miBundleEntry<miLineBundleData>;
using miMarkerBundleEntry = miBundleEntry<miMarkerBundleData>;
using miTextBundleEntry = miBundleEntry<miTextBundleData>;
using miInteriorBundleEntry = miBundleEntry<miInteriorBundleData>;
using miEdgeBundleEntry = miBundleEntry<miEdgeBundleData>;

// A pattern's cells: numx x numy colour values of the colour type's size,
// owned by the entry.
struct miPatternEntry {
  ddLutEntryHead head;
  int16_t colourType;
  uint16_t numx, numy;
  uint16_t unused;
  uint8_t *colours;
};

// The fonts of character sets 1 to 16 as references (null for the
// server's default font) and the ids the client named them by.
struct miTextFontEntry {
  ddLutEntryHead head;
  ddTextFontEntry fonts;
  uint32_t ids[PEXTextFontSlots];
};

struct miColourEntry {
  ddLutEntryHead head;
  ddColourSpecifier colour;
};

enum miViewClip : uint16_t { PEXClipXY = 1, PEXClipBack = 2, PEXClipFront = 4 };

// Clip limits (xmin, ymin, zmin, xmax, ymax, zmax in NPC) may have
// zmin == zmax: a stage that divides by the depth range must guard it.
struct miViewEntry {
  ddLutEntryHead head;
  uint16_t clipFlags;
  uint16_t unused;
  float clipLimits[6];
  ddMatrix orientation;
  ddMatrix mapping;
  // Kept beside: mapping x orientation, made whenever the entry is stored;
  // its inverse, made on first use by lighting (invalid after a store).
  ddMatrix viewComposite;
  ddMatrix inverseComposite;
  uint8_t inverseValid;
};

enum miLightType : int16_t { PEXLightAmbient = 1, PEXLightWcsVector = 2, PEXLightWcsPoint = 3, PEXLightWcsSpot = 4 };

// Attenuation coefficients may both be 0: lighting must guard 1 / (c1 + c2 d).
struct miLightEntry {
  ddLutEntryHead head;
  int16_t lightType;
  uint16_t unused;
  float direction[3];
  float point[3];
  float concentration;
  float spreadAngle;
  float attenuation1;
  float attenuation2;
  ddColourSpecifier lightColour;
  double cosSpreadAngle;  // kept beside: cos(spreadAngle) for a spot light, else 0
};

// The front and back planes may be equal: depth cueing must guard the
// interpolation between them.
struct miDepthCueEntry {
  ddLutEntryHead head;
  uint8_t depthCueMode;
  uint8_t unused[3];
  float frontPlane, backPlane;
  float frontScaling, backScaling;
  ddColourSpecifier depthCueColour;
};

enum miColourApproxType : int16_t { PEXColourSpace = 1, PEXColourRange = 2 };

// The weights may sum to 0: a ColorRange mapping must guard its division.
struct miColourApproxEntry {
  ddLutEntryHead head;
  int16_t approxType;
  int16_t approxModel;
  uint16_t max1, max2, max3;
  uint8_t dither;
  uint8_t unused;
  uint32_t mult1, mult2, mult3;
  float weight1, weight2, weight3;
  uint32_t basePixel;
};
