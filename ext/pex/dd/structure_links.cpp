// The links of structure networks: the one entry for every reference
// change (postings, parents, children, counted references) and the
// ExecuteStructure element procedures, which refuse a link that would
// close a cycle or make the network too deep and otherwise keep parents,
// children and workstation appearances in step with the elements.
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wks_appearance.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

namespace {

// Keeps the posting list and the workstation appearances in step: either both record the posting
// or neither does.
int UpdatePosting(ddStructureHandle *structure, ddPhigsWks *workstation, bool remove) {
  ddStructure *s = structure->pStruct;
  if (remove) {
    // A workstation that is not in the list is no error, but the appearances must then stay alone,
    // since no posting of it was counted.
    if (PEXTypedListRemove(&workstation, s->wksPostedTo) != ErrorSuccess) return ErrorSuccess;
    ddRemovePosting(structure, workstation);
    return ErrorSuccess;
  }
  if (PEXTypedListAdd(&workstation, 1, s->wksPostedTo) != ErrorSuccess) return ErrorBadAlloc;
  if (ddAddPosting(structure, workstation) == ErrorSuccess) return ErrorSuccess;
  PEXTypedListRemove(&workstation, s->wksPostedTo);
  return ErrorBadAlloc;
}

// Removing reports success even when the value was not in the list; only adding can fail, for want
// of memory.
int UpdateList(PEXTypedList *list, ddStructureHandle *value, bool remove) {
  if (remove) {
    PEXTypedListRemove(&value, list);
    return ErrorSuccess;
  }
  return PEXTypedListAdd(&value, 1, list) == ErrorSuccess ? ErrorSuccess : ErrorBadAlloc;
}

// ddDeleteStructureResource frees a structure at once when nothing counts it; otherwise the last
// removal here does. The handle may therefore be gone after a removal, and callers swapping
// references should add the new before dropping the old, as ddSearchNetwork does: 1, 2, 1 instead
// of 1, 0.
void UpdateCount(ddStructureHandle *structure, bool remove) {
  ddStructure *s = structure->pStruct;
  if (!remove) {
    s->refCount++;
    return;
  }
  if (s->refCount > 0) s->refCount--;
  if (s->freeFlag && s->refCount == 0) ddFreeStructure(structure);
}

// parent executes child once more: checked, then the child entry, the
// parent entry and the appearances, each taken back when a later one fails.
int Link(ddStructureHandle *parent, ddStructureHandle *child) {
  // Checked before anything is changed, so a refusal needs no undoing and its own error code
  // reaches the caller.
  if (int error = ddCheckNewLink(parent, child)) return error;
  if (ddUpdateStructureRefs(parent, child, ddRefChild, false)) return ErrorBadAlloc;
  if (ddUpdateStructureRefs(child, parent, ddRefParent, false)) {
    ddUpdateStructureRefs(parent, child, ddRefChild, true);
    return ErrorBadAlloc;
  }
  if (ddAddLinkAppearance(parent, child)) {
    ddUpdateStructureRefs(child, parent, ddRefParent, true);
    ddUpdateStructureRefs(parent, child, ddRefChild, true);
    return ErrorBadAlloc;
  }
  return ErrorSuccess;
}

// Undoes one Link. It has no result because removals of child and parent entries always report
// success.
void Unlink(ddStructureHandle *parent, ddStructureHandle *child) {
  ddRemoveLinkAppearance(parent, child);
  ddUpdateStructureRefs(parent, child, ddRefChild, true);
  ddUpdateStructureRefs(child, parent, ddRefParent, true);
}

// Runs only once Link has succeeded, so a refused element never enters the counts. The size 2
// means 8 bytes: the command's header and the structure id.
void FillHeader(ddElement *element, ddStructureHandle *owner) {
  element->pStruct = owner;
  element->elementType = miOCExecuteStructure;
  element->elementSize = 2;
  owner->pStruct->numElements++;
  owner->pStruct->totalSize += 2;
}

}  // namespace

