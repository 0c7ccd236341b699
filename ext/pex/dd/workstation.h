// PHIGS workstations: the retained-mode end of the 3-D extension.  A
// workstation binds a drawable, a renderer of its own, two view tables, a
// workstation window and viewport and the structures posted to it, and
// redraws them as its display update mode says, double-buffered through
// Multi-Buffering on windows.  The wks-drawable list ties workstations to
// their drawable's lifetime.
#pragma once
#include <cstdint>

#include "ext/pex/dd/renderer.h"
#include "resource.h"

struct PEXReplyBuffer;
struct ddPhigsWks;

// The value registered under the workstation type.
struct ddPhigsWksHandle {
  uint32_t wksId;  // PEXAlreadyFreed once the resource was freed
  ddPhigsWks *wks;  // none once deleted
  uint32_t drawableId;
};

// The view priority order: nodes of defined single indices and undefined
// ranges, highest priority first, between two sentinels.
struct ddViewNode {
  uint16_t defined;
  uint16_t first, last;
  ddViewNode *prev, *next;
};
constexpr int ddViewNodeCount = 14;
struct ddDefinedViews {
  uint32_t count;
  ddViewNode *head, *tail, *freeNodes;
  ddViewNode nodes[ddViewNodeCount];
};

struct ddPosting {
  ddStructureHandle *structure;
  float priority;
  ddPosting *next;
};

enum ddDisplayUpdate : uint16_t {
  PEXVisualizeEach = 1,
  PEXVisualizeEasy = 2,
  PEXVisualizeNone = 3,
  PEXSimulateSome = 4,
  PEXVisualizeWhenever = 5,
};
// The kinds of change, by their place in the GetDynamics reply.
enum ddWksChange : int {
  PEXWksViewRep = 0,
  PEXWksColourTable = 6,
  PEXWksTransform = 8,
  PEXWksHighlightFilter = 9,
  PEXWksInvisibilityFilter = 10,
  PEXWksHlhsrMode = 11,
  PEXWksStructureContent = 12,
  PEXWksPost = 13,
  PEXWksUnpost = 14,
  PEXWksDeleteStructure = 15,
  PEXWksReferenceChange = 16,
  PEXWksBufferMode = 17,
};
constexpr int PEXWksDynamicsCount = 21;
constexpr uint16_t PEXViewTableSize = 6;  // entries a view table holds

// A pick device: the values a new pick measure of its type starts from.
// The path (ddPickPathEntry) and the name sets hold counted references.
struct ddPickDevice {
  uint16_t pdType;  // PEXPickDCHitBox or PEXPickNPCHitVolume
  uint16_t pdStatus;
  PEXTypedList *pdPath;
  uint16_t pdPathOrder;
  ddNameSetHandle *pdIncl, *pdExcl;
  uint8_t pdFlag;
  uint16_t pdPromptEcho;
  ddRendererViewport pdEchoVolume;
  uint16_t pdEchoSwitch;
};
constexpr int PEXPickDeviceCount = 2;

struct ddPhigsWks {
  uint16_t displayUpdate;
  uint8_t visualState;  // 0 correct, 1 deferred, 2 simulated
  uint8_t displaySurface;
  uint8_t viewUpdate;
  ddDefinedViews definedViews;
  ddLutHandle *reqViewTable;
  // The view indices waiting for an update, in the order they were set:
  // the requested table holds at most PEXViewTableSize entries, and its
  // indices run past the width of any mask.
  uint16_t pendingViews[PEXViewTableSize];
  uint8_t pendingCount;
  uint8_t wksUpdate;
  uint8_t wksUpdatePending;  // bit 0 window, bit 1 viewport
  ddNpcSubvolume reqWindow;
  ddRendererViewport reqViewport;
  uint8_t hlhsrUpdate;
  uint16_t reqHlhsrMode;
  ddRenderer *renderer;
  uint8_t bufferUpdate;
  uint16_t curBufferMode, reqBufferMode;
  uint32_t postCount;
  ddPosting postings;  // the head node; its next is the lowest priority
  uint8_t dynamics[PEXWksDynamicsCount];
  uint8_t freed;
  uint32_t refCount;  // pick measures using the workstation
  ddPickDevice pickDevices[PEXPickDeviceCount];  // by device type - 1
  PEXTypedList *changeList;  // this workstation alone, for notices
  // Double buffering: the buffers are the window's, and their pixmaps are
  // fetched afresh at each redraw (Multi-Buffering replaces them on resize).
  uint32_t bufferIds[2];
  uint32_t backBuffer;
  uint32_t mbufCreated;
  uint32_t drawToBuffer;
  ddPhigsWksHandle *handle;
};

