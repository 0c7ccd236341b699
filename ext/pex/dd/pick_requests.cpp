// The pick requests of a renderer: BeginPickOne, EndPickOne, PickOne,
// BeginPickAll, EndPickAll and PickAll.  Resources are looked up in
// request order; the pick record must lie within the request.  A renderer
// picks one pick at a time: a begin while a pick runs, and an end that
// does not match the running pick, answer RendererState.
#include "drawable.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/renderer_picking.h"
#include "ext/pex/dd/structure_wire.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// BeginPickOne and PickOne (the structure), PickAll (the most hits).
struct PickRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  int16_t method;
  uint32_t renderer;
  uint32_t drawable;
  uint32_t structureOrMaxHits;
};
static_assert(sizeof(PickRequest) == 20);

struct BeginPickAllRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  int16_t method;
  uint8_t sendEvent;
  uint8_t unused[3];
  uint32_t renderer;
  uint32_t drawable;
  uint32_t structure;
  uint32_t maxHits;
};
static_assert(sizeof(BeginPickAllRequest) == 28);

// Reply header fields.
constexpr uint32_t CountAt = 8, StatusAt = 12, BetterPickAt = 14;

// The device type and 2 unused bytes; then 8 bytes of a DC hit box or 24
// of an NPC hit volume.
constexpr uint64_t RecordHeadBytes = 4;
constexpr uint64_t DcHitBoxBytes = 8, NpcHitVolumeBytes = 24;

int ParseRecord(PEXClientContext *context, const uint8_t *request, uint64_t at, ddPickRecord *record) {
  const uint64_t size = context->currentRequestSize;
  if (at + RecordHeadBytes > size) return FailRequest(context->client, ErrorBadLength, 0);
  record->devType = int16_t(PEXLoad16(request + at));
  const uint8_t *aperture = request + at + RecordHeadBytes;
  if (record->devType == PEXPickDCHitBox) {
    if (at + RecordHeadBytes + DcHitBoxBytes > size) return FailRequest(context->client, ErrorBadLength, 0);
    record->aperture.dcHitBox = {int16_t(PEXLoad16(aperture)), int16_t(PEXLoad16(aperture + 2)),
                                 PEXLoadFloat(aperture + 4)};
    return ErrorSuccess;
  }
  if (record->devType == PEXPickNPCHitVolume) {
    if (at + RecordHeadBytes + NpcHitVolumeBytes > size) return FailRequest(context->client, ErrorBadLength, 0);
    ddNPCHitVolume &volume = record->aperture.npcHitVolume;
    for (int i = 0; i < 3; i++) {
      volume.min[i] = PEXLoadFloat(aperture + 4 * i);
      volume.max[i] = PEXLoadFloat(aperture + 12 + 4 * i);
    }
    return ErrorSuccess;
  }
  // No other device has an aperture to pick with.
  return FailRequest(context->client, ErrorBadValue, uint16_t(record->devType));
}

int LookupRenderer(PEXClientContext *context, uint32_t id, ddRenderer **renderer) {
  *renderer = static_cast<ddRenderer *>(FindResourceByType(id, PEX.rendererType));
  return *renderer ? ErrorSuccess : FailRequest(context->client, PEXErrorCode(PEXRendererError), id);
}

int StateError(PEXClientContext *context) {
  return FailRequest(context->client, PEXErrorCode(PEXRendererStateError), 0);
}

// The drawable a pick begins on becomes the renderer's.
int TakeDrawable(PEXClientContext *context, ddRenderer *renderer, uint32_t id) {
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  if (!drawable) return FailRequest(context->client, ErrorBadDrawable, id);
  if (int error = ddCheckRendererDrawable(renderer, drawable)) return FailRequest(context->client, error, id);
  if (renderer->state == ddRendererState::Picking) return StateError(context);
  renderer->drawable = drawable;
  renderer->drawableId = id;
  return ErrorSuccess;
}

// The common steps of the four begins once the record is parsed.
int StartPick(PEXClientContext *context, ddRenderer *renderer, const ddPickRecord &record) {
  if (int error = ddBeginPickOneOrAll(renderer, record)) return FailRequest(context->client, error, 0);
  if (int error = ddBeginPick(renderer, &renderer->pickHandle)) return FailRequest(context->client, error, 0);
  return ErrorSuccess;
}

// What every pick request but the ends does first, in request order: the
// renderer, the pick record behind the request's fixed part, the drawable.
int OpenPick(PEXClientContext *context, const uint8_t *request, uint64_t fixedBytes, uint32_t rendererId,
             uint32_t drawableId, ddRenderer **renderer, ddPickRecord *record) {
  if (int error = LookupRenderer(context, rendererId, renderer)) return error;
  if (int error = ParseRecord(context, request, fixedBytes, record)) return error;
  return TakeDrawable(context, *renderer, drawableId);
}

