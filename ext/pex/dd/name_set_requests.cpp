// The name-set requests: CreateNameSet, CopyNameSet, FreeNameSet,
// GetNameSet and ChangeNameSet, whose names fill the rest of the request.
#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// The layout shared by the create, free and get requests: the header and one name set id.
struct NameSetRequest {
  PEXRequestHeader header;
  uint32_t nameSet;
};
// The structs mirror the request bytes, so padding or a changed field would shift the ids; the
// asserts pin the sizes.
static_assert(sizeof(NameSetRequest) == 8);

struct CopyNameSetRequest {
  PEXRequestHeader header;
  uint32_t source;
  uint32_t destination;
};
static_assert(sizeof(CopyNameSetRequest) == 12);

// Just the fixed 12 bytes. The names start right after them, so the size of this struct is also
// the offset of the first name.
struct ChangeNameSetRequest {
  PEXRequestHeader header;
  uint32_t nameSet;
  uint16_t action;
  uint16_t unused;
};
static_assert(sizeof(ChangeNameSetRequest) == 12);

ddNameSetHandle *FindNameSet(uint32_t id) {
  return static_cast<ddNameSetHandle *>(FindResourceByType(id, PEX.nameSetType));
}

int NameSetError(ClientRecord *client, uint32_t id) { return FailRequest(client, PEXErrorCode(PEXNameSetError), id); }

}  // namespace

// The handle is this function's to free until AddResource is called; from then on the resource
// table owns it, even when registration fails.
int PEXHandleCreateNameSet(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<NameSetRequest>(request).nameSet;
  ClientRecord *client = context->client;
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  auto *handle = static_cast<ddNameSetHandle *>(ServerAllocZeroed(sizeof(ddNameSetHandle)));
  if (!handle) return FailRequest(client, ErrorBadAlloc, 0);
  handle->id = id;
  // ddCreateNameSet releases its own set and lists on failure, so just the handle is left to free.
  if (ddCreateNameSet(handle)) {
    ServerFree(handle);
    return FailRequest(client, ErrorBadAlloc, 0);
  }
  // A failed AddResource has already released the set.
  if (!AddResource(id, PEX.nameSetType, handle)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

// Both ids are resolved before anything is written, so a bad destination changes nothing; with two
// bad ids the error names the source.
int PEXHandleCopyNameSet(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<CopyNameSetRequest>(request);
  ClientRecord *client = context->client;
  ddNameSetHandle *source = FindNameSet(fields.source);
  if (!source) return NameSetError(client, fields.source);
  ddNameSetHandle *destination = FindNameSet(fields.destination);
  if (!destination) return NameSetError(client, fields.destination);
  ddCopyNameSet(source, destination);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleFreeNameSet(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<NameSetRequest>(request).nameSet;
  ClientRecord *client = context->client;
  if (id == 0 || !FindNameSet(id)) return NameSetError(client, id);
  // A set that still has users outlives this request: it is marked freed and goes when its last
  // reference is dropped.
  ReleaseResource(id, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleGetNameSet(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<NameSetRequest>(request).nameSet;
  ClientRecord *client = context->client;
  ddNameSetHandle *handle = FindNameSet(id);
  if (!handle) return NameSetError(client, id);
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t count = 0;
  if (ddGetNameSet(handle, &count, reply)) return FailRequest(client, ErrorBadAlloc, 0);
  // The count is known once the names are appended, and reply->data is read again here in case
  // appending moved the buffer.
  PEXStore32(reply->data + 8, count);
  return PEXSendReply(context);
}

int PEXHandleChangeNameSet(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<ChangeNameSetRequest>(request);
  ClientRecord *client = context->client;
  ddNameSetHandle *handle = FindNameSet(fields.nameSet);
  if (!handle) return NameSetError(client, fields.nameSet);
  // The dispatcher refused requests shorter than the fixed part.
  uint32_t count = (context->currentRequestSize - sizeof fields) / 4;
  // Whatever follows the fixed part is names: a request of 20 bytes holds (20 - 12) / 4 = 2 of
  // them. With none, Replace empties the set.
  if (int error = ddChangeNameSet(handle, fields.action, count, request + sizeof fields))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}
