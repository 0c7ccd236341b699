// Destroying a structure: unposted from its workstations, taken out of
// every parent (the ExecuteStructure elements that execute it are deleted
// there, each parent's element pointer kept on the same element), its own
// elements freed, and its record kept, marked freed, while counted
// references remain.
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

namespace {

constexpr int StructureGone = 15;

// Deletes the element at position p of a parent; the parent's pointer
// stays on the element it named (the one before, when it named this one).
void DeleteFromParent(ddStructureHandle *parent, uint32_t p) {
  ddStructure *s = parent->pStruct;
  ddElement *e = ddElementAt(s, p);
  if (s->currOffset == p) s->currElement = e->prev;
  if (s->currOffset >= p) s->currOffset--;
  e->prev->next = e->next;
  e->next->prev = e->prev;
  ddElementProcsFor(e->elementType)->destroy(parent, e);
  ddStructureChanged(ddStructureEdited, parent);
}

void Unpost(ddStructureHandle *handle, ddPhigsWks *workstation) {
  if (ddStructureStore.workstations.unpost) {
    ddStructureStore.workstations.unpost(workstation, handle);
    return;
  }
  ddUpdateStructureRefs(handle, workstation, ddRefWorkstation, true);
}

// Every workstation the structure is posted to or appears on, once each.
PEXTypedList *WorkstationsReached(ddStructure *s, int *error) {
  if (s->wksPostedTo->count == 0 && s->wksAppearOn.count == 0) return nullptr;
  PEXTypedList *all = PEXTypedListCreate(PEXListWorkstations);
  bool made = all && PEXTypedListMerge(s->wksPostedTo, s->wksPostedTo, all) == ErrorSuccess;
  for (uint32_t i = 0; made && i < s->wksAppearOn.count; i++) {
    ddPhigsWks *w = s->wksAppearOn.entries[i].workstation;
    made = PEXTypedListContains(&w, all) || PEXTypedListAdd(&w, 1, all) == ErrorSuccess;
  }
  if (made) return all;
  PEXTypedListFree(all);
  *error = ErrorBadAlloc;
  return nullptr;
}

}  // namespace

void ddRemoveStructureLinks(ddStructureHandle *structure) {
  ddStructure *s = structure->pStruct;
  while (s->parents->count > 0) {
    ddStructureHandle *parent = PEXTypedListItems<ddStructureHandle *>(s->parents)[0];
    uint32_t p = 0;
    // Every parent entry has its element; a parent without one would be a
    // fault of the bookkeeping, and must not hold the loop.
    if (!ddFindExecuteStructure(parent->pStruct, 0, structure, &p)) break;
    do DeleteFromParent(parent, p);
    while (ddFindExecuteStructure(parent->pStruct, p, structure, &p));
  }
}

int ddDeleteStructureResource(void *value, uint32_t) {
  auto *handle = static_cast<ddStructureHandle *>(value);
  ddStructure *s = handle->pStruct;
  int error = ErrorSuccess;
  PEXTypedList *reached = WorkstationsReached(s, &error);
  // Each unposting takes an entry out of the list, so the walk goes over a
  // copy made first.
  PEXTypedList *posted = PEXTypedListCreate(PEXListWorkstations);
  if (posted && PEXTypedListCopy(s->wksPostedTo, posted) == ErrorSuccess) {
    for (uint32_t i = 0; i < posted->count; i++) Unpost(handle, PEXTypedListItems<ddPhigsWks *>(posted)[i]);
  } else {
    error = ErrorBadAlloc;
    for (uint32_t n = s->wksPostedTo->count; n > 0 && s->wksPostedTo->count > 0; n--)
      Unpost(handle, PEXTypedListItems<ddPhigsWks *>(s->wksPostedTo)[s->wksPostedTo->count - 1]);
  }
  PEXTypedListFree(posted);
  ddRemoveStructureLinks(handle);
  ddDeleteRange(handle, 1, s->numElements);
  if (reached) {
    if (ddStructureStore.workstations.resourceChanged)
      ddStructureStore.workstations.resourceChanged(StructureGone, reached);
    PEXTypedListFree(reached);
  }
  handle->sid = PEXAlreadyFreed;
  s->freeFlag = 1;
  if (s->refCount == 0) ddFreeStructure(handle);
  return error;
}
