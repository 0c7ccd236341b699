// The search-context requests: CreateSearchContext, CopySearchContext,
// FreeSearchContext, GetSearchContext, ChangeSearchContext and
// SearchNetwork.
#include "ext/pex/dd/search_context.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// CreateSearchContext, GetSearchContext and ChangeSearchContext.
struct SearchContextRequest {
  // Four bytes of header, two of float format, two unused, then the context id at 8 and the item
  // mask at 12. The item values begin right behind, at byte 16, so a field added here would shift
  // where ParseList starts reading.
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t unused;
  uint32_t context;
  uint32_t itemMask;
};
static_assert(sizeof(SearchContextRequest) == 16);

struct CopySearchContextRequest {
  PEXRequestHeader header;
  uint32_t source;
  uint32_t destination;
  uint32_t itemMask;
};
static_assert(sizeof(CopySearchContextRequest) == 16);

// FreeSearchContext and SearchNetwork.
struct SearchContextIdRequest {
  PEXRequestHeader header;
  uint32_t context;
};
static_assert(sizeof(SearchContextIdRequest) == 8);

constexpr uint32_t NumItemsAt = 8;  // SearchNetwork's count in the reply header

// Null when the id names no resource of the search-context type. The lookup is by type, which is
// what makes the cast valid.
ddSearchContext *FindSearchContext(uint32_t id) {
  return static_cast<ddSearchContext *>(FindResourceByType(id, PEX.searchContextType));
}

// Hands back FailRequest's result, so a handler can return it directly; the id goes along as the
// offending resource.
int SearchContextError(ClientRecord *client, uint32_t id) {
  return FailRequest(client, PEXErrorCode(PEXSearchContextError), id);
}

// The values are whatever the request holds past its 16 fixed bytes: a request of 24 bytes leaves
// a size of 8. The parser needs that size to tell a list that ends before its mask is satisfied.
int ParseList(PEXClientContext *context, ddSearchContext *search, uint32_t mask, uint8_t *request,
              uint32_t *badId) {
  uint8_t *values = request + sizeof(SearchContextRequest);
  uint64_t size = context->currentRequestSize - sizeof(SearchContextRequest);
  return PEXParseSearchContextAttributes(search, mask, values, size, badId);
}

}  // namespace

int PEXHandleCreateSearchContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<SearchContextRequest>(request);
  ClientRecord *client = context->client;
  if (!IsNewIdAcceptable(fields.context, client)) return FailRequest(client, ErrorBadIDChoice, fields.context);
  // Until AddResource takes it, the context belongs to this handler, so a failed parse has to free
  // it here. Items applied before the failing one vanish with it.
  ddSearchContext *search = ddCreateSearchContext(fields.context);
  if (!search) return FailRequest(client, ErrorBadAlloc, 0);
  uint32_t badId = 0;
  if (int error = ParseList(context, search, fields.itemMask, request, &badId)) {
    ddFreeSearchContext(search);
    return FailRequest(client, error, badId);
  }
  // A failed AddResource has already released the context.
  if (!AddResource(fields.context, PEX.searchContextType, search)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleCopySearchContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<CopySearchContextRequest>(request);
  ClientRecord *client = context->client;
  // The source is looked up first, so when both ids are bad the error names the source.
  ddSearchContext *source = FindSearchContext(fields.source);
  if (!source) return SearchContextError(client, fields.source);
  ddSearchContext *destination = FindSearchContext(fields.destination);
  if (!destination) return SearchContextError(client, fields.destination);
  if (ddCopySearchContext(source, destination, fields.itemMask)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleFreeSearchContext(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<SearchContextIdRequest>(request).context;
  ClientRecord *client = context->client;
  if (id == 0 || !FindSearchContext(id)) return SearchContextError(client, id);
  // The release goes through the resource table, so the id disappears together with the context.
  ReleaseResource(id, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleGetSearchContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<SearchContextRequest>(request);
  ClientRecord *client = context->client;
  ddSearchContext *search = FindSearchContext(fields.context);
  if (!search) return SearchContextError(client, fields.context);
  PEXReplyBuffer *reply = PEXStartReply();
  // Items are written in bit order whatever the client had in mind. After a successful search the
  // start path item is the path found, not the one the client set.
  if (ddWriteSearchContextItems(search, fields.itemMask, reply)) return FailRequest(client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}

int PEXHandleChangeSearchContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<SearchContextRequest>(request);
  ClientRecord *client = context->client;
  ddSearchContext *search = FindSearchContext(fields.context);
  if (!search) return SearchContextError(client, fields.context);
  uint32_t badId = 0;
  // Nothing is rolled back on an error. With mask 0x12 (distance and start path), an unknown
  // structure in the path fails the request, yet the new distance stays in force.
  if (int error = ParseList(context, search, fields.itemMask, request, &badId))
    return FailRequest(client, error, badId);
  return FinishRequest(client, ErrorSuccess);
}

// Repeating the request steps from one primitive to the next, because the path found becomes the
// start path. A search that finds nothing empties the path, so the following request gets a Path
// error until a new start path is set.
int PEXHandleSearchNetwork(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<SearchContextIdRequest>(request).context;
  ClientRecord *client = context->client;
  ddSearchContext *search = FindSearchContext(id);
  if (!search) return SearchContextError(client, id);
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t count = 0;
  if (int error = ddSearchNetwork(search, client, &count, reply)) return FailRequest(client, error, 0);
  // Counts path entries, not bytes: a path of 3 entries stores 3 and is followed by 24 bytes of id
  // and offset pairs. A search without a match stores 0 and still sends a reply.
  PEXStore32(reply->data + NumItemsAt, count);
  return PEXSendReply(context);
}
