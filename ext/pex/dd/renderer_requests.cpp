// The renderer requests: CreateRenderer, FreeRenderer, ChangeRenderer,
// GetRendererAttributes, GetRendererDynamics, and rendering control
// (Begin/EndRendering, Begin/EndStructure, RenderOutputCommands,
// RenderNetwork, RenderElements, AccumulateState).  Resources are looked
// up in request order; before a renderer draws or validates its GCs its
// drawable is looked up afresh by id.
#include <memory>

#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/renderer_attributes.h"
#include "ext/pex/dd/structure_wire.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/output_commands.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// Decodes the renderer requests, checks what they name and passes them to the rendering functions.
// Each handler copies its fixed fields out, looks up the renderer and any other resource, and
// returns at the first failure with the error already sent. BeginRendering and RenderNetwork store
// a new drawable in the renderer; the steps that draw later find it again by the stored id.
// Structure levels, stored elements and accumulated state are accepted without effect while the
// renderer is idle, but their lookups are still checked first.
struct CreateRendererRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t renderer;
  uint32_t drawable;
  uint32_t itemMask;
};
// The handlers take the data after the fixed part from request + sizeof r, so a struct that grew
// by padding would shift the attribute values. The asserts below guard the other layouts in the
// same way.
static_assert(sizeof(CreateRendererRequest) == 20);

struct RendererMaskRequest {  // ChangeRenderer, GetRendererAttributes
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t renderer;
  uint32_t itemMask;
};
static_assert(sizeof(RendererMaskRequest) == 16);

struct RendererRequest {  // FreeRenderer, GetRendererDynamics, EndStructure
  PEXRequestHeader header;
  uint32_t renderer;
};
static_assert(sizeof(RendererRequest) == 8);

struct RendererAndIdRequest {  // BeginRendering, BeginStructure
  PEXRequestHeader header;
  uint32_t renderer;
  uint32_t id;
};
static_assert(sizeof(RendererAndIdRequest) == 12);

struct EndRenderingRequest {
  PEXRequestHeader header;
  uint32_t renderer;
  uint8_t flush;
  uint8_t unused[3];
};
static_assert(sizeof(EndRenderingRequest) == 12);

struct RenderOutputCommandsRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t renderer;
  uint32_t numCommands;
};
static_assert(sizeof(RenderOutputCommandsRequest) == 16);

struct RenderNetworkRequest {
  PEXRequestHeader header;
  uint32_t renderer;
  uint32_t drawable;
  uint32_t structure;
};
static_assert(sizeof(RenderNetworkRequest) == 16);

struct RenderElementsRequest {
  PEXRequestHeader header;
  uint32_t renderer;
  uint32_t structure;
  PEXWireRange range;
};
// Header, renderer and structure take 12 bytes, which leaves 16 for the range: two positions.
static_assert(sizeof(RenderElementsRequest) == 28);

struct AccumulateStateRequest {
  PEXRequestHeader header;
  uint32_t renderer;
  uint32_t numElementRefs;
};
static_assert(sizeof(AccumulateStateRequest) == 12);

// A structure id in the first four bytes and an element offset in the next four.
constexpr uint32_t ElementRefBytes = 8;


// On failure the error has already been sent with the bad id, and the callers just return the
// value. They rely on a non-null renderer after success.
int LookupRenderer(PEXClientContext *context, uint32_t id, ddRenderer **renderer) {
  *renderer = static_cast<ddRenderer *>(FindResourceByType(id, PEX.rendererType));
  return *renderer ? ErrorSuccess : FailRequest(context->client, PEXErrorCode(PEXRendererError), id);
}

int LookupDrawable(PEXClientContext *context, uint32_t id, DrawableHeader **drawable) {
  *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  return *drawable ? ErrorSuccess : FailRequest(context->client, ErrorBadDrawable, id);
}

