// The element procedures of the structure store: every element type but
// ExecuteStructure reaches its output-command procedures through the
// generic ones here, which keep the owner and the structure's counts; the
// ExecuteStructure slot is the network's.
#include "ext/pex/dd/structure.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

constexpr ddElementProcs GenericProcs = {.create = ddCreateElement,
                                         .destroy = ddDestroyElement,
                                         .copy = ddCopyElement,
                                         .replace = ddReplaceElement,
                                         .inquire = ddInquireElement};
// Same operations as the generic row, but create, copy, replace and destroy also keep the links
// between parent and child.
constexpr ddElementProcs ExecuteStructureProcs = {.create = ddCreateExecuteStructureElement,
                                                  .destroy = ddDestroyExecuteStructureElement,
                                                  .copy = ddCopyExecuteStructureElement,
                                                  .replace = ddReplaceExecuteStructureElement,
                                                  .inquire = ddInquireExecuteStructureElement};

// The element's size must be set before this runs, as it is added to the total: an element of size
// 5 raises numElements by 1 and totalSize by 5. ddDestroyElement takes the same stored size off
// again.
void Count(ddStructureHandle *owner, ddElement *element) {
  element->pStruct = owner;
  owner->pStruct->numElements++;
  owner->pStruct->totalSize += element->elementSize;
}

}  // namespace

// ExecuteStructure is tested first because miOCProcsFor knows that type too; without the test its
// elements would get the generic row and no links.
const ddElementProcs *ddElementProcsFor(uint16_t elementType) {
  if (elementType == miOCExecuteStructure) return &ExecuteStructureProcs;
  return miOCProcsFor(elementType) ? &GenericProcs : nullptr;
}

// The type must be one that has procedures, since the lookup is used unchecked. Any parse failure
// is reported as an output command error, with the counts and *element untouched. Putting the
// element into the chain is left to the caller.
int ddCreateElement(ddStructureHandle *structure, const uint8_t *command, ddElement **element) {
  uint16_t type = PEXLoad16(command);
  ddElement *made = nullptr;
  if (miOCProcsFor(type)->parse(command, &made)) return PEXErrorCode(PEXOutputCommandError);
  made->elementType = type;
  made->elementSize = PEXLoad16(command + 2);
  Count(structure, made);
  *element = made;
  return ErrorSuccess;
}

// The size is read before the type's destroy procedure gets the element. Taking it out of the
// chain is the caller's part, as DeleteFromParent does.
void ddDestroyElement(ddStructureHandle *structure, ddElement *element) {
  ddStructure *s = structure->pStruct;
  s->numElements--;
  s->totalSize -= element->elementSize;
  miOCProcsFor(element->elementType)->destroy(element);
}

// The copy is counted in the destination, which becomes its owner; the source structure is not
// changed.
int ddCopyElement(ddElement *element, ddStructureHandle *destination, ddElement **copy) {
  ddElement *made = nullptr;
  if (miOCProcsFor(element->elementType)->copy(element, &made)) return ErrorBadAlloc;
  made->elementType = element->elementType;
  made->elementSize = element->elementSize;
  Count(destination, made);
  *copy = made;
  return ErrorSuccess;
}

int ddReplaceElement(ddStructureHandle *, ddElement *element, const uint8_t *command) {
  // Called only for a command of the element's type and size, so the
  // header and the counts stay.
  return miOCProcsFor(element->elementType)->replace(command, &element);
}

void ddInquireElement(const ddElement *element, uint8_t *destination) {
  miOCProcsFor(element->elementType)->inquire(element, destination);
}
