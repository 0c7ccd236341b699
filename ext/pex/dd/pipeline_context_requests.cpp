// The pipeline-context requests: CreatePipelineContext,
// CopyPipelineContext, FreePipelineContext, GetPipelineContext and
// ChangePipelineContext, and the context's delete procedure.
#include "allocator.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// CreatePipelineContext, ChangePipelineContext and GetPipelineContext.
struct PipelineContextRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t unused;
  uint32_t context;
  uint32_t itemMask[3];
};
// The fixed part is 4 + 2 + 2 + 4 + 12 = 24 bytes. Create and Change take the attribute values
// from request + sizeof fields, so padding or an added field would shift every value read.
static_assert(sizeof(PipelineContextRequest) == 24);

struct CopyPipelineContextRequest {
  PEXRequestHeader header;
  uint32_t source;
  uint32_t destination;
  uint32_t itemMask[3];
};
static_assert(sizeof(CopyPipelineContextRequest) == 24);

struct FreePipelineContextRequest {
  PEXRequestHeader header;
  uint32_t context;
};
static_assert(sizeof(FreePipelineContextRequest) == 8);

// The lookup is by type as well as id, which is what makes the cast valid. Callers treat null as a
// bad context id.
ddPipelineContext *FindContext(uint32_t id) {
  return static_cast<ddPipelineContext *>(FindResourceByType(id, PEX.pipelineContextType));
}

int ContextError(ClientRecord *client, uint32_t id) {
  return FailRequest(client, PEXErrorCode(PEXPipelineContextError), id);
}

// Only the first two words of the request's mask are carried over; bits set in the third have no
// effect in any of these requests.
ddItemMask MaskOf(const uint32_t (&words)[3]) { return {{words[0], words[1]}}; }

// Frees what the context owns before the record that points to it. It tells no renderer, so it
// suits a context nobody uses yet, or one whose users were dropped first, as the delete procedure
// does.
void FreeContext(ddPipelineContext *pc) {
  PEXTypedListFree(pc->rendRefs);
  ddFreePipelineAttributes(&pc->attributes);
  ServerFree(pc);
}

// A context with the default block: null when memory runs out.
ddPipelineContext *NewContext(uint32_t id) {
  auto *pc = static_cast<ddPipelineContext *>(ServerAllocZeroed(sizeof(ddPipelineContext)));
  if (!pc) return nullptr;
  pc->pcId = id;
  // The list starts empty; renderers add themselves when they take the context.
  pc->rendRefs = PEXTypedListCreate(PEXListReferrers);
  pc->pPCAttr = &pc->attributes;
  ddDefaultPipelineAttributes(&pc->attributes);
  // Default filling reports no result here, so a failed allocation shows only as a null member.
  // The zeroed record keeps members that were never set null for FreeContext.
  if (!pc->rendRefs || !pc->attributes.modelClipVolume || !pc->attributes.lightState) {
    FreeContext(pc);
    return nullptr;
  }
  return pc;
}

}  // namespace

int PEXDeletePipelineContextResource(void *value, ResourceId) {
  auto *pc = static_cast<ddPipelineContext *>(value);
  if (!pc) return 0;
  // This must come before FreeContext, which frees both the list walked here and the attribute
  // block the renderers point to through the context.
  ddDropPipelineContextUsers(pc->rendRefs, pc->pcId);
  FreeContext(pc);
  return 0;
}

int PEXHandleCreatePipelineContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<PipelineContextRequest>(request);
  ClientRecord *client = context->client;
  // The id is checked before anything is allocated, so this refusal has nothing to undo.
  if (!IsNewIdAcceptable(fields.context, client)) return FailRequest(client, ErrorBadIDChoice, fields.context);
  ddPipelineContext *pc = NewContext(fields.context);
  if (!pc) return FailRequest(client, ErrorBadAlloc, 0);
  uint8_t *values = request + sizeof fields;
  uint64_t size = context->currentRequestSize - sizeof fields;
  // The values overwrite the defaults NewContext filled in, so items outside the mask keep their
  // default. The context is not registered yet, so a failure frees it directly instead of going
  // through the resource's delete procedure.
  if (int error = PEXParsePipelineContextAttributes(context, pc->pPCAttr, MaskOf(fields.itemMask), values, size)) {
    FreeContext(pc);
    return FailRequest(client, error, 0);
  }
  // A failed AddResource has already released the context.
  if (!AddResource(fields.context, PEX.pipelineContextType, pc)) return FailRequest(client, ErrorBadAlloc, 0);
  // From here the resource table holds the context, and it goes through
  // PEXDeletePipelineContextResource.
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleCopyPipelineContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<CopyPipelineContextRequest>(request);
  ClientRecord *client = context->client;
  // Both ids are resolved before any item is copied, so a bad destination leaves everything as it
  // was. The error carries whichever id failed, the source being tested first.
  ddPipelineContext *source = FindContext(fields.source);
  if (!source) return ContextError(client, fields.source);
  ddPipelineContext *destination = FindContext(fields.destination);
  if (!destination) return ContextError(client, fields.destination);
  if (ddCopyPipelineItems(source->pPCAttr, destination->pPCAttr, MaskOf(fields.itemMask)))
    return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleFreePipelineContext(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<FreePipelineContextRequest>(request).context;
  ClientRecord *client = context->client;
  if (id == 0 || !FindContext(id)) return ContextError(client, id);
  // The context is not freed here: releasing the id runs the delete procedure, which detaches the
  // renderers first.
  ReleaseResource(id, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleGetPipelineContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<PipelineContextRequest>(request);
  ClientRecord *client = context->client;
  ddPipelineContext *pc = FindContext(fields.context);
  if (!pc) return ContextError(client, fields.context);
  PEXReplyBuffer *reply = PEXStartReply();
  // Items are appended to the started reply, and it is sent only once all of them fit; otherwise
  // the client gets the error in its place.
  if (ddWritePipelineItems(pc->pPCAttr, MaskOf(fields.itemMask), reply)) return FailRequest(client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}

int PEXHandleChangePipelineContext(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<PipelineContextRequest>(request);
  ClientRecord *client = context->client;
  ddPipelineContext *pc = FindContext(fields.context);
  if (!pc) return ContextError(client, fields.context);
  uint8_t *values = request + sizeof fields;
  uint64_t size = context->currentRequestSize - sizeof fields;
  // Renderers read the block when they next begin rendering.
  if (int error = PEXParsePipelineContextAttributes(context, pc->pPCAttr, MaskOf(fields.itemMask), values, size))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}