// A drawable the renderer is to begin drawing into.
int CheckBeginning(PEXClientContext *context, ddRenderer *renderer, DrawableHeader *drawable) {
  // Tested before the caller stores the drawable, so a mismatch leaves the renderer on the one it
  // had.
  if (int error = ddCheckRendererDrawable(renderer, drawable)) return FailRequest(context->client, error, drawable->id);
  // A pick in progress is ended by its own requests, not by a rendering.
  if (renderer->state == ddRendererState::Picking)
    return FailRequest(context->client, PEXErrorCode(PEXRendererStateError), renderer->rendId);
  // States other than Picking pass, so a renderer that is already rendering may begin again.
  return ErrorSuccess;
}

// The renderer's drawable, looked up again before it is drawn into.
int Refresh(PEXClientContext *context, ddRenderer *renderer) {
  // On failure the renderer's drawable is null, and the error names the id that was looked up.
  int error = ddRefreshRendererDrawable(renderer);
  return error ? FailRequest(context->client, error, renderer->drawableId) : ErrorSuccess;
}

// Called with a failure that has an error set. An output command error carries the command's type
// and how many were done before it, in a 16-bit field: 70000 done is reported as 65535. Other
// errors go out without a value.
int RenderFailure(PEXClientContext *context, const ddRenderer *renderer, const ddRenderFailure &failure) {
  if (failure.error == PEXErrorCode(PEXOutputCommandError))
    return PEXOutputCommandFailure(context, renderer->rendId, failure.commandType,
                                   uint16_t(failure.done > 0xFFFF ? 0xFFFF : failure.done));
  return FailRequest(context->client, failure.error, 0);
}

struct RendererFree {
  void operator()(ddRenderer *renderer) const { ddFreeRenderer(renderer); }
};

}  // namespace

