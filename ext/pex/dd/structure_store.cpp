// The structure store: a structure's chain of elements between its two
// sentinels, the element pointer, positions and ranges, storing in insert
// and replace mode, deleting, labels, copying elements and structures, and
// element search.  Every change of a structure's elements is told to the
// workstations through ddStructureChanged.
#include <bitset>

#include "allocator.h"
#include "ext/pex/dd/structure.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wks_appearance.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

// Gives null when memory runs out, which ddCreateStructure tests for once all its allocations are
// made. Sentinels are released with ServerFree directly, not through the destroy procedure of an
// element type.
ddElement *Sentinel() {
  auto *e = static_cast<ddElement *>(ServerAllocZeroed(sizeof(ddElement)));
  if (e) e->elementType = ddSentinelType, e->elementSize = 1, e->blockBytes = sizeof(ddElement);
  return e;
}

// The sentinels spare this any null test: `after` may be the head or a real element but not the
// tail, whose next is null. after->next is overwritten last because the lines before still read
// it. The element pointer is left to the caller.
void LinkAfter(ddElement *after, ddElement *element) {
  element->prev = after;
  element->next = after->next;
  after->next->prev = element;
  after->next = element;
}

// The element keeps its own links and its memory; the caller destroys it afterwards.
void Unlink(ddElement *element) {
  element->prev->next = element->next;
  element->next->prev = element->prev;
}

// The element just stored and its position.
struct Stored {
  ddElement *element;
  // Counted from 1, with 0 standing for the head. It becomes currOffset when storing ends, so it
  // must match the element.
  uint32_t offset;
};

// Each command goes behind the one before it: with the pointer at 2, three commands land at 3, 4
// and 5. On failure `last` is untouched and still names the previous element.
int StoreInsert(ddStructureHandle *handle, const uint8_t *command, Stored *last) {
  ddElement *made = nullptr;
  if (int error = ddElementProcsFor(PEXLoad16(command))->create(handle, command, &made)) return error;
  LinkAfter(last->element, made);
  *last = {made, last->offset + 1};
  return ErrorSuccess;
}

// Replace mode: the command takes the place of `target` (at `offset`):
// rebuilt in place when type, size and form allow, else a new element
// made first and the old one destroyed after; at the head the new element
// goes after it, at the tail it is appended.  *created counts the new ones.
int StoreReplace(ddStructureHandle *handle, const uint8_t *command, ddElement *target, uint32_t offset, Stored *last,
                 uint32_t *created) {
  ddStructure *s = handle->pStruct;
  const ddElementProcs *procs = ddElementProcsFor(PEXLoad16(command));
  bool real = target != s->zeroElement && target != s->lastElement;
  // A replace procedure that declines is no error: control falls through and a new element is made
  // instead.
  if (real && target->elementType == PEXLoad16(command) && target->elementSize == PEXLoad16(command + 2) &&
      procs->replace(handle, target, command) == ErrorSuccess) {
    *last = {target, offset};
    return ErrorSuccess;
  }
  ddElement *made = nullptr;
  // Made while the target is still in the chain, so a failure here leaves the old element in
  // place.
  if (int error = procs->create(handle, command, &made)) return error;
  (*created)++;
  if (target == s->zeroElement) {
    LinkAfter(target, made);
    *last = {made, 1};
    return ErrorSuccess;
  }
  // Linked in front of the target, which gives it the target's position once that is unlinked. At
  // the tail nothing is removed, and the position is numElements, read after create has run so
  // that it counts the new element.
  LinkAfter(target->prev, made);
  *last = {made, target == s->lastElement ? s->numElements : offset};
  if (real) {
    Unlink(target);
    ddElementProcsFor(target->elementType)->destroy(handle, target);
  }
  return ErrorSuccess;
}

// One bit for each 16-bit type makes the test per element independent of the list's length, and
// repeated types harmless. Type 0 in the list stands for every type.
struct TypeBits {
  std::bitset<0x10000> types;
  bool all = false;
  explicit TypeBits(ddTypeSet set) {
    for (uint32_t i = 0; i < set.count; i++) types.set(PEXLoad16(set.types + 2 * uint64_t(i)));
    all = types.test(0);
  }
};

}  // namespace