// The type of value depends on kind: a workstation for postings, a structure handle for parents
// and children, and unused for the counted kinds, where callers may pass null.
int ddUpdateStructureRefs(ddStructureHandle *structure, void *value, int kind, bool remove) {
  ddStructure *s = structure->pStruct;
  switch (kind) {
    case ddRefWorkstation: return UpdatePosting(structure, static_cast<ddPhigsWks *>(value), remove);
    case ddRefParent: return UpdateList(s->parents, static_cast<ddStructureHandle *>(value), remove);
    case ddRefChild: return UpdateList(s->children, static_cast<ddStructureHandle *>(value), remove);
    case ddRefCounted:
    case ddRefPickPath: UpdateCount(structure, remove); return ErrorSuccess;
    default: return ErrorSuccess;
  }
}

ddStructureHandle *ddExecutedStructure(const ddElement *element) {
  return miFormOf<miExecuteStructureForm>(element)->structure;
}

int ddCreateExecuteStructureElement(ddStructureHandle *structure, const uint8_t *command, ddElement **element) {
  ddElement *made = nullptr;
  if (miParseOCExecuteStructure(command, &made)) return PEXErrorCode(PEXOutputCommandError);
  if (int error = Link(structure, ddExecutedStructure(made))) {
    // The bare free is used, not the destroy procedure, which would remove a link and counts that
    // were never added.
    miFreeOCGeneric(made);
    return error;
  }
  FillHeader(made, structure);
  *element = made;
  return ErrorSuccess;
}

void ddDestroyExecuteStructureElement(ddStructureHandle *structure, ddElement *element) {
  // The link goes first, while the element can still name its child. This also takes an entry out
  // of the child's parents, which is what lets the loop in ddRemoveStructureLinks end.
  Unlink(structure, ddExecutedStructure(element));
  ddDestroyElement(structure, element);
}

int ddCopyExecuteStructureElement(ddElement *element, ddStructureHandle *destination, ddElement **copy) {
  ddElement *made = nullptr;
  if (miCopyOC(element, &made)) return ErrorBadAlloc;
  // The copied form names the same child, so the destination needs a link of its own; copying can
  // thus fail where it would close a cycle.
  if (int error = Link(destination, ddExecutedStructure(made))) {
    miFreeOCGeneric(made);
    return error;
  }
  FillHeader(made, destination);
  *copy = made;
  return ErrorSuccess;
}

int ddReplaceExecuteStructureElement(ddStructureHandle *structure, ddElement *element, const uint8_t *command) {
  // Saved now because the replacement overwrites the form, and both the undo and the final Unlink
  // need the old child.
  ddStructureHandle *old = ddExecutedStructure(element);
  if (int error = miReplaceOC(command, &element)) return error;
  ddStructureHandle *child = ddExecutedStructure(element);
  if (child == old) return ErrorSuccess;
  // The new link is made before the old one goes, so that a refused link
  // leaves the element as it was.
  if (int error = Link(structure, child)) {
    miFormOf<miExecuteStructureForm>(element)->structure = old;
    return error;
  }
  Unlink(structure, old);
  return ErrorSuccess;
}

void ddInquireExecuteStructureElement(const ddElement *element, uint8_t *destination) {
  miInquireOCExecuteStructure(element, destination);
}

// Looks at or after from; a null child matches any ExecuteStructure element. With such elements at
// 2 and 4 of 4, from 3 gives 4 and from 5 gives false. After deleting at p a caller searches from
// p again, since the next element has moved there.
bool ddFindExecuteStructure(ddStructure *parent, uint32_t from, ddStructureHandle *child, uint32_t *position) {
  if (from > parent->numElements) return false;
  uint32_t p = from;
  for (ddElement *e = ddElementAt(parent, from); e && e != parent->lastElement; e = e->next, p++) {
    // Position 0 is the sentinel before the first element, so a search from 0 is allowed but never
    // matches there.
    if (p == 0 || e->elementType != miOCExecuteStructure) continue;
    if (!child || ddExecutedStructure(e) == child) {
      *position = p;
      return true;
    }
  }
  return false;
}

void ddStructureChanged(int reason, ddStructureHandle *handle) {
  // The hook is optional; with none set, changes go unreported.
  if (ddStructureStore.workstations.structureChanged) ddStructureStore.workstations.structureChanged(reason, handle);
}
