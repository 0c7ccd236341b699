// The renderer: the resource that turns output commands into drawing on an
// X drawable.  Its record holds the renderer attributes, the references to
// the tables, name sets and pipeline context rendering uses, the changes
// not yet applied to its rendering context, the execute table of the
// traversal and the pick fields; and the device layer's operations of
// rendering control that the renderer requests (and the workstations) run.
#pragma once
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/pick_state.h"
#include "ext/pex/mi/oc_forms.h"
#include "resource.h"

struct ClientRecord;
struct DrawableHeader;
struct PEXTypedList;
struct ScreenRecord;
struct ddNameSetHandle;
struct ddPipelineContext;
struct ddStructureHandle;
struct miDDContext;

// What the drawable named at creation fixes: the scratch GCs of the
// rendering context are made for its screen and depth, so every drawable
// the renderer draws into must have both.
struct ddDrawExample {
  uint8_t drawType, drawClass, drawDepth, rootDepth;
  uint32_t rootVisual;
  ScreenRecord *screen;
};

enum class ddRendererState : uint16_t { Idle = 0, Rendering = 1, Picking = 2 };

// Device x and y count from the bottom left of the drawable.
struct ddRendererViewport {
  int16_t minX, minY;
  float minZ;
  int16_t maxX, maxY;
  float maxZ;
  uint8_t useDrawable;
};

struct ddNpcSubvolume {
  float min[3], max[3];
};

// The renderer's name sets, by slot.
enum ddRendererNameSet : int {
  PEXHighlightIncl = 0,
  PEXHighlightExcl = 1,
  PEXInvisibilityIncl = 2,
  PEXInvisibilityExcl = 3,
  PEXPickIncl = 4,
  PEXPickExcl = 5,
};
constexpr int PEXRendererNameSetCount = 6;

// Change-mask bits.  tablesChanges: a table reference changed (the bit of
// its type below), or its contents (the same bit << 16).
enum ddTableChange : uint32_t {
  PEXMarkerBundleChange = 0x1,
  PEXTextBundleChange = 0x2,
  PEXLineBundleChange = 0x4,
  PEXInteriorBundleChange = 0x8,
  PEXEdgeBundleChange = 0x10,
  PEXViewChange = 0x20,
  PEXColourChange = 0x40,
  PEXDepthCueChange = 0x80,
  PEXLightChange = 0x100,
  PEXColourApproxChange = 0x200,
  PEXPatternChange = 0x400,
  PEXTextFontChange = 0x800,
};
constexpr uint32_t PEXContentsChange(uint32_t referenceBit) { return referenceBit << 16; }
enum ddNameSetChange : uint32_t {
  PEXHighlightFilterChange = 0x1,
  PEXInvisibilityFilterChange = 0x2,
  PEXPickFilterChange = 0x4,
  PEXHighlightContentsChange = 0x10000,
  PEXInvisibilityContentsChange = 0x20000,
};
enum ddAttributeChange : uint32_t {
  PEXHlhsrModeChange = 0x1,
  PEXNpcSubvolumeChange = 0x2,
  PEXViewportChange = 0x4,
  PEXClipListChange = 0x8,
  PEXEchoModeChange = 0x10,
};
constexpr uint32_t PEXAllChanges = 0xFFFFFFFF;

// The tablesChanges bit of a table type's reference (index: the type).
extern const uint32_t ddTableChangeBits[PEXLutTypeCount + 1];

using ddExecuteProc = int (*)(ddRenderer *renderer, ddElement *element);

// The current path of immediate rendering: one level per open structure,
// by the id BeginStructure gave (never looked up), and the number of
// elements met at that level so far.
struct ddPathLevel {
  uint32_t structureId;
  uint32_t offset;
};
struct ddCurrentPath {
  uint32_t count, capacity;
  ddPathLevel *levels;
};

enum class ddPickType : uint16_t { None = 0, One = 1, All = 2 };

struct ddRenderer {
  uint32_t rendId;
  ddPipelineContext *pipelineContext;  // none: the default attributes
  ddDrawExample drawExample;
  // The drawable drawn into.  Requests look drawableId up afresh before the
  // renderer draws or validates a GC; null while it names nothing.
  DrawableHeader *drawable;
  uint32_t drawableId;
  ddCurrentPath curPath;
  ddRendererState state;
  ddLutHandle *lut[PEXLutTypeCount + 1];  // by table type; slot 0 unused
  ddNameSetHandle *ns[PEXRendererNameSetCount];
  uint16_t hlhsrMode;
  ddNpcSubvolume npcSubvolume;
  ddRendererViewport viewport;
  PEXTypedList *clipList;       // ddDeviceRect
  PEXTypedList *pickStartPath;  // ddPickPathEntry, each counting a reference to its structure
  ddColourSpecifier backgroundColour;
  uint8_t clearI, clearZ;
  uint16_t echoMode;
  ddColourSpecifier echoColour;
  uint32_t tablesDynamics, namesetsDynamics, attrsDynamics;
  uint32_t tablesChanges, namesetsChanges, attrsChanges;
  ddExecuteProc executeTable[miOCTypeCount];
  uint8_t immediateMode;  // 1 for CreateRenderer's renderers
  uint16_t traversalPurpose;
  miDDContext *ddContext;
  // Picking.
  ddPickType pickType;
  uint16_t pickMode;
  uint16_t pickMethod;
  uint8_t pickSendEvent;
  uint32_t pickMaxHits;
  uint32_t pickMorePicks;
  ClientRecord *client;
  ddStructureHandle *pickStructure;
  ddPickHandle pickHandle;
  PEXTypedList *pickHits;       // PEXTypedList pointers, one path each, counting its structures
  PEXTypedList *pickPath;       // ddPickPathEntry; entry 0: the scratch structure
  PEXTypedList *pickStructIds;  // ddPickPathEntry {scratch structure, 0, structure id}
  ddStructureHandle *scratchStructure;  // id ddScratchStructureId, no resource
};