int ddCreateStructure(ddStructureHandle *handle) {
  auto *s = static_cast<ddStructure *>(ServerAllocZeroed(sizeof(ddStructure)));
  handle->pStruct = s;
  if (!s) return ErrorBadAlloc;
  s->parents = PEXTypedListCreate(PEXListStructures);
  s->children = PEXTypedListCreate(PEXListStructures);
  s->wksPostedTo = PEXTypedListCreate(PEXListWorkstations);
  s->zeroElement = Sentinel();
  s->lastElement = Sentinel();
  // The five allocations are tested together, so one cleanup covers any mix of failures. The
  // handle itself stays with the caller.
  if (!s->parents || !s->children || !s->wksPostedTo || !s->zeroElement || !s->lastElement) {
    PEXTypedListFree(s->parents), PEXTypedListFree(s->children), PEXTypedListFree(s->wksPostedTo);
    ServerFree(s->zeroElement), ServerFree(s->lastElement), ServerFree(s);
    handle->pStruct = nullptr;
    return ErrorBadAlloc;
  }
  // An empty structure is the head linked to the tail with the pointer on the head; currOffset is
  // 0 from the zeroed allocation, which matches.
  s->zeroElement->next = s->lastElement;
  s->lastElement->prev = s->zeroElement;
  s->zeroElement->pStruct = s->lastElement->pStruct = handle;
  s->currElement = s->zeroElement;
  return ErrorSuccess;
}

// Releases the handle as well. Elements between the sentinels are not visited, so they must have
// been deleted before this is called.
void ddFreeStructure(ddStructureHandle *handle) {
  ddStructure *s = handle->pStruct;
  PEXTypedListFree(s->parents);
  PEXTypedListFree(s->children);
  PEXTypedListFree(s->wksPostedTo);
  ddFreeAppearance(&s->wksAppearOn);
  ServerFree(s->zeroElement);
  ServerFree(s->lastElement);
  ServerFree(s);
  ServerFree(handle);
}

int ddResolveElementPosition(const ddStructure *structure, ddElementPosition position, uint32_t *result) {
  int64_t base;
  switch (ddWhence(position.whence)) {
    case ddWhence::Beginning: base = 0; break;
    case ddWhence::Current: base = structure->currOffset; break;
    case ddWhence::End: base = structure->numElements; break;
    default: return ErrorBadValue;
  }
  // Computed in 64 bits so that no offset wraps before clamping. With 4 elements and the pointer
  // at 2, Current - 5 gives -3 and so 0, and End + 3 gives 7 and so 4.
  int64_t p = base + position.offset;
  *result = p < 0 ? 0 : p > int64_t(structure->numElements) ? structure->numElements : uint32_t(p);
  return ErrorSuccess;
}

// Walks from the nearer known place at or before the position: with the pointer at 10, position 12
// takes 2 steps from the pointer and position 4 takes 4 from the head. This depends on currElement
// and currOffset agreeing. Positions past the end give the last element, or the head when there is
// none.
ddElement *ddElementAt(ddStructure *structure, uint32_t position) {
  ddStructure *s = structure;
  if (position == 0) return s->zeroElement;
  if (position >= s->numElements) return s->lastElement->prev;
  if (position == s->currOffset) return s->currElement;
  bool fromHead = position < s->currOffset;
  ddElement *e = fromHead ? s->zeroElement : s->currElement;
  for (uint32_t at = fromHead ? 0 : s->currOffset; at < position; at++) e = e->next;
  return e;
}

void ddSetCurrentElement(ddStructure *structure, uint32_t position) {
  if (position > structure->numElements) position = structure->numElements;
  // The element is looked up before currOffset changes, because ddElementAt still uses the old
  // pair to find its way.
  structure->currElement = ddElementAt(structure, position);
  structure->currOffset = position;
}

