// The structure requests: creating, copying and destroying structures,
// their information and elements, the editing mode and element pointer,
// labels, element search, storing, deleting and copying elements.  Each
// looks its structures up first (the Structure error with the id) and
// answers errors of the store with 0 as the value.
#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/structure_wire.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/output_commands.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// Byte offset of the first command, right behind the request's fixed fields. The length check, the
// check of executed structures and the store all start from it, so the three read the same bytes.
constexpr uint64_t CommandsAt = sizeof(PEXStoreElementsRequest);

}  // namespace

// Every ExecuteStructure command names a structure that exists.
int PEXCheckExecutedStructures(PEXClientContext *context, const uint8_t *command, uint32_t count) {
  // The second 16-bit field of a command is its length in 4-byte words, so a length of 2 moves on
  // by 8 bytes. Nothing here compares that with the end of the request: PEXHandleStoreElements
  // runs PEXOutputCommandsFit over the same commands first, and another caller must do likewise.
  for (uint32_t i = 0; i < count; i++, command += 4 * uint64_t(PEXLoad16(command + 2))) {
    if (PEXLoad16(command) != 75 || PEXLoad16(command + 2) != 2) continue;
    ddStructureHandle *child;
    // The lookup has already reported the unknown id, so its result is passed up as it is and the
    // remaining commands are not looked at.
    if (int error = PEXLookupStructure(context, PEXLoad32(command + 4), &child)) return error;
  }
  return ErrorSuccess;
}

// On failure the error has gone out through FailRequest and *handle is null. Callers return the
// result directly; another FailRequest would report the same request twice.
int PEXLookupStructure(PEXClientContext *context, uint32_t id, ddStructureHandle **handle) {
  *handle = static_cast<ddStructureHandle *>(FindResourceByType(id, PEX.structureType));
  return *handle ? ErrorSuccess : FailRequest(context->client, PEXErrorCode(PEXStructureError), id);
}