int PEXHandleCreateRenderer(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<CreateRendererRequest>(request);
  ClientRecord *client = context->client;
  // Checked first, before anything is allocated under the id.
  if (!IsNewIdAcceptable(r.renderer, client)) return FailRequest(client, ErrorBadIDChoice, r.renderer);
  DrawableHeader *drawable;
  if (int error = LookupDrawable(context, r.drawable, &drawable)) return error;
  // An input-only window cannot be drawn into. There is no example drawable to compare with yet,
  // so ddCheckRendererDrawable does not serve here.
  if (drawable->type == DrawableInputOnlyWindow || drawable->windowClass == WindowClassInputOnly)
    return FailRequest(client, ErrorBadMatch, r.drawable);
  // Owns the record until AddResource takes it, so the error returns in between free it with its
  // lists and references.
  std::unique_ptr<ddRenderer, RendererFree> renderer(ddAllocRenderer(r.renderer, drawable, client));
  if (!renderer) return FailRequest(client, ErrorBadAlloc, 0);
  const uint8_t *values = request + sizeof r;
  // The values follow the fixed fields; the length passed is what remains of the request after
  // them, 20 bytes less than the whole.
  if (int error = PEXApplyRendererAttributes(context, renderer.get(), r.itemMask, values,
                                             context->currentRequestSize - sizeof r))
    return error;
  // Comes after the attributes, so that it sees the client's values and not just the defaults.
  if (int error = ddInitRenderer(renderer.get())) return FailRequest(client, error, 0);
  // A failed AddResource has already freed the renderer.
  if (!AddResource(r.renderer, PEX.rendererType, renderer.release())) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleFreeRenderer(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<RendererRequest>(request).renderer;
  ddRenderer *renderer;
  // The lookup goes by renderer type, so an id of some other resource gets the renderer error
  // instead of being released.
  if (int error = LookupRenderer(context, id, &renderer)) return error;
  // The record goes with its resource, so renderer must not be used after this.
  ReleaseResource(id, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleChangeRenderer(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RendererMaskRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  // Changes reach the rendering context at the next rendering step.
  if (int error = PEXApplyRendererAttributes(context, renderer, r.itemMask, request + sizeof r,
                                             context->currentRequestSize - sizeof r))
    return error;
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleGetRendererAttributes(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RendererMaskRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  // Started after the lookup, the last step that can fail on the client's id. From here a failure
  // means the reply could not be built.
  PEXReplyBuffer *reply = PEXStartReply();
  if (ddWriteRendererAttributes(renderer, r.itemMask, reply)) return FailRequest(context->client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}

int PEXHandleGetRendererDynamics(PEXClientContext *context, uint8_t *request) {
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, PEXRequestFields<RendererRequest>(request).renderer, &renderer))
    return error;
  // Filled by the call below: the change bits of the tables, of the name sets and of the
  // attributes.
  uint32_t tables, namesets, attributes;
  ddGetRendererDynamics(renderer, &tables, &namesets, &attributes);
  PEXReplyBuffer *reply = PEXStartReply();
  // The first 8 bytes of an X reply are its common header, so the three masks follow at 8, 12 and
  // 16.
  PEXStore32(reply->data + 8, tables);
  PEXStore32(reply->data + 12, namesets);
  PEXStore32(reply->data + 16, attributes);
  return PEXSendReply(context);
}

int PEXHandleBeginRendering(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RendererAndIdRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  DrawableHeader *drawable;
  if (int error = LookupDrawable(context, r.id, &drawable)) return error;
  if (int error = CheckBeginning(context, renderer, drawable)) return error;
  // Pointer and id are stored together. The pointer serves this request; the id is what Refresh
  // looks up in later ones.
  renderer->drawable = drawable;
  renderer->drawableId = r.id;
  if (int error = ddBeginRendering(renderer, drawable)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleEndRendering(PEXClientContext *context, uint8_t *request) {
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, PEXRequestFields<EndRenderingRequest>(request).renderer, &renderer))
    return error;
  // No refresh of the drawable here: a rendering can be ended even when its window has been
  // destroyed meanwhile.
  ddEndRendering(renderer);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleBeginStructure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RendererAndIdRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  // A level opened on an idle renderer is ignored with success, and so is its end. The renderer id
  // has been checked by then, so a wrong one is still an error.
  if (renderer->state == ddRendererState::Idle) return FinishRequest(context->client, ErrorSuccess);
  // Precedes the opening, so a lost drawable leaves the current path without a new level.
  if (int error = Refresh(context, renderer)) return error;
  if (int error = ddBeginStructure(renderer, r.id)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleEndStructure(PEXClientContext *context, uint8_t *request) {
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, PEXRequestFields<RendererRequest>(request).renderer, &renderer))
    return error;
  if (renderer->state == ddRendererState::Idle) return FinishRequest(context->client, ErrorSuccess);
  if (int error = Refresh(context, renderer)) return error;
  if (int error = ddEndStructure(renderer)) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleRenderOutputCommands(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RenderOutputCommandsRequest>(request);
  constexpr uint64_t CommandsAt = sizeof r;
  uint16_t badType = 0;
  // The commands are measured against the request's length before anything reads them. This
  // precedes the renderer lookup, so a malformed list is reported even when the renderer id is
  // wrong too; the error therefore carries the id as sent and a done count of 0.
  if (!PEXOutputCommandsFit(request, context->currentRequestSize, CommandsAt, r.numCommands, &badType))
    return PEXOutputCommandFailure(context, r.renderer, badType, 0);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  if (int error = Refresh(context, renderer)) return error;
  // Runs over the whole list before the first command is rendered, so an error found here leaves
  // nothing half drawn.
  if (int error = PEXCheckExecutedStructures(context, request + CommandsAt, r.numCommands)) return error;
  // Unlike the checks above, this can fail partway: commands before the failing one have taken
  // effect, and the failure's count tells how many.
  ddRenderFailure failure = ddRenderOutputCommands(renderer, request + CommandsAt, r.numCommands);
  if (failure.error) return RenderFailure(context, renderer, failure);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleRenderNetwork(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RenderNetworkRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  ddStructureHandle *structure;
  // The structure is looked up before the drawable, so with both ids wrong the client hears about
  // the structure.
  if (int error = PEXLookupStructure(context, r.structure, &structure)) return error;
  DrawableHeader *drawable;
  if (int error = LookupDrawable(context, r.drawable, &drawable)) return error;
  if (int error = CheckBeginning(context, renderer, drawable)) return error;
  renderer->drawable = drawable;
  renderer->drawableId = r.drawable;
  // The error is kept instead of returned, so that the end below runs in every case.
  int error = ddBeginRendering(renderer, drawable);
  ddRenderFailure failure = {};
  if (!error) {
    // The network's root, executed as one immediate ExecuteStructure.
    uint8_t command[8];
    // The command in its stored form: a 16-bit type, a 16-bit length in four-byte words, then the
    // structure id. The length 2 covers all 8 bytes.
    PEXStore16(command, miOCExecuteStructure);
    PEXStore16(command + 2, 2);
    PEXStore32(command + 4, r.structure);
    failure = ddRenderOutputCommands(renderer, command, 1);
  }
  // Runs after a failed beginning or a failed command as well, so the request does not leave its
  // rendering open. The errors are answered after it.
  ddEndRendering(renderer);
  // When the beginning failed, no command was run and failure is still zero, so this error is the
  // one to send.
  if (error) return FailRequest(context->client, error, 0);
  if (failure.error) return RenderFailure(context, renderer, failure);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleRenderElements(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<RenderElementsRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  ddStructureHandle *structure;
  if (int error = PEXLookupStructure(context, r.structure, &structure)) return error;
  uint32_t from, to;
  // Resolved ahead of the idle test, so a bad range is a BadValue even when nothing would be
  // drawn. From here on from and to are plain element offsets.
  if (ddResolveRange(structure->pStruct, r.range.first.Position(), r.range.last.Position(), &from, &to))
    return FailRequest(context->client, ErrorBadValue, 0);
  if (renderer->state == ddRendererState::Idle) return FinishRequest(context->client, ErrorSuccess);
  if (int error = Refresh(context, renderer)) return error;
  ddRenderFailure failure = ddRenderElements(renderer, structure, from, to);
  if (failure.error) return RenderFailure(context, renderer, failure);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleAccumulateState(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<AccumulateStateRequest>(request);
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, r.renderer, &renderer)) return error;
  // The count comes from the client, so it is tested against the request's length before the loop
  // reads by it. Three references need 12 + 3 * 8 = 36 bytes.
  if (!FitsWithin(sizeof r, r.numElementRefs, ElementRefBytes, context->currentRequestSize))
    return FailRequest(context->client, ErrorBadLength, 0);
  // Has to be freed on each of the returns below, hence the owning pointer.
  std::unique_ptr<PEXTypedList, void (*)(PEXTypedList *)> path(PEXTypedListCreate(PEXListElementRefs),
                                                                PEXTypedListFree);
  if (!path) return FailRequest(context->client, ErrorBadAlloc, 0);
  const uint8_t *at = request + sizeof r;
  for (uint32_t i = 0; i < r.numElementRefs; i++, at += ElementRefBytes) {
    ddStructureHandle *structure;
    // The lookup sends its own error, so the value is returned as it is; the entries gathered so
    // far go with the list.
    if (int error = PEXLookupStructure(context, PEXLoad32(at), &structure)) return error;
    // The path keeps the structure found, not its id. The list lives no longer than this request.
    const ddElementRef entry = {structure, PEXLoad32(at + 4)};
    if (PEXTypedListAdd(&entry, 1, path.get())) return FailRequest(context->client, ErrorBadAlloc, 0);
  }
  // Each structure existing is not enough: the entries must also follow one another as a path.
  // Tested before the idle return, so a broken path is reported in either state; a list without
  // entries goes through the same test.
  if (int error = ddValidateStructurePath(path.get())) return FailRequest(context->client, error, 0);
  if (renderer->state == ddRendererState::Idle) return FinishRequest(context->client, ErrorSuccess);
  if (int error = Refresh(context, renderer)) return error;
  // Reads the path during the call; the list is freed when the handler returns.
  if (int error = ddAccumulateState(renderer, path.get())) return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}