void SetStructureId(ddRenderer *renderer, uint32_t id) {
  PEXTypedListItems<ddPickPathEntry>(renderer->pickStructIds)[0].pickId = id;
}

bool PickRunning(const ddRenderer *renderer, ddPickType type) {
  return renderer->state == ddRendererState::Picking && renderer->pickType == type;
}

// The pick-one answer and the end of the pick.
int AnswerPickOne(PEXClientContext *context, ddRenderer *renderer) {
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t count = 0;
  uint16_t status = 0;
  uint8_t betterPick = 0;
  int error = ddEndPickOne(renderer, reply, &count, &status, &betterPick);
  ddEndPick(renderer);
  if (error) return FailRequest(context->client, error, 0);
  PEXStore32(reply->data + CountAt, count);
  PEXStore16(reply->data + StatusAt, status);
  reply->data[BetterPickAt] = betterPick;
  return PEXSendReply(context);
}

int AnswerPickAll(PEXClientContext *context, ddRenderer *renderer) {
  PEXReplyBuffer *reply = PEXStartReply();
  int error = ddEndPickAll(renderer, reply);
  ddEndPick(renderer);
  if (error) return FailRequest(context->client, error, 0);
  return PEXSendReply(context);
}

// EndPickOne and EndPickAll: the pick of that type must be running.
int EndPick(PEXClientContext *context, const uint8_t *request, ddPickType type,
            int (*answer)(PEXClientContext *, ddRenderer *)) {
  ddRenderer *renderer;
  if (int error = LookupRenderer(context, PEXRequestFields<PEXIdRequest>(request).id, &renderer))
    return error;
  if (!PickRunning(renderer, type)) return StateError(context);
  return answer(context, renderer);
}

}  // namespace

int PEXHandleBeginPickOne(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PickRequest>(request);
  ddRenderer *renderer;
  ddPickRecord record;
  if (int error = OpenPick(context, request, sizeof r, r.renderer, r.drawable, &renderer, &record)) return error;
  SetStructureId(renderer, r.structureOrMaxHits);
  renderer->pickMethod = uint16_t(r.method);
  renderer->pickType = ddPickType::One;
  renderer->pickMode = ddPickImmediate;
  if (int error = StartPick(context, renderer, record)) return error;
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleEndPickOne(PEXClientContext *context, uint8_t *request) {
  return EndPick(context, request, ddPickType::One, AnswerPickOne);
}

int PEXHandlePickOne(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PickRequest>(request);
  ddRenderer *renderer;
  ddPickRecord record;
  if (int error = OpenPick(context, request, sizeof r, r.renderer, r.drawable, &renderer, &record)) return error;
  ddStructureHandle *structure;
  if (int error = PEXLookupStructure(context, r.structureOrMaxHits, &structure)) return error;
  renderer->pickStructure = structure;
  renderer->pickMethod = uint16_t(r.method);
  renderer->pickType = ddPickType::One;
  renderer->pickMode = ddPickOneShot;
  if (int error = StartPick(context, renderer, record)) return error;
  int error = ddPickStructureNetwork(renderer);
  renderer->pickStructure = nullptr;
  if (error) {
    ddEndPick(renderer);
    return FailRequest(context->client, error, 0);
  }
  return AnswerPickOne(context, renderer);
}

int PEXHandleBeginPickAll(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<BeginPickAllRequest>(request);
  ddRenderer *renderer;
  ddPickRecord record;
  if (int error = OpenPick(context, request, sizeof r, r.renderer, r.drawable, &renderer, &record)) return error;
  SetStructureId(renderer, r.structure);
  renderer->pickMethod = uint16_t(r.method);
  renderer->pickType = ddPickType::All;
  renderer->pickMode = ddPickImmediate;
  renderer->pickSendEvent = r.sendEvent;
  renderer->pickMaxHits = r.maxHits;
  renderer->client = context->client;
  if (int error = StartPick(context, renderer, record)) return error;
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleEndPickAll(PEXClientContext *context, uint8_t *request) {
  return EndPick(context, request, ddPickType::All, AnswerPickAll);
}

int PEXHandlePickAll(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<PickRequest>(request);
  ddRenderer *renderer;
  ddPickRecord record;
  if (int error = OpenPick(context, request, sizeof r, r.renderer, r.drawable, &renderer, &record)) return error;
  renderer->pickMethod = uint16_t(r.method);
  renderer->pickType = ddPickType::All;
  renderer->pickMode = ddPickOneShot;
  renderer->pickMaxHits = r.structureOrMaxHits;
  // MaxHitsReached belongs to BeginPickAll's picks, which ask for it.
  renderer->pickSendEvent = 0;
  if (int error = StartPick(context, renderer, record)) return error;
  // A missing or broken start path picks nothing; it is no error here.
  ddPickFromStartPath(renderer);
  return AnswerPickAll(context, renderer);
}