// The wks-drawable list, registered under the drawable's id.
struct ddWksDrawableNode {
  uint32_t wksId;
  ddPhigsWksHandle *handle;  // none: the inline node is unused
  ddWksDrawableNode *next;
};
struct ddWksDrawableList {
  uint32_t drawableId;  // PEXAlreadyFreed once the list has become empty
  DrawableHeader *drawable;
  ddWksDrawableNode *first;
  ddWksDrawableNode inlineNode;
};

// Creation and deletion.  ddCreatePhigsWks builds the record for the
// handle: tables by type (slot 0 and the view slot unused), name sets by
// renderer slot 0-3.  0 or an X error code.
int ddCreatePhigsWks(DrawableHeader *drawable, ClientRecord *client, ddLutHandle *const tables[PEXLutTypeCount + 1],
                     ddNameSetHandle *const nameSets[4], uint16_t bufferMode, ddPhigsWksHandle *handle);
void ddDeletePhigsWks(ddPhigsWksHandle *handle);
int PEXDeletePhigsWksResource(void *handle, ResourceId id);
int PEXDeleteWksDrawableListResource(void *list, ResourceId id);
// Enters the workstation in its drawable's list (made when missing); 0 or
// BadAlloc.  Leaving it is part of the resource's deletion.
int ddAddToWksDrawableList(ddPhigsWksHandle *handle, DrawableHeader *drawable);
void ddRemoveFromWksDrawableList(ddPhigsWksHandle *handle);
int ddUpdateWksRefs(ddPhigsWksHandle *handle, void *measure, int kind, bool remove);

// The drawable the workstation draws into, looked up afresh: 0,
// BadDrawable once it has gone, BadMatch for an InputOnly window.
int ddWksDrawable(ddPhigsWks *wks, DrawableHeader **drawable);

// Redraws and update rules.
int ddRedrawAllStructures(ddPhigsWks *wks);
int ddRenderPostedStructures(ddPhigsWks *wks);
int ddUpdateWorkstation(ddPhigsWks *wks);
int ddRedrawClipRegion(ddPhigsWks *wks, uint32_t count, const uint8_t *rectangles);
int ddSetDisplayUpdateMode(ddPhigsWks *wks, uint16_t mode);
int ddSetWksWindow(ddPhigsWks *wks, const ddNpcSubvolume &window);
int ddSetWksViewport(ddPhigsWks *wks, const ddRendererViewport &viewport);
int ddSetHlhsrMode(ddPhigsWks *wks, uint16_t mode);
int ddSetWksBufferMode(ddPhigsWks *wks, uint16_t mode);
// The workstations of the list (ddPhigsWks pointers) redraw or defer by
// their update mode.  Each goes on whatever another's redraw gave; the
// first error is returned.
int ddWksResourceChanged(int code, PEXTypedList *workstations);
// One workstation alone.
int ddWksChanged(ddPhigsWks *wks, int code);

// Double buffering.
void ddApplyBufferMode(ddPhigsWks *wks);
void ddSelectDrawTarget(ddPhigsWks *wks);

// Postings.
int ddPostStructure(ddPhigsWks *wks, ddStructureHandle *structure, float priority);
int ddUnpostStructure(ddPhigsWks *wks, ddStructureHandle *structure);
void ddUnpostAllStructures(ddPhigsWks *wks);
// The postings go without a notice (the workstation is being deleted).
void ddDropPostings(ddPhigsWks *wks);
bool ddGetPostingPriority(ddPhigsWks *wks, ddStructureHandle *structure, float *priority);

// Replies.
int ddGetWksInfo(ddPhigsWks *wks, const uint32_t mask[2], PEXReplyBuffer *reply);

// Views (view_table.cpp).
void ddInitDefinedViews(ddDefinedViews *views);
int ddDefineViewIndex(ddDefinedViews *views, uint16_t index);
// Defined indices in priority order, highest first, into out (room for
// count); the number written.
uint32_t ddListDefinedViews(const ddDefinedViews *views, uint32_t *out, uint32_t room);
int ddSetViewRep(ddPhigsWks *wks, uint16_t index, const uint8_t *entry);
int ddGetViewRep(ddPhigsWks *wks, uint16_t index, PEXReplyBuffer *reply);
int ddSetViewPriority(ddPhigsWks *wks, uint16_t index1, uint16_t index2, uint16_t priority);
int ddApplyPendingViews(ddPhigsWks *wks);
// Coordinate mapping: points in and out in wire form; *returned counts the
// points written.
int ddMapDCtoWC(ddPhigsWks *wks, uint32_t count, const uint8_t *points, uint16_t *viewIndex, uint32_t *returned,
                uint8_t *out);
int ddMapWCtoDC(ddPhigsWks *wks, uint32_t count, const uint8_t *points, uint16_t viewIndex, uint32_t *returned,
                uint8_t *out);

// Installs the workstation procedures in the structure store and the
// users' notices.
void ddInitWorkstations();
