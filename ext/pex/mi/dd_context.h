// The rendering context every renderer owns: the stack of attribute
// states (one level per open structure) with their transforms, the
// effective attributes the primitives read (bundles resolved, colours in
// the rendering colour model), the five scratch GCs the level-1
// procedures draw through, scratch vertex and facet lists, and the pick
// and search parameters.  Creation, destruction, push, pop and
// revalidation of the effective attributes.
#pragma once
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pick_state.h"
#include "ext/pex/dd/pipeline_attributes.h"
#include "ext/pex/mi/oc_forms.h"

struct GCRecord;
struct PEXTypedList;
struct ddRenderer;
struct miDDContext;

// Stale bits of the context's flags: what must be recomputed before use.
enum miContextFlag : uint32_t {
  miLineGCStale = 0x1,
  miFillGCStale = 0x2,
  miEdgeGCStale = 0x4,
  miMarkerGCStale = 0x8,
  miTextGCStale = 0x10,
  miNoDashStorage = 0x20,
  miDepthCueStale = 0x40,
  miModelClipStale = 0x80,
  miInvMcToWcStale = 0x100,
  miInvWcToCcStale = 0x200,
  miInvMcToCcStale = 0x400,
  miInvCcToDcStale = 0x800,
  miLightingStale = 0x1000,
};
constexpr uint32_t miAllGCsStale = 0x1f;
constexpr uint32_t miDerivedStale = 0x1fc0;  // depth cue to lighting

// The five scratch GCs, by use.
enum miGCSlot : int { miLineGC = 0, miFillGC = 1, miEdgeGC = 2, miMarkerGC = 3, miTextGC = 4 };
constexpr int miGCCount = 5;

// The effective attributes: what the aspect source flags chose between
// the individual values and the bundles, colours converted to the
// rendering colour model.
struct miRenderAttrs {
  int16_t markerType;
  float markerScale;
  ddColourSpecifier markerColour;
  uint16_t textFont;
  uint16_t textPrecision;
  float charExpansion;
  float charSpacing;
  ddColourSpecifier textColour;
  float charHeight;
  float charUpVector[2];
  uint16_t textPath;
  ddTextAlignment textAlignment;
  float atextHeight;
  float atextUpVector[2];
  uint16_t atextPath;
  ddTextAlignment atextAlignment;
  int16_t atextStyle;
  int16_t lineType;
  float lineWidth;
  ddColourSpecifier lineColour;
  ddCurveApprox curveApprox;
  int16_t lineInterp;
  int16_t intStyle;
  ddColourSpecifier surfaceColour;
  ddReflectionAttr reflAttr;
  int16_t reflModel;
  int16_t surfInterp;
  int16_t bfIntStyle;
  ddColourSpecifier bfSurfColour;
  ddReflectionAttr bfReflAttr;
  int16_t bfReflModel;
  int16_t bfSurfInterp;
  ddSurfaceApprox surfApprox;
  uint16_t edgeFlag;
  int16_t edgeType;
  float edgeWidth;
  ddColourSpecifier edgeColour;
  uint16_t echoMode;
  ddColourSpecifier echoColour;
};

// One level of the state stack.
struct miDDStateNode {
  ddPipelineAttributes *attrs;  // the level's own block, lists and levels
  ddNameBits currentNameSet;
  miDDStateNode *next;  // the enclosing level; null for the base
  ddMatrix mcToWc, wcToNpc, mcToNpc, wcToCc, ccToDc, mcToCc, mcToDc, npcToCc;
  uint16_t viewClipFlags;  // miViewClip bits of the view entry
  uint16_t filterFlags;    // ddFilterFlag bits
  uint16_t visible;        // primitives run only while 1
};

// The level-1 drawing slots: every primitive ends in one of them with its
// device-coordinate vertex lists.
struct miLevel1Procs {
  int (*polylines)(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
  int (*fillAreas)(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets,
                   uint16_t shape, uint8_t noEdges);
  int (*textStrokes)(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
  int (*markers)(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
  int (*triangles)(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets);
};

constexpr int miScratchRing = 4;

struct miDDContext {
  miRenderAttrs *renderAttrs;
  uint32_t listRing;
  miVertexListSet scratchLists[miScratchRing];
  miVertexListSet deviceList;
  uint32_t facetRing;
  miFacetList scratchFacets[miScratchRing];
  ddMatrix npcToDc;
  uint32_t flags;  // miContextFlag bits
  GCRecord *gc[miGCCount];  // all null when the renderer had no drawable
  ddMatrix invMcToWc, invWcToCc, invMcToCc, invCcToDc;
  ddMatrix lightMatrix1, lightMatrix2;
  PEXTypedList *mcClipPlanes;  // ddHalfSpace, for the current modelling transform
  float eyePoint[4];
  ddColourSpecifier highlightColour;
  uint8_t depthCueMode;
  float depthCueFrontPlane, depthCueBackPlane, depthCueFrontScaling, depthCueBackScaling;
  ddColourSpecifier depthCueColour;
  miLevel1Procs level1;
  uint16_t pickApertureType;
  uint16_t pickHit;
  ddNameBits pickIncl, pickExcl;
  uint8_t pickApertureFlag;
  ddPickAperture pickAperture;
  ddMatrix dcToNpc;  // while picking: device coordinates of a DC hit box to NPC
  uint16_t searchStatus;
  float searchPosition[3];
  float searchDistance;
  uint8_t searchModelClip;
  ddNameBits searchNormalIncl, searchNormalExcl, searchInvertedIncl, searchInvertedExcl;
  miDDStateNode *stateTop;
};

// 0 or BadAlloc (nothing left, the renderer's ddContext null).
int miCreateDDContext(ddRenderer *renderer);
void miDestroyDDContext(miDDContext *context);
void miFreeDDStateNode(miDDStateNode *node);
// A new level above the top, a deep copy of it (lists, levels and a name
// set reference of its own); 0 or BadAlloc (the stack unchanged).
int miPushDDState(ddRenderer *renderer);
// Drops the top level; the base level is never popped.
int miPopDDState(ddRenderer *renderer);
// A level's attributes become a copy of the block (its lists, levels and
// name set reference copied), or the defaults for none; 0, or BadAlloc
// with the old attributes kept.
int miCopyIntoState(miDDStateNode *node, const ddPipelineAttributes *source);
// Brings the effective attributes up to date after the changes of the
// masks (the renderer's tablesChanges, namesetsChanges, attrsChanges
// without the dynamics); 0 or BadAlloc.
int miRevalidateAttributes(ddRenderer *renderer, miDDContext *context, uint32_t tables, uint32_t namesets,
                           uint32_t attributes);
// The next header of the scratch rings.
miVertexListSet *miNextScratchList(miDDContext *context);
miFacetList *miNextScratchFacets(miDDContext *context);
