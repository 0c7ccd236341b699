// The renderer record: made with its defaults, lists, pick state and
// scratch structure, freed with everything it owns and every reference it
// holds; the references to tables, name sets, the pipeline context and the
// pick start path's structures; the drawable checks; and what the notices
// of the shared resources do to a renderer.
#include <initializer_list>

#include "allocator.h"
#include "client_values.h"
#include "drawable.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "screen.h"
#include "x_protocol.h"

// Builds a renderer record, manages the references it holds and takes it down again.
// ddAllocRenderer zeroes the record, fills it in steps and hands a half-built one to
// ddFreeRenderer, so the teardown tests for parts that were never made. Tables, name sets and the
// pipeline context change hands through setters, which the teardown reuses with null. The current
// path is a stack of levels whose offsets count elements, and the marking functions gather change
// bits. The array here is indexed by table type; types start at 1, so entry 0 carries no bit.
const uint32_t ddTableChangeBits[PEXLutTypeCount + 1] = {
    0,
    PEXLineBundleChange,
    PEXMarkerBundleChange,
    PEXTextBundleChange,
    PEXInteriorBundleChange,
    PEXEdgeBundleChange,
    PEXPatternChange,
    PEXTextFontChange,
    PEXColourChange,
    PEXViewChange,
    PEXLightChange,
    PEXDepthCueChange,
    PEXColourApproxChange,
};

namespace {

ddColourSpecifier Indexed0() {
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourIndexed;
  return colour;
}

// Runs on a zeroed record, so a field not set here starts as zero or null. CreateRenderer applies
// the client's attributes afterwards, over these values.
void SetDefaults(ddRenderer *r) {
  r->state = ddRendererState::Idle;
  r->hlhsrMode = 1;
  r->npcSubvolume = {{0, 0, 0}, {1, 1, 1}};
  r->viewport = {0, 0, 0.0f, 0, 0, 1.0f, 1};
  r->backgroundColour = r->echoColour = Indexed0();
  r->clearI = 0;
  r->clearZ = 1;
  // ddEndPick tests this: with it set, the end of a pick also empties the hits and deletes the
  // extra scratch structures.
  r->immediateMode = 1;
  r->traversalPurpose = PEXTraverseRender;
}

// The scratch structure of immediate picking and the two pick lists that
// start with it.
bool MakePickRecords(ddRenderer *r) {
  // All four are made before the single test below. On false the caller frees the whole record,
  // and with it whichever of them exist.
  r->pickHandle.state = ddCreatePickState();
  r->pickHits = PEXTypedListCreate(PEXListPickHits);
  r->pickPath = PEXTypedListCreate(PEXListPickPath);
  r->pickStructIds = PEXTypedListCreate(PEXListPickPath);
  if (!r->pickHandle.state || !r->pickHits || !r->pickPath || !r->pickStructIds) return false;
  auto *scratch = static_cast<ddStructureHandle *>(ServerAllocZeroed(sizeof(ddStructureHandle)));
  if (!scratch) return false;
  scratch->sid = ddScratchStructureId;
  // Until this succeeds the handle is plain memory and is freed directly; afterwards it has to go
  // through ddDeleteStructureResource.
  if (ddCreateStructure(scratch)) {
    ServerFree(scratch);
    return false;
  }
  // Stored before the lists can fail, so that ddFreeRenderer finds it. It is entry 0 of both
  // lists: ddEndPick deletes scratches from entry 1 on and cuts the lists back to one entry, which
  // keeps this one for the next pick.
  r->scratchStructure = scratch;
  const ddPickPathEntry first = {scratch, 0, 0};
  return !PEXTypedListAdd(&first, 1, r->pickPath) && !PEXTypedListAdd(&first, 1, r->pickStructIds);
}

void FreePickHits(PEXTypedList *hits) {
  if (!hits) return;
  ddEmptyPickHits(hits);
  PEXTypedListFree(hits);
}

// Gives back the references to the structures but keeps the list itself, so the caller can free it
// afterwards.
void DropStartPath(PEXTypedList *path) {
  ddHoldPickPath(path, true);
  path->count = 0;
}

}  // namespace

