// The PHIGS workstation record: building it with its own renderer and view
// tables, deleting it (at once, or with the last pick measure that uses
// it), and the wks-drawable list through which a destroyed drawable tells
// every workstation drawing into it.
#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pick_measure.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "diagnostics.h"
#include "x_protocol.h"

namespace {

// The caller owns the table and releases it with FreeViewTable. View tables are private to one
// workstation, so unlike the other tables they are not handled through reference counts.
ddLutHandle *MakeViewTable(DrawableHeader *drawable, uint32_t id) {
  auto *table = static_cast<ddLutHandle *>(ServerAllocZeroed(sizeof(ddLutHandle)));
  if (!table) return nullptr;
  table->id = id;
  table->lutType = PEXViewLUT;
  if (ddCreateLookupTable(drawable, table)) {
    ServerFree(table);
    return nullptr;
  }
  return table;
}

void FreeViewTable(ddLutHandle *table) {
  if (!table) return;
  // The handle and its contents are separate: a handle without a header has no table to release,
  // only its own memory.
  if (table->header) ddFreeLookupTable(table);
  ServerFree(table);
}

// The renderer takes the tables and name sets as a workstation's: their
// referrer lists hold the workstation, whose notices reach the renderer.
int TakeReferences(ddPhigsWks *wks, ddLutHandle *const tables[], ddNameSetHandle *const nameSets[]) {
  // Both arrays are borrowed from the caller: tables is indexed by type, from 1 up to and
  // including PEXLutTypeCount, and nameSets has four slots. Null entries mean that nothing is
  // bound there.
  ddRenderer *r = wks->renderer;
  for (uint16_t type = 1; type <= PEXLutTypeCount; type++) {
    // The view slot is left alone because BuildWorkstation fills it with a table of the
    // workstation's own.
    if (type == PEXViewLUT || !tables[type]) continue;
    if (ddUpdateLutRefs(tables[type], wks, PEXRefWorkstation, 0)) return ErrorBadAlloc;
    // The slot is filled only once the reference has been taken. If a later one fails,
    // DropReferences finds exactly the references that were obtained and gives back no others.
    r->lut[type] = tables[type];
  }
  for (int slot = 0; slot < 4; slot++) {
    if (!nameSets[slot]) continue;
    if (ddUpdateNameSetRefs(nameSets[slot], wks, PEXRefWorkstation, false)) return ErrorBadAlloc;
    r->ns[slot] = nameSets[slot];
  }
  return ErrorSuccess;
}

// The counterpart of TakeReferences, also fit for a half-built workstation, since empty slots are
// skipped. Each slot is cleared before its table or set is released, so the renderer is not left
// pointing at something given up.
void DropReferences(ddPhigsWks *wks) {
  ddRenderer *r = wks->renderer;
  for (uint16_t type = 1; type <= PEXLutTypeCount; type++) {
    ddLutHandle *table = r->lut[type];
    r->lut[type] = nullptr;
    if (type == PEXViewLUT)
      FreeViewTable(table);
    else if (table)
      ddUpdateLutRefs(table, wks, PEXRefWorkstation, 1);
  }
  for (int slot = 0; slot < 4; slot++) {
    ddNameSetHandle *set = r->ns[slot];
    r->ns[slot] = nullptr;
    if (set) ddUpdateNameSetRefs(set, wks, PEXRefWorkstation, true);
  }
}

void SetRendererDefaults(ddRenderer *r) {
  r->immediateMode = 0;
  r->pickType = ddPickType::One;
  r->pickMode = 1;
  // The viewport covers the whole drawable at its size on creation: a 640 by 480 window gives x 0
  // to 640, y 0 to 480 and z 0 to 1. The final 1 sets useDrawable.
  r->viewport = {0, 0, 0.0f, int16_t(r->drawable->width), int16_t(r->drawable->height), 1.0f, 1};
}

int BuildWorkstation(ddPhigsWks *wks, DrawableHeader *drawable, ClientRecord *client, ddLutHandle *const tables[],
                     ddNameSetHandle *const nameSets[], uint16_t bufferMode) {
  uint32_t id = wks->handle->wksId;
  // The list holds just this workstation, so that ddWksChanged can send a notice about one
  // workstation through the routine that takes a list.
  wks->changeList = PEXTypedListCreate(PEXListWorkstations);
  if (!wks->changeList || PEXTypedListAdd(&wks, 1, wks->changeList)) return ErrorBadAlloc;
  ddInitDefinedViews(&wks->definedViews);
  if (!(wks->renderer = ddAllocRenderer(id, drawable, client))) return ErrorBadAlloc;
  SetRendererDefaults(wks->renderer);
  if (int error = TakeReferences(wks, tables, nameSets)) return error;
  wks->displayUpdate = PEXVisualizeEach;
  wks->curBufferMode = wks->reqBufferMode = bufferMode;
  wks->reqWindow = {{0, 0, 0}, {1, 1, 1}};
  // Copied from the renderer, so SetRendererDefaults must have run before this.
  wks->reqViewport = wks->renderer->viewport;
  wks->reqHlhsrMode = 1;
  // Two separate view tables are made: this one belongs to the workstation record and is freed by
  // ddDeletePhigsWks, while the second sits in the renderer's view slot and is freed by
  // DropReferences.
  if (!(wks->reqViewTable = MakeViewTable(drawable, id))) return ErrorBadAlloc;
  ddLutHandle *current = MakeViewTable(drawable, id);
  if (!current) return ErrorBadAlloc;
  wks->renderer->lut[PEXViewLUT] = current;
  const ddLookupTable *header = current->header;
  // The range includes both ends, so a minimum of 0 and a maximum of 5 define six views. The
  // numPredefined test keeps a table without predefined entries from defining any, and the 32-bit
  // index lets the loop end even at a maximum of 65535.
  for (uint32_t index = header->predefinedMin; header->numPredefined && index <= header->predefinedMax; index++)
    if (int error = ddDefineViewIndex(&wks->definedViews, uint16_t(index))) return error;
  // With every entry at 1, each kind of change calls for a redraw: at once under PEXVisualizeEach,
  // otherwise by marking the picture out of date.
  for (uint8_t &d : wks->dynamics) d = 1;
  if (int error = ddInitRenderer(wks->renderer)) return error;
  if (int error = ddInitPickDevices(wks)) return error;
  // Comes last because it reads the drawable through the renderer and chooses the draw target from
  // displayUpdate, both set above.
  ddApplyBufferMode(wks);
  return ErrorSuccess;
}

ddWksDrawableList *FindList(uint32_t drawableId) {
  return static_cast<ddWksDrawableList *>(FindResourceByType(drawableId, PEX.wksDrawableListType));
}

}  // namespace