int ddResolveRange(const ddStructure *structure, ddElementPosition first, ddElementPosition last, uint32_t *from,
                   uint32_t *to) {
  uint32_t a, b;
  if (ddResolveElementPosition(structure, first, &a) || ddResolveElementPosition(structure, last, &b))
    return ErrorBadValue;
  // Ends may come in either order: 5..2 becomes 2..5, and 0..3 becomes 1..3. An empty result is
  // 1..0, so callers compare the two before using them.
  if (a > b) std::swap(a, b);
  if (a == 0) a = 1;  // position 0 names no element: 0..0 is empty
  *from = a, *to = b;
  return ErrorSuccess;
}

ddStoreFailure ddStoreElements(ddStructureHandle *handle, ddCommandList commands) {
  ddStructure *s = handle->pStruct;
  bool replace = ddEditMode(s->editMode) == ddEditMode::Replace;
  // Starting from the current element means that a failure on the first command leaves the pointer
  // where it was.
  Stored last = {s->currElement, s->currOffset};
  ddElement *target = s->currElement;
  uint32_t targetOffset = s->currOffset, created = 0;
  const uint8_t *command = commands.first;
  ddStoreFailure failure = {};
  for (uint32_t i = 0; i < commands.count; i++, command += 4 * uint64_t(PEXLoad16(command + 2))) {
    uint16_t type = PEXLoad16(command);
    // Testing for missing procedures here is what lets StoreInsert and StoreReplace use them
    // without a test.
    int error = !ddElementProcsFor(type) ? ErrorBadRequest
                : replace                ? StoreReplace(handle, command, target, targetOffset, &last, &created)
                                         : StoreInsert(handle, command, &last);
    if (error) {
      // In replace mode elements rebuilt in place are not in this count; in insert mode every
      // command before the failing one is. It is capped to fit the 16-bit field.
      uint32_t done = replace ? created : i;
      failure = {error, type, uint16_t(done > 0xFFFF ? 0xFFFF : done)};
      break;
    }
    // Taken from the element just stored, since the old target may have been destroyed. Successive
    // commands thus replace successive elements and, past the end, append.
    target = last.element->next;
    targetOffset = last.offset + 1;
  }
  // The pointer rests on the last element stored: a live one even when a
  // replacement failed after the old element was gone.
  s->currElement = last.element;
  s->currOffset = last.offset;
  // One notice covers the whole list, and it goes out after a failure too, as earlier commands may
  // have changed the structure.
  if (commands.count) ddStructureChanged(ddStructureEdited, handle);
  return failure;
}

// Expects `from` to be 1 or more, as the head has nothing before it. An empty range returns before
// the pointer moves or the workstations are told.
void ddDeleteRange(ddStructureHandle *handle, uint32_t from, uint32_t to) {
  ddStructure *s = handle->pStruct;
  if (from > to || from > s->numElements) return;
  if (to > s->numElements) to = s->numElements;
  ddElement *first = ddElementAt(s, from);
  ddElement *last = ddElementAt(s, to);
  ddElement *before = first->prev;
  before->next = last->next;
  last->next->prev = before;
  // Ends the detached chain for the loop below; it has to follow the line above, which still needs
  // this link.
  last->next = nullptr;
  // The pointer moves to the element before the range before any is destroyed, so it does not rest
  // on freed memory.
  s->currElement = before;
  s->currOffset = from - 1;
  for (ddElement *e = first; e;) {
    ddElement *next = e->next;
    ddElementProcsFor(e->elementType)->destroy(handle, e);
    e = next;
  }
  ddStructureChanged(ddStructureEdited, handle);
}

bool ddFindLabel(ddStructure *structure, uint32_t label, uint32_t from, uint32_t *found) {
  // Callers pass the pointer plus 1, which is past the end when the pointer is on the last
  // element. ddElementAt would clamp that and give the last element again.
  if (from > structure->numElements) return false;
  uint32_t p = from;
  for (ddElement *e = ddElementAt(structure, from); e != structure->lastElement; e = e->next, p++) {
    // The head is passed over by position, as it has no label to read. The label value sits 4
    // bytes into the form.
    if (p > 0 && e->elementType == miOCLabel && PEXLoad32(ddElementForm(e) + 4) == label) {
      *found = p;
      return true;
    }
  }
  return false;
}

