// Copying and replacing output-command elements.  A copy is the element's
// command, as inquire writes it, parsed again: it owns fresh lists and
// nested blocks, and is exactly what storing the fetched command would
// make.  A replace rebuilds the form inside the old block when the new
// form fits it; otherwise the store makes a new element.
#include <cstring>

#include "allocator.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

int miCopyOC(const ddElement *element, ddElement **copy) {
  const miOCProcs *procs = miOCProcsFor(element->elementType);
  uint64_t bytes = uint64_t(element->elementSize) * 4;
  auto *command = static_cast<uint8_t *>(ServerAllocZeroed(long(bytes)));
  if (!command) return ErrorBadAlloc;
  procs->inquire(element, command);
  *copy = nullptr;
  int error = procs->parse(command, copy);
  ServerFree(command);
  // The command was a valid one when it was stored; only memory can fail.
  return error ? ErrorBadAlloc : ErrorSuccess;
}

int miReplaceOC(const uint8_t *command, ddElement **element) {
  if (!*element) return ErrorBadAlloc;
  return miOCProcsFor(PEXLoad16(command))->parse(command, element);
}

int miReplaceOCNested(const uint8_t *, ddElement **) { return ErrorBadAlloc; }
