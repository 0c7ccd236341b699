// Picking through a renderer: the rendering context switched to the pick
// procedures and back, the one-shot walks, immediate picking (each
// immediate command or copied range stored into a scratch structure and
// walked there, so hit paths come out of the same walk as stored
// networks), and the pick-one and pick-all answers.
#include "ext/pex/dd/renderer_picking.h"

#include <initializer_list>
#include <memory>
#include <new>

#include "allocator.h"
#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/structure_traversal.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/transforms.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// Pick-all reply header fields.
constexpr uint32_t NumPickedAt = 8, PickStatusAt = 12, MorePicksAt = 14;

struct ListFree {
  void operator()(PEXTypedList *list) const { PEXTypedListFree(list); }
};
using OwnedList = std::unique_ptr<PEXTypedList, ListFree>;

ddNameBits NamesOf(const ddNameSetHandle *set) { return set ? set->nameSet->names : ddNameBits{}; }

// The new reference is taken before the old one goes: they may be one set.
void TakeFilter(ddNameSetHandle **slot, ddNameSetHandle *set, ddPickState *pick) {
  if (set) ddUpdateNameSetRefs(set, pick, PEXRefPickCounted, false);
  if (*slot) ddUpdateNameSetRefs(*slot, pick, PEXRefPickCounted, true);
  *slot = set;
}

// Released once, and never again by a later end or the state's freeing.
void ReleaseFilters(ddPickState *pick) {
  for (ddNameSetHandle **slot : {&pick->incl, &pick->excl}) {
    if (*slot) ddUpdateNameSetRefs(*slot, pick, PEXRefPickCounted, true);
    *slot = nullptr;
  }
}

bool PicksImmediately(const ddRenderer *renderer) {
  return renderer->immediateMode && renderer->state == ddRendererState::Picking && renderer->pickMode == ddPickImmediate;
}

// The id a pick path reports for a structure: a scratch structure stands
// for the client's structure recorded with it; a destroyed one is none.
uint32_t ReportedId(const ddRenderer *renderer, const ddStructureHandle *structure) {
  if (structure->sid == ddScratchStructureId) {
    const ddPickPathEntry *ids = PEXTypedListItems<ddPickPathEntry>(renderer->pickStructIds);
    for (uint32_t i = 0; i < renderer->pickStructIds->count; i++)
      if (ids[i].structure == structure) return ids[i].pickId;
  }
  return structure->pStruct->freeFlag ? 0 : structure->sid;
}

void WritePath(const ddRenderer *renderer, const PEXTypedList *path, ddWireWriter &out) {
  const ddPickPathEntry *entries = PEXTypedListItems<ddPickPathEntry>(path);
  for (uint32_t i = 0; i < path->count; i++) {
    out.Card32(ReportedId(renderer, entries[i].structure));
    out.Card32(entries[i].offset);
    out.Card32(entries[i].pickId);
  }
}

ddStructureHandle *MakeScratchStructure() {
  auto *scratch = static_cast<ddStructureHandle *>(ServerAllocZeroed(sizeof(ddStructureHandle)));
  if (!scratch) return nullptr;
  scratch->sid = ddScratchStructureId;
  if (ddCreateStructure(scratch)) {
    ServerFree(scratch);
    return nullptr;
  }
  return scratch;
}

// Walks the scratch structure's elements as the innermost open level of
// immediate picking; its hits extend the path of the levels around it.
int WalkImmediate(ddRenderer *renderer, ddStructureHandle *scratch) {
  PEXTypedList *path = renderer->pickPath;
  const uint32_t n = path->count - 1;
  ddPickPathEntry *entries = PEXTypedListItems<ddPickPathEntry>(path);
  // The chain of the enclosing levels, innermost first.
  std::unique_ptr<ddPathNode[]> nodes(n ? new (std::nothrow) ddPathNode[n] : nullptr);
  if (n && !nodes) return ErrorBadAlloc;
  for (uint32_t i = 0; i < n; i++) {
    const ddPickPathEntry &level = entries[n - 1 - i];
    nodes[i] = {level.structure, level.offset, level.pickId, i + 1 < n ? &nodes[i + 1] : nullptr};
  }
  ddPickPathEntry &last = entries[n];
  ddTraversalState state = {};
  state.pickId = last.pickId;
  state.offsetBase = last.offset;
  state.depth = uint16_t(n);
  state.pathChain = n ? &nodes[0] : nullptr;
  const uint32_t count = scratch->pStruct->numElements;
  renderer->pickMode = ddPickWalkingImmediate;
  ddTraverseStructure(renderer, scratch, 1, count, &renderer->pickHandle, nullptr, &state);
  renderer->pickMode = ddPickImmediate;
  last.pickId = state.pickId;
  last.offset += count;
  return state.error;
}

// The stored elements go (ExecuteStructure links with them) and the
// element pointer returns to the head.
void EmptyScratch(ddStructureHandle *scratch) {
  ddDeleteRange(scratch, 1, scratch->pStruct->numElements);
  ddSetCurrentElement(scratch->pStruct, 0);
}

}  // namespace

