// The block of every PEX pipeline attribute (kept by pipeline contexts,
// by the renderers' rendering state and as the defaults), the item of the
// pipeline-context item mask that selects each field and the form the
// item takes in value lists, and the operations on blocks: defaults,
// applying a value list, copying items, writing items into a reply and
// freeing what a block owns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/pex_font.h"

struct PEXTypedList;
struct PEXReplyBuffer;
struct ddNameSetHandle;

struct ddCurveApprox {
  int16_t method;
  uint16_t unused;
  float tolerance;
};

struct ddSurfaceApprox {
  int16_t method;
  uint16_t unused;
  float uTolerance, vTolerance;
};

enum ddPSCType : int16_t {
  PEXPSCNone = 1,
  PEXPSCImpDep = 2,
  PEXPSCIsoCurves = 3,
  PEXPSCMcLevelCurves = 4,
  PEXPSCWcLevelCurves = 5,
};

struct ddPSCIsoCurves {
  uint16_t placement, uCount, vCount;
};

struct ddPSCLevelCurves {
  float origin[3];
  float direction[3];
  uint16_t numLevels;
  float *levels;  // numLevels floats, owned by the block's owner
};

// Parametric surface characteristics: types 3 to 5 carry data.
struct ddParaSurfCharacteristics {
  int16_t pscType;
  union {
    ddPSCIsoCurves iso;
    ddPSCLevelCurves level;
  } data;
};

// Fields in the order of the block; the comment is the item that selects
// each.
struct ddPipelineAttributes {
  int16_t markerType;              // 0
  float markerScale;               // 1
  ddColourSpecifier markerColour;  // 2
  uint16_t markerIndex;            // 3
  uint16_t textFont;               // 4
  uint16_t textPrecision;          // 5
  float charExpansion;             // 6
  float charSpacing;               // 7
  ddColourSpecifier textColour;    // 8
  float charHeight;                // 9
  float charUpVector[2];           // 10
  uint16_t textPath;               // 11
  ddTextAlignment textAlignment;   // 12
  float atextHeight;               // 13
  float atextUpVector[2];          // 14
  uint16_t atextPath;              // 15
  ddTextAlignment atextAlignment;  // 16
  int16_t atextStyle;              // 17
  uint16_t textIndex;              // 18
  int16_t lineType;                // 19
  float lineWidth;                 // 20
  ddColourSpecifier lineColour;    // 21
  ddCurveApprox curveApprox;       // 22
  int16_t lineInterp;              // 23
  uint16_t lineIndex;              // 24
  int16_t intStyle;                // 25
  int16_t intStyleIndex;           // 26
  ddColourSpecifier surfaceColour; // 27
  ddReflectionAttr reflAttr;       // 28
  int16_t reflModel;               // 29
  int16_t surfInterp;              // 30
  int16_t bfIntStyle;              // 31
  int16_t bfIntStyleIndex;         // 32
  ddColourSpecifier bfSurfColour;  // 33
  ddReflectionAttr bfReflAttr;     // 34
  int16_t bfReflModel;             // 35
  int16_t bfSurfInterp;            // 36
  ddSurfaceApprox surfApprox;      // 37
  uint16_t cullMode;               // 38
  uint8_t distFlag;                // 39
  float patternSize[2];            // 40
  float patternRefPt[3];           // 41
  float patternRefV1[3];           // 42
  float patternRefV2[3];           // 43
  uint16_t intIndex;               // 44
  uint16_t edges;                  // 45
  int16_t edgeType;                // 46
  float edgeWidth;                 // 47
  ddColourSpecifier edgeColour;    // 48
  uint16_t edgeIndex;              // 49
  ddMatrix localMat;               // 50
  ddMatrix globalMat;              // 51
  uint16_t modelClip;              // 52
  PEXTypedList *modelClipVolume;   // 53: ddHalfSpace, owned
  uint16_t viewIndex;              // 54
  PEXTypedList *lightState;        // 55: 16-bit light indices, owned
  uint16_t depthCueIndex;          // 56
  uint16_t colourApproxIndex;      // 61
  int16_t rdrColourModel;          // 62
  ddParaSurfCharacteristics psc;   // 63
  uint32_t asfs;                   // 57
  uint32_t pickId;                 // 58
  uint32_t hlhsrType;              // 59
  // 60: a counted reference (so a freed set stays valid while named), or
  // null for none.
  ddNameSetHandle *pNameSet;
};