// The caller supplies the handle with wksId already set and keeps it on failure, when its wks is
// null again. Entering the workstation in the drawable's list is a separate step,
// ddAddToWksDrawableList.
int ddCreatePhigsWks(DrawableHeader *drawable, ClientRecord *client, ddLutHandle *const tables[],
                     ddNameSetHandle *const nameSets[], uint16_t bufferMode, ddPhigsWksHandle *handle) {
  if (!drawable) return ErrorBadDrawable;
  // Zeroed memory matters here: after a failed build, ddDeletePhigsWks tells from null pointers
  // and zero flags which parts were never made.
  auto *wks = static_cast<ddPhigsWks *>(ServerAllocZeroed(sizeof(ddPhigsWks)));
  if (!wks) return ErrorBadAlloc;
  wks->handle = handle;
  handle->wks = wks;
  if (int error = BuildWorkstation(wks, drawable, client, tables, nameSets, bufferMode)) {
    ddDeletePhigsWks(handle);
    return error;
  }
  return ErrorSuccess;
}

void ddDeletePhigsWks(ddPhigsWksHandle *handle) {
  ddPhigsWks *wks = handle->wks;
  if (!wks) return;
  ddDropPostings(wks);
  if (wks->mbufCreated && wks->renderer) {
    // Setting mode 0 steers ddApplyBufferMode into the branch that destroys the buffers. It finds
    // the window through the renderer, so this has to happen before the renderer is freed.
    wks->curBufferMode = 0;
    ddApplyBufferMode(wks);
  }
  if (wks->renderer) {
    // The tables and name sets are found through the renderer's slots, so their references must be
    // dropped while it still exists.
    DropReferences(wks);
    ddFreeRenderer(wks->renderer);
  }
  FreeViewTable(wks->reqViewTable);
  ddFreePickDevices(wks);
  PEXTypedListFree(wks->changeList);
  ServerFree(wks);
  // With wks cleared, a second call for the same handle does nothing. The handle itself remains
  // the caller's to free.
  handle->wks = nullptr;
}

// A workstation its pick measures keep alive stays in its drawable's list
// until it is deleted, so that the drawable's destruction still reaches it
// and its measures never pick on a drawable that has gone.
int PEXDeletePhigsWksResource(void *value, ResourceId) {
  auto *handle = static_cast<ddPhigsWksHandle *>(value);
  handle->wksId = PEXAlreadyFreed;
  ddPhigsWks *wks = handle->wks;
  // While references remain, only the resource goes; ddUpdateWksRefs finishes the deletion when
  // the count reaches zero.
  if (wks && wks->refCount > 0) {
    wks->freed = 1;
    return 0;
  }
  // Must precede the freeing of the handle: the removal reads its drawableId, and a node left
  // behind would point at freed memory.
  ddRemoveFromWksDrawableList(handle);
  ddDeletePhigsWks(handle);
  ServerFree(handle);
  return 0;
}

