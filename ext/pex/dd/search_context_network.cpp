// SearchNetwork: a renderer made for the call, set up to search (the
// search point and filters in its rendering context, the search column in
// its execute table, the pick tests in its drawing slots, identity
// transforms), walks the network from just after the start path; the path
// of the first primitive found replaces the start path, so the next search
// goes on after it.
#include <memory>

#include "allocator.h"
#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/search_context.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/structure_traversal.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

namespace {

// The transforms the search starts from are stale in every cached inverse
// and derived value.
constexpr uint32_t SearchStaleFlags = 0x1fc0;
static_assert(SearchStaleFlags == (miDepthCueStale | miModelClipStale | miInvMcToWcStale | miInvWcToCcStale |
                                   miInvMcToCcStale | miInvCcToDcStale | miLightingStale));

struct RendererFree {
  void operator()(ddRenderer *renderer) const { ddFreeRenderer(renderer); }
};
using OwnedRenderer = std::unique_ptr<ddRenderer, RendererFree>;
struct ListFree {
  void operator()(PEXTypedList *list) const { PEXTypedListFree(list); }
};

// The renderer of one search: no drawable, tables, name sets or pipeline
// context; the whole unit cube as its volume.
int MakeSearchRenderer(ClientRecord *client, OwnedRenderer *made) {
  OwnedRenderer renderer(static_cast<ddRenderer *>(ServerAllocZeroed(sizeof(ddRenderer))));
  if (!renderer) return ErrorBadAlloc;
  ddRenderer *r = renderer.get();
  r->rendId = 1;
  r->client = client;
  r->state = ddRendererState::Idle;
  r->hlhsrMode = 1;
  r->npcSubvolume = {{0, 0, 0}, {1, 1, 1}};
  r->viewport = {0, 0, 0.0f, 1, 1, 1.0f, 0};
  r->immediateMode = 0;
  r->clipList = PEXTypedListCreate(PEXListDeviceRects);
  if (!r->clipList) return ErrorBadAlloc;
  if (int error = ddInitRenderer(r)) return error;
  *made = std::move(renderer);
  return ErrorSuccess;
}

void AddNames(ddNameBits *to, const ddNameSetHandle *set) {
  if (!set) return;
  for (uint32_t i = 0; i < PEXNameCount / 32; i++) to->words[i] |= set->nameSet->names.words[i];
}

void UnionOf(const ddFilterPairList &list, ddNameBits *incl, ddNameBits *excl) {
  *incl = {};
  *excl = {};
  for (uint32_t i = 0; i < list.count; i++) {
    AddNames(incl, list.items[i].incl);
    AddNames(excl, list.items[i].excl);
  }
}

void PathRefs(const PEXTypedList *path, bool remove) {
  for (uint32_t i = 0; i < path->count; i++)
    ddUpdateStructureRefs(PEXTypedListItems<ddElementRef>(path)[i].structure, nullptr, ddRefPickPath, remove);
}

int WriteFoundPath(const PEXTypedList *path, PEXReplyBuffer *reply) {
  ddWireWriter out(reply);
  for (uint32_t i = 0; i < path->count; i++) {
    const ddElementRef &entry = PEXTypedListItems<ddElementRef>(path)[i];
    out.Card32(entry.structure->sid);
    out.Card32(entry.offset);
  }
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}

}  // namespace

void ddBeginSearch(ddRenderer *renderer, const ddSearchContext *search) {
  miDDContext *context = renderer->ddContext;
  context->searchStatus = PEXNotFound;
  for (int i = 0; i < 3; i++) context->searchPosition[i] = search->position[i];
  context->searchDistance = search->distance;
  context->searchModelClip = search->modelClipFlag;
  UnionOf(search->normalList, &context->searchNormalIncl, &context->searchNormalExcl);
  UnionOf(search->invertedList, &context->searchInvertedIncl, &context->searchInvertedExcl);
  for (int type = 0; type < miOCTypeCount; type++) renderer->executeTable[type] = miOCProcTables[type].search;
  context->level1 = miLevel1PickProcs;
  renderer->traversalPurpose = PEXTraverseSearch;
  ddInitRenderingState(renderer);
  PEXMatrixIdentity(context->npcToDc);
  miDDStateNode *state = context->stateTop;
  for (ddMatrix *m : {&state->mcToWc, &state->wcToNpc, &state->mcToNpc, &state->wcToCc, &state->ccToDc,
                      &state->mcToCc, &state->mcToDc, &state->npcToCc})
    PEXMatrixIdentity(*m);
  context->flags |= SearchStaleFlags;
  renderer->state = ddRendererState::Rendering;
}

void ddEndSearch(ddRenderer *renderer) {
  renderer->state = ddRendererState::Idle;
  renderer->traversalPurpose = PEXTraverseRender;
  for (int type = 0; type < miOCTypeCount; type++) renderer->executeTable[type] = miOCProcTables[type].render;
}

int ddSearchNetwork(ddSearchContext *search, ClientRecord *client, uint32_t *count, PEXReplyBuffer *reply) {
  search->scStatus = PEXNotFound;
  *count = 0;
  PEXTypedList *path = search->startPath;
  if (!path->count) return PEXErrorCode(PEXPathError);
  ddStructureHandle *root = PEXTypedListItems<ddElementRef>(path)[0].structure;
  if (!root->pStruct->numElements) return PEXErrorCode(PEXPathError);
  OwnedRenderer renderer;
  if (int error = MakeSearchRenderer(client, &renderer)) return error;
  // The walk overwrites the path with the one found: its old structures
  // keep their references until the walk is over.
  std::unique_ptr<PEXTypedList, ListFree> old(PEXTypedListCreate(PEXListElementRefs));
  if (!old || PEXTypedListCopy(path, old.get())) return ErrorBadAlloc;
  ddBeginSearch(renderer.get(), search);
  ddTraversalState state = {};
  state.mode = ddTraversalMode::SkipToSearchStart;
  state.searchCursor = PEXTypedListItems<ddElementRef>(path);
  int error = ddBeginStructure(renderer.get(), root->sid);
  if (!error) {
    ddTraverseStructure(renderer.get(), root, 1, root->pStruct->numElements, nullptr, search, &state);
    ddEndStructure(renderer.get());
    error = state.error;
  }
  ddEndSearch(renderer.get());
  if (error) {
    // Nothing is lost: the start path as it was comes back.
    search->startPath = old.release();
    PEXTypedListFree(path);
    search->scStatus = PEXNotFound;
    return error;
  }
  if (search->scStatus != PEXFound) path->count = 0;
  PathRefs(path, false);
  PathRefs(old.get(), true);
  if (search->scStatus != PEXFound) return ErrorSuccess;
  if (WriteFoundPath(path, reply)) return ErrorBadAlloc;
  *count = path->count;
  return ErrorSuccess;
}