// The id of the structures immediate picking records paths in.
constexpr uint32_t ddScratchStructureId = uint32_t(-666);

// A new renderer record for the client with every default and the
// drawable's example; its lists, pick state and scratch structure made.
// Null when memory runs out (nothing left behind).
ddRenderer *ddAllocRenderer(uint32_t id, DrawableHeader *drawable, ClientRecord *client);
// Everything the record owns and refers to goes, then the record.
void ddFreeRenderer(ddRenderer *renderer);
int PEXDeleteRendererResource(void *renderer, ResourceId id);

// The current path: a level opened, counted as an element of the level
// that holds it (0 or BadAlloc, nothing changed), the last one closed, an
// element counted at the innermost level (none while the path is empty),
// the path emptied.
int ddOpenPathLevel(ddRenderer *renderer, uint32_t structureId);
void ddClosePathLevel(ddRenderer *renderer);
void ddCountPathElement(ddRenderer *renderer);
void ddEmptyPath(ddRenderer *renderer);

// What the lookup tables and name sets tell a renderer that uses them.
void ddMarkRendererTables(ddRenderer *renderer, uint32_t bits);
void ddMarkRendererNameSet(ddRenderer *renderer, const ddNameSetHandle *set);

// The references the renderer holds: each replaces the old one (taking
// the new reference first, so a failure keeps the old); 0 or BadAlloc.
int ddSetRendererTable(ddRenderer *renderer, uint16_t type, ddLutHandle *table);
int ddSetRendererNameSet(ddRenderer *renderer, int slot, ddNameSetHandle *set);
int ddSetRendererPipelineContext(ddRenderer *renderer, ddPipelineContext *pc);
// The pick start path becomes the list (the renderer's from then on),
// which takes a counted reference on each structure it names.
void ddSetPickStartPath(ddRenderer *renderer, PEXTypedList *path);
// The hit paths of a pick-all go, with their references.
void ddEmptyPickHits(PEXTypedList *hits);

// Whether a drawable can take the renderer's drawing: of the example's
// screen and depth and not InputOnly.  0 or BadMatch.
int ddCheckRendererDrawable(const ddRenderer *renderer, const DrawableHeader *drawable);
// Looks drawableId up again; 0 with `drawable` refreshed, BadDrawable (the
// drawable is gone; `drawable` becomes null, the id is kept) or BadMatch.
int ddRefreshRendererDrawable(ddRenderer *renderer);

// Rendering control.  Each returns 0 or an X or PEX error code.
int ddInitRenderer(ddRenderer *renderer);
int ddApplyRendererChanges(ddRenderer *renderer);
void ddEvaluateNameSetFilters(ddRenderer *renderer, miDDContext *context, uint32_t changes);
void ddHighlightOn(ddRenderer *renderer, miDDContext *context);
void ddHighlightOff(ddRenderer *renderer, miDDContext *context);
int ddInitRenderingState(ddRenderer *renderer);
int ddBeginRendering(ddRenderer *renderer, DrawableHeader *drawable);
int ddEndRendering(ddRenderer *renderer);
int ddBeginStructure(ddRenderer *renderer, uint32_t structureId);
int ddEndStructure(ddRenderer *renderer);
// Commands already checked to lie in the request and to name existing
// structures.  commandType/done tell which command stopped the run and how
// many ran before it.
struct ddRenderFailure {
  int error;
  uint16_t commandType;
  uint32_t done;
};
ddRenderFailure ddRenderOutputCommands(ddRenderer *renderer, const uint8_t *commands, uint32_t count);
ddRenderFailure ddRenderElements(ddRenderer *renderer, ddStructureHandle *structure, uint32_t from, uint32_t to);
// path: ddElementRef entries, already validated.
int ddAccumulateState(ddRenderer *renderer, const PEXTypedList *path);
void ddGetRendererDynamics(const ddRenderer *renderer, uint32_t *tables, uint32_t *namesets, uint32_t *attributes);
// The pipeline context goes: the renderer uses the default attributes from
// its next rendering on.
void ddDropPipelineContext(ddRenderer *renderer, uint32_t pipelineContextId);

// A path of structures (ddElementRef or ddPickPathEntry entries): each
// entry's structure is the one the element at the previous entry's offset
// executes, and no offset passes its structure's end.  0 or the Path error.
int ddValidateStructurePath(const PEXTypedList *path);

// Runs a structure's elements between a BeginStructure and EndStructure
// of the renderer (the render procedure of ExecuteStructure).
int ddExecuteStructureRender(ddRenderer *renderer, ddStructureHandle *structure);