// Ownership moves in steps: until ddCreateStructure succeeds the handle is freed here, and from
// AddResource on it belongs to the resource table. The id is checked before anything is allocated,
// so a bad one leaves nothing to undo.
int PEXHandleCreateStructure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXIdRequest>(request);
  if (!IsNewIdAcceptable(r.id, context->client)) return FailRequest(context->client, ErrorBadIDChoice, r.id);
  auto *handle = static_cast<ddStructureHandle *>(ServerAllocZeroed(sizeof(ddStructureHandle)));
  if (!handle) return FailRequest(context->client, ErrorBadAlloc, 0);
  handle->sid = r.id;
  // A failed ddCreateStructure has released its own parts and set pStruct to null, but the handle
  // was allocated here and is still this function's to free.
  if (ddCreateStructure(handle)) {
    ServerFree(handle);
    return FailRequest(context->client, ErrorBadAlloc, 0);
  }
  // A failure has already run the delete procedure.
  if (!AddResource(r.id, PEX.structureType, handle)) return FailRequest(context->client, ErrorBadAlloc, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleCopyStructure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXTwoIdRequest>(request);
  ddStructureHandle *source;
  if (int error = PEXLookupStructure(context, r.first, &source)) return error;
  ddStructureHandle *destination;
  if (int error = PEXLookupStructure(context, r.second, &destination)) return error;
  // What an error leaves behind depends on its source: the link check refuses while the
  // destination still has its elements, whereas copying fails after they were deleted. Naming one
  // structure twice succeeds and changes nothing.
  if (int error = ddCopyStructure(source, destination)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleDestroyStructures(PEXClientContext *context, uint8_t *request) {
  uint32_t count = PEXRequestFields<PEXCountRequest>(request).count;
  // The id list must lie inside the request before the loop reads it: a count of 3 needs 12 bytes
  // after the fixed fields.
  if (!FitsWithin(sizeof(PEXCountRequest), count, 4, context->currentRequestSize))
    return FailRequest(context->client, ErrorBadLength, 0);
  // Ids are handled one at a time in request order, so an unknown id ends the request with those
  // before it already destroyed. An id listed twice fails on its second turn, since its resource
  // is gone by then.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t id = PEXLoad32(request + sizeof(PEXCountRequest) + 4 * uint64_t(i));
    ddStructureHandle *structure;
    if (int error = PEXLookupStructure(context, id, &structure)) return error;
    ReleaseResource(id, 0);
  }
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleGetStructureInfo(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXGetStructureInfoRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  ddStructure *s = handle->pStruct;
  PEXReplyBuffer *reply = PEXStartReply();
  PEXStore16(reply->data + 8, s->editMode);
  PEXStore32(reply->data + 12, s->currOffset);
  PEXStore32(reply->data + 16, s->numElements);
  // The total is wider than the reply's 32-bit field, so it is capped instead of losing its upper
  // bits: 2^32 + 8 would otherwise be answered as 8.
  PEXStore32(reply->data + 20, uint32_t(s->totalSize > UINT32_MAX ? UINT32_MAX : s->totalSize));
  PEXStore16(reply->data + 24, s->parents->count ? 1 : 0);
  return PEXSendReply(context);
}

int PEXHandleGetElementInfo(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXRangeRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  uint32_t from, to;
  if (ddResolveRange(handle->pStruct, r.range.first.Position(), r.range.last.Position(), &from, &to))
    return FailRequest(context->client, ErrorBadValue, 0);
  // An empty range comes back from ddResolveRange as 1..0 and counts 0; 3..5 counts 3, which takes
  // 12 bytes of reply at 4 per element.
  uint32_t count = from <= to ? to - from + 1 : 0;
  PEXReplyBuffer *reply = PEXStartReply();
  uint8_t *at = PEXReplyAppend(reply, 4 * uint64_t(count));
  if (!at) return FailRequest(context->client, ErrorBadAlloc, 0);
  // One lookup serves the whole range, as the loop then follows next. The null of an empty range
  // is not followed because the loop makes no turn.
  ddElement *e = count ? ddElementAt(handle->pStruct, from) : nullptr;
  for (uint32_t i = 0; i < count; i++, e = e->next, at += 4) {
    PEXStore16(at, e->elementType);
    PEXStore16(at + 2, e->elementSize);
  }
  PEXStore32(reply->data + 8, count);
  return PEXSendReply(context);
}

// Goes over the elements twice: first to add up their sizes, then to let each element's inquire
// procedure write into the room gained. Elements of 2 and 5 words need 8 + 20 = 28 bytes.
int PEXHandleFetchElements(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXRangeRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  ddStructure *s = handle->pStruct;
  uint32_t from, to;
  if (ddResolveRange(s, r.range.first.Position(), r.range.last.Position(), &from, &to))
    return FailRequest(context->client, ErrorBadValue, 0);
  uint32_t count = from <= to ? to - from + 1 : 0;
  ddElement *first = count ? ddElementAt(s, from) : nullptr;
  // The whole reply is made room for at once.
  CheckedSize bytes;
  ddElement *e = first;
  for (uint32_t i = 0; i < count; i++, e = e->next) bytes = bytes + uint64_t(e->elementSize) * 4;
  PEXReplyBuffer *reply = PEXStartReply();
  // A total above PEXMaxReplyBytes skips the append and leaves the pointer null, so an oversized
  // answer ends as BadAlloc just like a failed append.
  uint8_t *at = bytes.fits(PEXMaxReplyBytes) ? PEXReplyAppend(reply, bytes.value()) : nullptr;
  if (!at && count) return FailRequest(context->client, ErrorBadAlloc, 0);
  e = first;
  for (uint32_t i = 0; i < count; i++, e = e->next) {
    ddElementProcsFor(e->elementType)->inquire(e, at);
    // Relies on inquire having filled exactly elementSize words, the figure summed in the first
    // pass; if the two differed, later elements would land in the wrong place.
    at += uint64_t(e->elementSize) * 4;
  }
  PEXStore32(reply->data + 8, count);
  return PEXSendReply(context);
}

int PEXHandleSetEditingMode(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXSetEditingModeRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  // The mode is unsigned, so one comparison covers the whole range. ddStoreElements reads the
  // stored value at the next store; elements already present are not affected.
  if (r.mode > uint16_t(ddEditMode::Replace)) return FailRequest(context->client, ErrorBadValue, 0);
  handle->pStruct->editMode = r.mode;
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetElementPointer(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXSetElementPointerRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  uint32_t p;
  // An unknown whence is the one failure here. An offset past either end is clamped: Beginning
  // plus 9 in a structure of 5 elements gives 5.
  if (ddResolveElementPosition(handle->pStruct, r.position.Position(), &p))
    return FailRequest(context->client, ErrorBadValue, 0);
  if (p != handle->pStruct->currOffset) ddSetCurrentElement(handle->pStruct, p);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleSetElementPointerAtLabel(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXSetElementPointerAtLabelRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  ddStructure *s = handle->pStruct;
  uint32_t found;
  // The search starts after the current element, so a pointer already resting on this label goes
  // on to the next one like it. When none follows, the pointer stays where it was.
  if (!ddFindLabel(s, r.label, s->currOffset + 1, &found))
    return FailRequest(context->client, PEXErrorCode(PEXLabelError), 0);
  // Signed 64-bit arithmetic lets the sum pass either end before it is clamped: a label at 4 with
  // offset -6 gives -2 and so 0; with offset 3 in a structure of 6 elements it gives 7 and so 6.
  int64_t p = int64_t(found) + r.offset;
  ddSetCurrentElement(s, p < 0 ? 0 : p > int64_t(s->numElements) ? s->numElements : uint32_t(p));
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleElementSearch(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXElementSearchRequest>(request);
  // The excluded types start after the included list and its padding: 3 included types take 6
  // bytes, padded to 8.
  uint64_t excludedAt = sizeof r + PEXPadded(2 * uint64_t(r.numIncluded));
  if (!FitsWithin(sizeof r, r.numIncluded, 2, context->currentRequestSize) ||
      !FitsWithin(excludedAt, r.numExcluded, 2, context->currentRequestSize))
    return FailRequest(context->client, ErrorBadLength, 0);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  uint32_t p, found = 0;
  if (ddResolveElementPosition(handle->pStruct, r.position.Position(), &p))
    return FailRequest(context->client, ErrorBadValue, 0);
  ddSearchStatus status = ddElementSearch(handle->pStruct, p, r.direction, {request + sizeof r, r.numIncluded},
                                          {request + excludedAt, r.numExcluded}, &found);
  PEXReplyBuffer *reply = PEXStartReply();
  PEXStore16(reply->data + 8, uint16_t(status));
  // 0 is also the position of the head, which a search can find, so the status and not this field
  // tells whether anything matched.
  PEXStore32(reply->data + 12, status == ddSearchStatus::Found ? found : 0);
  return PEXSendReply(context);
}

int PEXHandleStoreElements(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXStoreElementsRequest>(request);
  uint16_t badType = 0;
  // This comes first because the later steps move through the commands by the lengths they carry.
  // Nothing is stored yet, hence the count of 0.
  if (!PEXOutputCommandsFit(request, context->currentRequestSize, CommandsAt, r.numCommands, &badType))
    return PEXOutputCommandFailure(context, r.sid, badType, 0);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  // Every executed id is looked up before the first command is stored, so an unknown one leaves
  // the structure unchanged.
  if (int error = PEXCheckExecutedStructures(context, request + CommandsAt, r.numCommands)) return error;
  ddStoreFailure failure = ddStoreElements(handle, {request + CommandsAt, r.numCommands});
  // Elements stored before the failing command stay in the structure.
  if (failure.error) return PEXOutputCommandFailure(context, r.sid, failure.commandType, failure.count);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleDeleteElements(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXDeleteElementsRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  uint32_t from, to;
  if (ddResolveRange(handle->pStruct, r.range.first.Position(), r.range.last.Position(), &from, &to))
    return FailRequest(context->client, ErrorBadValue, 0);
  // An empty range, such as 0..0 resolved to 1..0, passes through without a deletion, a pointer
  // move or an error.
  ddDeleteRange(handle, from, to);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleDeleteElementsToLabel(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXDeleteElementsToLabelRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  uint32_t p;
  if (ddResolveElementPosition(handle->pStruct, r.position.Position(), &p))
    return FailRequest(context->client, ErrorBadValue, 0);
  if (int error = ddDeleteElementsToLabel(handle, p, r.label)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleDeleteBetweenLabels(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXDeleteBetweenLabelsRequest>(request);
  ddStructureHandle *handle;
  if (int error = PEXLookupStructure(context, r.sid, &handle)) return error;
  ddStructure *s = handle->pStruct;
  uint32_t first;
  // label1 is sought after the element pointer and label2 after label1; both labels stay. With the
  // pointer at 2 and the labels at 4 and 7, elements 5 and 6 go and the pointer ends on 4. If
  // either label is missing, nothing is deleted and the pointer does not move.
  if (!ddFindLabel(s, r.label1, s->currOffset + 1, &first))
    return FailRequest(context->client, PEXErrorCode(PEXLabelError), 0);
  if (int error = ddDeleteElementsToLabel(handle, first, r.label2)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleCopyElements(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PEXCopyElementsRequest>(request);
  ddStructureHandle *source;
  if (int error = PEXLookupStructure(context, r.source, &source)) return error;
  ddStructureHandle *destination;
  if (int error = PEXLookupStructure(context, r.destination, &destination)) return error;
  uint32_t from, to, position;
  // The range is resolved against the source's pointer and count, the insertion point against the
  // destination's. Both are settled before copying starts, which moves the destination's pointer
  // and would shift a Current position when the two are one structure.
  if (ddResolveRange(source->pStruct, r.range.first.Position(), r.range.last.Position(), &from, &to) ||
      ddResolveElementPosition(destination->pStruct, r.position.Position(), &position))
    return FailRequest(context->client, ErrorBadValue, 0);
  if (int error = ddCopyElements(source, from, to, destination, position))
    return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}