ddRenderer *ddAllocRenderer(uint32_t id, DrawableHeader *drawable, ClientRecord *client) {
  auto *r = static_cast<ddRenderer *>(ServerAllocZeroed(sizeof(ddRenderer)));
  if (!r) return nullptr;
  r->rendId = id;
  r->client = client;
  ScreenRecord *screen = drawable->screen;
  // Copied by value: later drawables are compared with these fields even when the one given here
  // no longer exists.
  r->drawExample = {drawable->type, drawable->windowClass, drawable->depth, screen->rootDepth, screen->rootVisual,
                    screen};
  r->drawable = drawable;
  r->drawableId = drawable->id;
  SetDefaults(r);
  r->clipList = PEXTypedListCreate(PEXListDeviceRects);
  r->pickStartPath = PEXTypedListCreate(PEXListPickPath);
  if (!r->clipList || !r->pickStartPath || !MakePickRecords(r)) {
    ddFreeRenderer(r);
    return nullptr;
  }
  return r;
}

void ddFreeRenderer(ddRenderer *r) {
  if (!r) return;
  miDestroyDDContext(r->ddContext);
  PEXTypedListFree(r->clipList);
  ServerFree(r->curPath.levels);
  // The references are found through the entries, so they go before the list is freed.
  if (r->pickStartPath) DropStartPath(r->pickStartPath);
  PEXTypedListFree(r->pickStartPath);
  // Hits can name scratch structures by counted reference, so they are released before the
  // scratches are deleted below.
  FreePickHits(r->pickHits);
  // The scratch structures of a pick the renderer was freed in.
  for (uint32_t i = 1; r->pickStructIds && i < r->pickStructIds->count; i++)
    ddDeleteStructureResource(PEXTypedListItems<ddPickPathEntry>(r->pickStructIds)[i].structure,
                              ddScratchStructureId);
  // This is also entry 0 of pickStructIds. The loop above starts at 1 so that it is not deleted
  // twice.
  if (r->scratchStructure) ddDeleteStructureResource(r->scratchStructure, ddScratchStructureId);
  PEXTypedListFree(r->pickPath);
  PEXTypedListFree(r->pickStructIds);
  ddFreePickState(r->pickHandle.state);
  ddSetRendererPipelineContext(r, nullptr);
  // The slots are indexed by type, hence 1 up to and including PEXLutTypeCount. Setting null takes
  // no new reference, so these calls cannot fail.
  for (uint16_t type = 1; type <= PEXLutTypeCount; type++) ddSetRendererTable(r, type, nullptr);
  for (int slot = 0; slot < PEXRendererNameSetCount; slot++) ddSetRendererNameSet(r, slot, nullptr);
  ServerFree(r);
}

int PEXDeleteRendererResource(void *renderer, ResourceId) {
  ddFreeRenderer(static_cast<ddRenderer *>(renderer));
  return 0;
}

// Each takes the new reference before it drops the old one: the old may be
// the last hold on a resource its client freed, and may be the new one.
int ddSetRendererTable(ddRenderer *r, uint16_t type, ddLutHandle *table) {
  ddLutHandle *old = r->lut[type];
  // A failure here leaves both the slot and the old table's reference as they were.
  if (table && ddUpdateLutRefs(table, r, PEXRefRenderer, 0)) return ErrorBadAlloc;
  r->lut[type] = table;
  if (old) ddUpdateLutRefs(old, r, PEXRefRenderer, 1);
  return ErrorSuccess;
}

int ddSetRendererNameSet(ddRenderer *r, int slot, ddNameSetHandle *set) {
  ddNameSetHandle *old = r->ns[slot];
  if (set && ddUpdateNameSetRefs(set, r, PEXRefRenderer, false)) return ErrorBadAlloc;
  r->ns[slot] = set;
  if (old) ddUpdateNameSetRefs(old, r, PEXRefRenderer, true);
  return ErrorSuccess;
}

int ddSetRendererPipelineContext(ddRenderer *r, ddPipelineContext *pc) {
  ddPipelineContext *old = r->pipelineContext;
  // The context's list stores renderer pointers, so the item passed is the address of the pointer,
  // here and in the removal.
  if (pc && PEXTypedListAdd(&r, 1, pc->rendRefs)) return ErrorBadAlloc;
  r->pipelineContext = pc;
  if (old) PEXTypedListRemove(&r, old->rendRefs);
  return ErrorSuccess;
}