int ddBeginPickOneOrAll(ddRenderer *renderer, const ddPickRecord &record) {
  ddPickState *pick = renderer->pickHandle.state;
  OwnedList path(PEXTypedListCreate(PEXListPickPath));
  if (!path) return ErrorBadAlloc;
  if (pick->path && PEXTypedListCopy(renderer->pickStartPath, path.get())) return ErrorBadAlloc;
  ddHoldPickPath(path.get(), false);
  ddFreePickPath(pick->path);
  pick->path = path.release();
  TakeFilter(&pick->incl, renderer->ns[PEXPickIncl], pick);
  TakeFilter(&pick->excl, renderer->ns[PEXPickExcl], pick);
  pick->devType = record.devType;
  if (record.devType == PEXPickDCHitBox) pick->aperture.dcHitBox = record.aperture.dcHitBox;
  if (record.devType == PEXPickNPCHitVolume) pick->aperture.npcHitVolume = record.aperture.npcHitVolume;
  pick->status = 0;
  return ErrorSuccess;
}

int ddBeginPick(ddRenderer *renderer, ddPickHandle *handle) {
  const ddPickState *pick = handle->state;
  miDDContext *context = renderer->ddContext;
  context->pickApertureType = uint16_t(pick->devType);
  context->pickHit = pick->status;
  context->pickApertureFlag = pick->flag;
  context->pickAperture = pick->aperture;
  context->pickIncl = NamesOf(pick->incl);
  context->pickExcl = NamesOf(pick->excl);
  for (int type = 0; type < miOCTypeCount; type++) renderer->executeTable[type] = miOCProcTables[type].pick;
  renderer->traversalPurpose = PEXTraversePick;
  renderer->pickMorePicks = 1;
  context->level1 = miLevel1PickProcs;
  int error = ddInitRenderingState(renderer);
  if (!error) error = miComputeNpcToDcTransform(renderer, renderer->drawable, context->npcToDc, context);
  if (error) {
    ddEndPick(renderer);
    return error;
  }
  // The pick tests work in NPC: the device aperture is brought there by
  // the inverse, and nothing maps on to device coordinates.
  PEXMatrixCopy(context->npcToDc, context->dcToNpc);
  PEXMatrixInvert(context->dcToNpc);
  PEXMatrixIdentity(context->npcToDc);
  PEXMatrixIdentity(context->stateTop->ccToDc);
  context->flags |= miDerivedStale;
  renderer->state = ddRendererState::Picking;
  return ErrorSuccess;
}

void ddEndPick(ddRenderer *renderer) {
  if (renderer->immediateMode) {
    ddEmptyPickHits(renderer->pickHits);
    PEXTypedList *ids = renderer->pickStructIds;
    for (uint32_t i = 1; i < ids->count; i++)
      ddDeleteStructureResource(PEXTypedListItems<ddPickPathEntry>(ids)[i].structure, ddScratchStructureId);
    if (ids->count) ids->count = 1;
    PEXTypedList *path = renderer->pickPath;
    if (path->count) {
      path->count = 1;
      ddPickPathEntry &first = PEXTypedListItems<ddPickPathEntry>(path)[0];
      first.offset = first.pickId = 0;
    }
  }
  renderer->state = ddRendererState::Idle;
  renderer->traversalPurpose = PEXTraverseRender;
  for (int type = 0; type < miOCTypeCount; type++) renderer->executeTable[type] = miOCProcTables[type].render;
  renderer->ddContext->level1 = miLevel1DrawProcs;
}

int ddEndPickOne(ddRenderer *renderer, PEXReplyBuffer *reply, uint32_t *count, uint16_t *status,
                 uint8_t *betterPick) {
  ddPickState *pick = renderer->pickHandle.state;
  *count = 0;
  *status = pick->status;
  *betterPick = 0;
  int error = ErrorSuccess;
  if (pick->status == 1 && pick->path) {
    ddWireWriter out(reply);
    WritePath(renderer, pick->path, out);
    if (out.ok())
      *count = pick->path->count;
    else
      error = ErrorBadAlloc;
  }
  ddFreePickPath(pick->path);
  pick->path = nullptr;
  ReleaseFilters(pick);
  return error;
}

int ddEndPickAll(ddRenderer *renderer, PEXReplyBuffer *reply) {
  PEXTypedList *hits = renderer->pickHits;
  ddPickState *pick = renderer->pickHandle.state;
  PEXStore32(reply->data + NumPickedAt, hits->count);
  PEXStore16(reply->data + PickStatusAt, hits->count ? 1 : 0);
  PEXStore16(reply->data + MorePicksAt, uint16_t(renderer->pickMorePicks));
  ddWireWriter out(reply);
  PEXTypedList **paths = PEXTypedListItems<PEXTypedList *>(hits);
  for (uint32_t i = 0; i < hits->count; i++) {
    out.Card32(paths[i]->count);
    WritePath(renderer, paths[i], out);
  }
  const bool continues = renderer->pickMorePicks == 0 && renderer->pickMode == ddPickOneShot && hits->count;
  for (uint32_t i = 0; i < hits->count; i++) {
    if (continues && i + 1 == hits->count) {
      // The next PickAll goes on after this hit: the start path counts the
      // structures from now on, the hit no longer.
      ddSetPickStartPath(renderer, paths[i]);
      ddHoldPickPath(paths[i], true);
    } else {
      ddFreePickPath(paths[i]);
    }
  }
  hits->count = 0;
  if (renderer->pickMorePicks == 1) {
    ddHoldPickPath(renderer->pickStartPath, true);
    renderer->pickStartPath->count = 0;
  }
  renderer->pickMorePicks = 1;
  ReleaseFilters(pick);
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}