// Both the element at the position and the label stay: position 2 with the label at 6 deletes
// 3..5. The label is found first, so a missing one deletes nothing.
int ddDeleteElementsToLabel(ddStructureHandle *handle, uint32_t position, uint32_t label) {
  ddStructure *s = handle->pStruct;
  uint32_t found;
  if (!ddFindLabel(s, label, position + 1, &found)) return PEXErrorCode(PEXLabelError);
  ddDeleteRange(handle, position + 1, found - 1);
  // Needed when the label follows directly: ddDeleteRange then gets an empty range and leaves the
  // pointer alone.
  ddSetCurrentElement(s, position);
  return ErrorSuccess;
}

int ddCopyElements(ddStructureHandle *source, uint32_t from, uint32_t to, ddStructureHandle *destination,
                   uint32_t position) {
  ddStructure *d = destination->pStruct;
  ddElement *after = ddElementAt(d, position);
  int error = ErrorSuccess;
  // The copies form a chain of their own before any goes in, so that a
  // structure can take copies of its own elements.
  ddElement head = {}, *tail = &head;
  uint32_t copied = 0;
  if (from <= to && from <= source->pStruct->numElements) {
    ddElement *e = ddElementAt(source->pStruct, from);
    for (uint32_t p = from; p <= to && e != source->pStruct->lastElement; p++, e = e->next) {
      ddElement *copy = nullptr;
      if ((error = ddElementProcsFor(e->elementType)->copy(e, destination, &copy))) break;
      tail->next = copy, copy->prev = tail, tail = copy;
      copied++;
    }
  }
  // Copies made before a failure still go in, and the error is returned beside them. Copying 1..3
  // to position 2 of the same structure gives 1, 2, the three copies, then 3, with the pointer at
  // 5. Relinking first->prev drops the last reference to the local head.
  if (copied) {
    ddElement *first = head.next;
    tail->next = after->next;
    after->next->prev = tail;
    after->next = first;
    first->prev = after;
    d->currElement = tail;
    d->currOffset = position + copied;
    ddStructureChanged(ddStructureEdited, destination);
  }
  return error;
}

int ddCopyStructure(ddStructureHandle *source, ddStructureHandle *destination) {
  if (source == destination) return ErrorSuccess;
  ddStructure *s = source->pStruct, *d = destination->pStruct;
  // Refused before the destination loses anything.
  for (ddElement *e = s->zeroElement->next; e != s->lastElement; e = e->next)
    if (e->elementType == miOCExecuteStructure)
      if (int error = ddCheckNewLink(destination, ddExecutedStructure(e))) return error;
  ddDeleteRange(destination, 1, d->numElements);
  int error = ddCopyElements(source, 1, s->numElements, destination, 0);
  d->editMode = s->editMode;
  // Clamped by ddSetCurrentElement, so the pointer stays within the destination when copying
  // stopped early.
  ddSetCurrentElement(d, s->currOffset);
  return error;
}

// The starting position is tested too, and exclusion wins over inclusion. Direction 1 goes towards
// the head, other values towards the end.
ddSearchStatus ddElementSearch(ddStructure *structure, uint32_t position, uint16_t direction, ddTypeSet include,
                               ddTypeSet exclude, uint32_t *found) {
  TypeBits in(include), out(exclude);
  bool backward = direction == 1;
  ddElement *e = ddElementAt(structure, position);
  for (uint32_t p = position;;) {
    bool head = p == 0;
    uint16_t type = e->elementType;
    // The head has no element type, so only a list that holds type 0 can include or exclude it.
    bool included = in.all || (!head && in.types.test(type));
    bool excluded = out.all || (!head && out.types.test(type));
    if (included && !excluded) {
      *found = p;
      return ddSearchStatus::Found;
    }
    // Tested before stepping, so the search ends on the last element or the head without reaching
    // the tail sentinel.
    if (backward ? p == 0 : p >= structure->numElements) break;
    e = backward ? e->prev : e->next;
    p = backward ? p - 1 : p + 1;
  }
  return ddSearchStatus::NotFound;
}