// The hits are themselves lists, held by pointer. Each is freed with its path; the outer list
// stays for reuse.
void ddEmptyPickHits(PEXTypedList *hits) {
  for (uint32_t i = 0; i < hits->count; i++) ddFreePickPath(PEXTypedListItems<PEXTypedList *>(hits)[i]);
  hits->count = 0;
}

// Takes over the list passed in, which must not be freed by the caller. The new path is held
// before the old one is dropped because both may name the same structures. ddEndPickAll then drops
// the hold the path had as a hit, leaving the one taken here.
void ddSetPickStartPath(ddRenderer *r, PEXTypedList *path) {
  ddHoldPickPath(path, false);
  DropStartPath(r->pickStartPath);
  PEXTypedListFree(r->pickStartPath);
  r->pickStartPath = path;
}

void ddDropPipelineContext(ddRenderer *r, uint32_t) { ddSetRendererPipelineContext(r, nullptr); }

int ddCheckRendererDrawable(const ddRenderer *r, const DrawableHeader *drawable) {
  bool inputOnly = drawable->type == DrawableInputOnlyWindow || drawable->windowClass == WindowClassInputOnly;
  if (inputOnly || drawable->screen != r->drawExample.screen || drawable->depth != r->drawExample.drawDepth)
    return ErrorBadMatch;
  return ErrorSuccess;
}

int ddRefreshRendererDrawable(ddRenderer *r) {
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(r->drawableId, ResourceClassDrawable));
  // Looked up by id because the stored pointer may be stale. On failure the pointer becomes null
  // but drawableId stays, so a later request can try again and the error can name it.
  r->drawable = drawable;
  if (!drawable) return ErrorBadDrawable;
  if (int error = ddCheckRendererDrawable(r, drawable)) {
    r->drawable = nullptr;
    return error;
  }
  return ErrorSuccess;
}

// Example: with level A at offset 2, opening B raises A to 3 and pushes B at 0. Closing B returns
// to A, still at 3. The outermost level has no holder to count it.
int ddOpenPathLevel(ddRenderer *r, uint32_t structureId) {
  ddCurrentPath &path = r->curPath;
  if (path.count == path.capacity) {
    // Capacity goes 0, 8, 24, 56 and so on. The product is checked before allocating, and the path
    // is changed only once the memory is there, so a failure leaves it as it was.
    CheckedSize capacity = CheckedSize(path.capacity) * 2 + 8;
    CheckedSize bytes = capacity * sizeof(ddPathLevel);
    if (!bytes.fits()) return ErrorBadAlloc;
    auto *grown = static_cast<ddPathLevel *>(ServerRealloc(path.levels, long(bytes.value())));
    if (!grown) return ErrorBadAlloc;
    path.levels = grown;
    path.capacity = uint32_t(capacity.value());
  }
  // The new level is an element of the level that holds it.
  ddCountPathElement(r);
  path.levels[path.count++] = {structureId, 0};
  return ErrorSuccess;
}

// A close without an open level does nothing.
void ddClosePathLevel(ddRenderer *r) {
  if (r->curPath.count) r->curPath.count--;
}

void ddCountPathElement(ddRenderer *r) {
  if (r->curPath.count) r->curPath.levels[r->curPath.count - 1].offset++;
}

void ddEmptyPath(ddRenderer *r) { r->curPath.count = 0; }

void ddMarkRendererTables(ddRenderer *r, uint32_t bits) { r->tablesChanges |= bits; }

void ddMarkRendererNameSet(ddRenderer *r, const ddNameSetHandle *set) {
  // Two separate tests, since one set may serve both purposes and then marks both.
  if (r->ns[PEXHighlightIncl] == set || r->ns[PEXHighlightExcl] == set) r->namesetsChanges |= PEXHighlightContentsChange;
  if (r->ns[PEXInvisibilityIncl] == set || r->ns[PEXInvisibilityExcl] == set)
    r->namesetsChanges |= PEXInvisibilityContentsChange;
}