// Only a count is kept, not who holds the references. Removing the last one may free the handle,
// so a caller must not use it afterwards.
int ddUpdateWksRefs(ddPhigsWksHandle *handle, void *, int, bool remove) {
  ddPhigsWks *wks = handle->wks;
  if (!wks) return ErrorSuccess;
  if (!remove) {
    wks->refCount++;
    return ErrorSuccess;
  }
  if (wks->refCount > 0) wks->refCount--;
  // Both conditions are needed: a count of zero alone is normal for a workstation whose resource
  // still exists. With two references, deleting the resource sets freed, the count goes 2, 1, 0,
  // and the second removal frees everything.
  if (wks->refCount == 0 && wks->freed) {
    ddRemoveFromWksDrawableList(handle);
    ddDeletePhigsWks(handle);
    ServerFree(handle);
  }
  return ErrorSuccess;
}

// One list is kept per drawable, as a resource under the drawable's id, so that destroying the
// drawable runs PEXDeleteWksDrawableListResource. The handle's drawableId is not set here, yet the
// later removal looks the list up by it.
int ddAddToWksDrawableList(ddPhigsWksHandle *handle, DrawableHeader *drawable) {
  ddWksDrawableList *list = FindList(drawable->id);
  if (!list) {
    list = static_cast<ddWksDrawableList *>(ServerAllocZeroed(sizeof(ddWksDrawableList)));
    if (!list) return ErrorBadAlloc;
    list->drawableId = drawable->id;
    list->drawable = drawable;
    list->inlineNode = {handle->wksId, handle, nullptr};
    list->first = &list->inlineNode;
    // A failed AddResource has already freed the list.
    return AddResource(drawable->id, PEX.wksDrawableListType, list) ? ErrorSuccess : ErrorBadAlloc;
  }
  ddWksDrawableNode *node = &list->inlineNode;
  // The node built into the list is used whenever its handle is null, so a drawable with a single
  // workstation needs no separate node. It may be free while others are in use, hence the test on
  // the handle and not on the list being empty.
  if (list->inlineNode.handle) {
    node = static_cast<ddWksDrawableNode *>(ServerAllocZeroed(sizeof(ddWksDrawableNode)));
    if (!node) return ErrorBadAlloc;
  }
  *node = {handle->wksId, handle, list->first};
  list->first = node;
  // A list that had become empty names its drawable again: destroying the
  // drawable must reach the workstation just added.
  list->drawableId = drawable->id;
  list->drawable = drawable;
  return ErrorSuccess;
}

void ddRemoveFromWksDrawableList(ddPhigsWksHandle *handle) {
  ddWksDrawableList *list = FindList(handle->drawableId);
  if (!list) return;
  for (ddWksDrawableNode **at = &list->first; *at; at = &(*at)->next) {
    ddWksDrawableNode *node = *at;
    if (node->handle != handle) continue;
    *at = node->next;
    // The inline node is part of the list's own memory, so it is cleared, not freed, and its null
    // handle marks it ready for reuse.
    if (node == &list->inlineNode)
      list->inlineNode = {};
    else
      ServerFree(node);
    break;
  }
  // The empty list stays registered. This marker tells its deletion that it no longer stands for
  // the drawable, and ddAddToWksDrawableList writes the id back on the next addition.
  if (!list->first) list->drawableId = PEXAlreadyFreed;
}

int PEXDeleteWksDrawableListResource(void *value, ResourceId id) {
  auto *list = static_cast<ddWksDrawableList *>(value);
  if (list->drawableId != PEXAlreadyFreed && list->drawableId != id)
    PrintError("Corrupted wks-drawable list: %d %d\n", int(id), int(list->drawableId));
  // Only a list that still names the drawable being destroyed may detach workstations; otherwise
  // just the memory is released.
  bool owned = list->drawableId == id;
  ddWksDrawableNode *node = list->first;
  while (node) {
    ddWksDrawableNode *next = node->next;
    if (owned && node->handle && node->handle->wks) {
      ddRenderer *r = node->handle->wks->renderer;
      // The workstations outlive their drawable. From now on ddWksDrawable sees the marked id and
      // returns ErrorBadDrawable instead of touching the freed drawable.
      r->drawable = nullptr;
      r->drawableId = PEXAlreadyFreed;
      // The id may name another drawable later: the workstation leaves no
      // node behind to look for.
      node->handle->drawableId = PEXAlreadyFreed;
    }
    if (node != &list->inlineNode) ServerFree(node);
    node = next;
  }
  ServerFree(list);
  return 0;
}
