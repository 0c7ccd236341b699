// Client contexts: made by a client's first PEX request, registered as a
// resource of the client so that they go when its resources go.  The id
// comes from FakeClientID, so no other resource can stand under it, and the
// context is found through the client's slot of PEX.contexts, which only
// the context's own delete procedure empties.
#include "allocator.h"
#include "ext/pex/protocol/pex_protocol.h"

PEXClientContext *PEXCreateClientContext(ClientRecord *client) {
  auto *context = static_cast<PEXClientContext *>(ServerAllocZeroed(sizeof(PEXClientContext)));
  if (!context) return nullptr;
  context->client = client;
  context->id = FakeClientID(client->index);
  context->path = PEXRequestPath::Native;
  context->convertProcs = &context->procs;
  if (client->swapped) {
    context->procs.swap2 = context->replyProcs.swap2 = PEXSwap2;
    context->procs.swap4 = context->replyProcs.swap4 = PEXSwap4;
  }
  // A failed AddResource has already run the delete procedure on the record.
  if (!AddResource(context->id, PEX.clientContextType, context)) return nullptr;
  PEX.contexts[client->index] = context;
  return context;
}

int PEXDeleteClientContextResource(void *value, ResourceId) {
  auto *context = static_cast<PEXClientContext *>(value);
  if (!context) return 0;
  int index = context->client->index;
  if (PEX.contexts[index] == context) {
    PEX.contexts[index] = nullptr;
    // The next client at this index starts without a float format.
    PEX.storedFloatFormat[index] = PEXFormatNone;
  }
  ServerFree(context);
  return 0;
}