int ddPickStructureNetwork(ddRenderer *renderer) {
  ddStructureHandle *root = renderer->pickStructure;
  ddTraversalState state = {};
  ddTraverseStructure(renderer, root, 1, root->pStruct->numElements, &renderer->pickHandle, nullptr, &state);
  return state.error;
}

int ddPickFromStartPath(ddRenderer *renderer) {
  const PEXTypedList *path = renderer->pickStartPath;
  if (!path || ddValidatePickStartPath(path)) return PEXErrorCode(PEXPathError);
  if (!path->count) return ErrorSuccess;
  const ddPickPathEntry *first = PEXTypedListItems<ddPickPathEntry>(path);
  ddTraversalState state = {};
  state.mode = ddTraversalMode::SkipToPickStart;
  state.pickCursor = first;
  ddTraverseStructure(renderer, first->structure, 1, first->structure->pStruct->numElements, &renderer->pickHandle,
                      nullptr, &state);
  return state.error;
}

int ddValidatePickStartPath(const PEXTypedList *path) {
  // A structure destroyed since the path was set ends it.
  for (uint32_t i = 0; i < path->count; i++)
    if (PEXTypedListItems<ddPickPathEntry>(path)[i].structure->pStruct->freeFlag) return PEXErrorCode(PEXPathError);
  return ddValidateStructurePath(path);
}

int ddPickBeginStructure(ddRenderer *renderer, uint32_t structureId) {
  if (!PicksImmediately(renderer)) return ErrorSuccess;
  ddStructureHandle *scratch = MakeScratchStructure();
  if (!scratch) return ErrorBadAlloc;
  const ddPickPathEntry level = {scratch, 0, 0}, id = {scratch, 0, structureId};
  if (PEXTypedListAdd(&id, 1, renderer->pickStructIds)) {
    ddDeleteStructureResource(scratch, ddScratchStructureId);
    return ErrorBadAlloc;
  }
  // Entered after the id, so that a failure here leaves the scratch to be
  // deleted with the others at the end of the pick.
  if (PEXTypedListAdd(&level, 1, renderer->pickPath)) return ErrorBadAlloc;
  PEXTypedListItems<ddPickPathEntry>(renderer->pickPath)[renderer->pickPath->count - 2].offset++;
  return ErrorSuccess;
}

void ddPickEndStructure(ddRenderer *renderer) {
  // The level BeginPick* opened stays.
  if (PicksImmediately(renderer) && renderer->pickPath->count > 1) renderer->pickPath->count--;
}

ddRenderFailure ddPickOutputCommands(ddRenderer *renderer, const uint8_t *commands, uint32_t count) {
  if (!PicksImmediately(renderer) || !count) return {};
  PEXTypedList *path = renderer->pickPath;
  ddStructureHandle *scratch = PEXTypedListItems<ddPickPathEntry>(path)[path->count - 1].structure;
  ddStoreFailure stored = ddStoreElements(scratch, {commands, count});
  if (stored.error) {
    EmptyScratch(scratch);
    return {stored.error, stored.commandType, stored.count};
  }
  int error = WalkImmediate(renderer, scratch);
  EmptyScratch(scratch);
  return {error, 0, 0};
}

ddRenderFailure ddPickElements(ddRenderer *renderer, ddStructureHandle *structure, uint32_t from, uint32_t to) {
  if (!PicksImmediately(renderer) || from > to) return {};
  PEXTypedList *path = renderer->pickPath;
  const uint32_t recordedId = ReportedId(renderer, PEXTypedListItems<ddPickPathEntry>(path)[path->count - 1].structure);
  ddStructureHandle *scratch = MakeScratchStructure();
  if (!scratch) return {ErrorBadAlloc, 0, 0};
  const ddPickPathEntry id = {scratch, 0, recordedId};
  if (PEXTypedListAdd(&id, 1, renderer->pickStructIds)) {
    ddDeleteStructureResource(scratch, ddScratchStructureId);
    return {ErrorBadAlloc, 0, 0};
  }
  if (int error = ddCopyElements(structure, from, to, scratch, 0)) {
    EmptyScratch(scratch);
    return {error, 0, 0};
  }
  // The copies run as elements of the innermost open level; their hits
  // name the structure recorded for that level.
  int error = WalkImmediate(renderer, scratch);
  EmptyScratch(scratch);
  return {error, 0, 0};
}