// How an item travels in a value list (each padded to 4 bytes): 16- and
// 8-bit values as 32-bit words.
enum class ddItemForm : uint8_t {
  Card16,
  Int16,
  Card8,
  Card32,
  Float,
  Floats2,
  Floats3,
  Matrix,
  Alignment,      // two 16-bit values in one word
  Colour,         // colour specifier
  Reflection,     // five floats and a colour specifier
  CurveApprox,    // method word, tolerance
  SurfaceApprox,  // method word, two tolerances
  HalfSpaces,     // count, then six floats each
  LightIndices,   // count, then 16-bit indices padded to 4
  Asf,            // enables word, values word
  NameSet,        // name-set id
  Psc,            // 16-bit type, 16-bit length, data by type
};

constexpr int PEXPipelineItemCount = 64;
struct ddPipelineItem {
  ddItemForm form;
  uint32_t offset;  // of the field in ddPipelineAttributes
};
extern const ddPipelineItem ddPipelineItems[PEXPipelineItemCount];

// Bounds the block's lists and level curves accept (the implementation
// constants advertise 64 model-clip planes and 64 lights; a level count
// must keep GetPipelineContext's 16-bit data length).
constexpr uint32_t PEXMaxModelClipPlanes = 64;
constexpr uint32_t PEXMaxLightStateIndices = 64;
constexpr uint32_t PEXMaxPscLevels = (0xFFFF - 28) / 4;

// The field of an item in a block, as the type the item's form keeps.
template <typename T>
T &ddPipelineField(ddPipelineAttributes *block, int item) {
  return *reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(block) + ddPipelineItems[item].offset);
}
template <typename T>
const T &ddPipelineField(const ddPipelineAttributes *block, int item) {
  return *reinterpret_cast<const T *>(reinterpret_cast<const uint8_t *>(block) + ddPipelineItems[item].offset);
}

// The item mask's first two words (items 0-63; the third is ignored).
struct ddItemMask {
  uint32_t words[2];
  bool has(int item) const { return (words[item / 32] >> (item % 32)) & 1; }
};

// Every default; the two lists are made empty (left null when memory runs
// out: the caller tests both).
void ddDefaultPipelineAttributes(ddPipelineAttributes *block);
// Frees the lists and the level list and drops the name-set reference.
void ddFreePipelineAttributes(ddPipelineAttributes *block);
// The block refers to the set (or to none) with a counted reference and
// drops the one it held.
void ddSetPipelineNameSet(ddPipelineAttributes *block, ddNameSetHandle *set);
// Applies a value list of size bytes (server form) in item order: 0,
// BadLength when the list does not fit, ColorType for a colour type
// outside 0-6, BadValue for counts past the bounds, the NameSet error for
// an unknown name set, BadAlloc; the items before a failing one stay
// applied.
struct PEXClientContext;
int PEXParsePipelineContextAttributes(PEXClientContext *context, ddPipelineAttributes *block, ddItemMask mask,
                                      uint8_t *values, uint64_t size);
// Copies the selected items; 0 or BadAlloc (the item's old value kept).
int ddCopyPipelineItems(const ddPipelineAttributes *source, ddPipelineAttributes *destination, ddItemMask mask);
// Appends the selected items in protocol form; 0 or BadAlloc.
int ddWritePipelineItems(const ddPipelineAttributes *block, ddItemMask mask, PEXReplyBuffer *reply);
