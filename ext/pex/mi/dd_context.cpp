// Making and destroying a renderer's rendering context, and the state
// stack: a push gives the new level copies of everything the level below
// owns (its lists, level curves and a name-set reference of its own), so a
// pop frees exactly what the level made.
#include "ext/pex/mi/dd_context.h"

#include <initializer_list>

#include "allocator.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"
#include "gc.h"
#include "x_protocol.h"

namespace {

// Builds and tears down a renderer's context and keeps its stack of attribute levels. Each level
// owns its attribute block, so creation, push and copying all fill a fresh block of defaults, and
// freeing a node frees its block too. The renderer gets the context only once every part exists;
// on failure the destroy routine takes back what was made, relying on the context having started
// zeroed. Push and pop need a context already installed.
constexpr ddItemMask EveryItem = {{0xFFFFFFFF, 0xFFFFFFFF}};

// A block of defaults, or null when memory runs out.
ddPipelineAttributes *NewBlock() {
  auto *block = static_cast<ddPipelineAttributes *>(ServerAlloc(sizeof(ddPipelineAttributes)));
  if (!block) return nullptr;
  ddDefaultPipelineAttributes(block);
  // A block counts as complete only with both of these pointers set; a partial one is released.
  if (block->modelClipVolume && block->lightState) return block;
  ddFreePipelineAttributes(block);
  ServerFree(block);
  return nullptr;
}

void SetIdentities(miDDStateNode *node) {
  for (ddMatrix *m : {&node->mcToWc, &node->wcToNpc, &node->mcToNpc, &node->wcToCc, &node->ccToDc, &node->mcToCc,
                      &node->mcToDc, &node->npcToCc})
    PEXMatrixIdentity(*m);
}

void TakeNames(miDDStateNode *node) {
  node->currentNameSet = {};
  if (ddNameSetHandle *set = node->attrs->pNameSet) node->currentNameSet = set->nameSet->names;
}

// The base level, with the pipeline context's attributes or the defaults.
miDDStateNode *NewBaseNode(const ddRenderer *renderer) {
  auto *node = static_cast<miDDStateNode *>(ServerAllocZeroed(sizeof(miDDStateNode)));
  if (!node) return nullptr;
  node->attrs = NewBlock();
  // A failed copy leaves the default block in the node, so freeing the node releases both.
  if (!node->attrs || (renderer->pipelineContext && miCopyIntoState(node, renderer->pipelineContext->pPCAttr))) {
    miFreeDDStateNode(node);
    return nullptr;
  }
  SetIdentities(node);
  TakeNames(node);
  node->visible = 1;
  return node;
}

bool MakeGCs(const ddRenderer *renderer, miDDContext *context) {
  // Without a drawable the slots keep the nulls of the zeroed context, and that counts as success.
  if (!renderer->drawable) return true;
  context->flags |= miAllGCsStale | miNoDashStorage;
  // A failure leaves null in this slot and the later ones, so destroying the context returns just
  // the GCs already made.
  for (GCRecord *&gc : context->gc)
    if (!(gc = NewScratchGC(renderer->drawExample.screen, renderer->drawExample.drawDepth))) return false;
  return true;
}

}  // namespace

void miFreeDDStateNode(miDDStateNode *node) {
  if (!node) return;
  if (node->attrs) {
    ddFreePipelineAttributes(node->attrs);
    ServerFree(node->attrs);
  }
  ServerFree(node);
}

// The new block is filled before the old one is released, so running out of memory leaves the
// level as it was. The node's currentNameSet and matrices are not touched.
int miCopyIntoState(miDDStateNode *node, const ddPipelineAttributes *source) {
  ddPipelineAttributes *block = NewBlock();
  if (!block || (source && ddCopyPipelineItems(source, block, EveryItem))) {
    if (block) ddFreePipelineAttributes(block);
    ServerFree(block);
    return ErrorBadAlloc;
  }
  ddFreePipelineAttributes(node->attrs);
  ServerFree(node->attrs);
  node->attrs = block;
  return ErrorSuccess;
}

int miCreateDDContext(ddRenderer *renderer) {
  renderer->ddContext = nullptr;
  auto *context = static_cast<miDDContext *>(ServerAllocZeroed(sizeof(miDDContext)));
  if (!context) return ErrorBadAlloc;
  context->stateTop = NewBaseNode(renderer);
  context->mcClipPlanes = PEXTypedListCreate(PEXListHalfSpaces);
  context->renderAttrs = static_cast<miRenderAttrs *>(ServerAllocZeroed(sizeof(miRenderAttrs)));
  PEXMatrixIdentity(context->npcToDc);
  context->level1 = miLevel1DrawProcs;
  if (!context->stateTop || !context->mcClipPlanes || !context->renderAttrs || !MakeGCs(renderer, context)) {
    miDestroyDDContext(context);
    return ErrorBadAlloc;
  }
  context->searchStatus = 1;
  context->flags |= miDerivedStale;
  renderer->ddContext = context;
  return ErrorSuccess;
}

void miDestroyDDContext(miDDContext *context) {
  if (!context) return;
  ServerFree(context->renderAttrs);
  for (miVertexListSet &set : context->scratchLists) miFreeScratchSet(&set);
  miFreeScratchSet(&context->deviceList);
  for (miFacetList &facets : context->scratchFacets) ServerFree(facets.facets);
  PEXTypedListFree(context->mcClipPlanes);
  for (GCRecord *gc : context->gc)
    if (gc) ReturnScratchGC(gc);
  for (miDDStateNode *node = context->stateTop; node;) {
    // The link must be read before the node holding it is freed.
    miDDStateNode *below = node->next;
    miFreeDDStateNode(node);
    node = below;
  }
  ServerFree(context);
}

int miPushDDState(ddRenderer *renderer) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *top = context->stateTop;
  auto *node = static_cast<miDDStateNode *>(ServerAlloc(sizeof(miDDStateNode)));
  if (!node) return ErrorBadAlloc;
  *node = *top;
  // The structure copy has just put the top's own attrs pointer into the node. It must be replaced
  // at once, or freeing the node on the error path would free the top's block.
  node->attrs = NewBlock();
  if (!node->attrs || ddCopyPipelineItems(top->attrs, node->attrs, EveryItem)) {
    miFreeDDStateNode(node);
    return ErrorBadAlloc;
  }
  // The top's local and global matrices combine into the new global, and the new local restarts at
  // identity. The combined transform is thus the same before and after the push.
  PEXMatrixMultiply(node->attrs->globalMat, top->attrs->localMat, top->attrs->globalMat);
  PEXMatrixIdentity(node->attrs->localMat);
  node->next = top;
  context->stateTop = node;
  return ErrorSuccess;
}

int miPopDDState(ddRenderer *renderer) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *top = context->stateTop;
  if (!top->next) return ErrorSuccess;
  context->stateTop = top->next;
  miFreeDDStateNode(top);
  // Values cached in the context may derive from the dropped level, so they are marked for
  // recomputing from the one below.
  context->flags |= miDerivedStale;
  return ErrorSuccess;
}

miVertexListSet *miNextScratchList(miDDContext *context) {
  // The counter is raised first, so from zero the slots go 1, 2, 3, 0. A header is handed out
  // again on the fourth call after it, with its old contents still in place, so a list must be
  // finished with by then.
  return &context->scratchLists[++context->listRing % miScratchRing];
}

miFacetList *miNextScratchFacets(miDDContext *context) {
  return &context->scratchFacets[++context->facetRing % miScratchRing];
}
