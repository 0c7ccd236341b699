// The pick device and pick measure requests: GetPickDevice,
// ChangePickDevice, CreatePickMeasure, FreePickMeasure, GetPickMeasure and
// UpdatePickMeasure.  Resources are looked up first, in request order; a
// device type names one of the workstation's two devices or is BadValue.
#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/pick_measure.h"
#include "ext/pex/dd/structure_wire.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

struct GetPickDeviceRequest {
  PEXRequestHeader header;
  // The handlers here do not look at this field.
  uint16_t floatFormat;
  uint16_t devType;
  uint32_t wks;
  uint32_t itemMask;
};
// The struct is laid over the request's bytes, so its size must match exactly: a 4-byte header,
// two 16-bit fields and two 32-bit fields make 16.
static_assert(sizeof(GetPickDeviceRequest) == 16);

struct ChangePickDeviceRequest {
  PEXRequestHeader header;
  uint16_t floatFormat, unused;
  uint32_t wks;
  uint16_t devType, pad;
  uint32_t itemMask;
};
// The attribute list begins right behind these 20 bytes, and the handler uses sizeof to find it.
static_assert(sizeof(ChangePickDeviceRequest) == 20);

struct CreatePickMeasureRequest {
  PEXRequestHeader header;
  uint32_t wks;
  uint32_t measure;
  uint16_t devType, pad;
};
static_assert(sizeof(CreatePickMeasureRequest) == 16);

struct GetPickMeasureRequest {
  PEXRequestHeader header;
  uint32_t measure;
  uint32_t itemMask;
};
static_assert(sizeof(GetPickMeasureRequest) == 12);

struct UpdatePickMeasureRequest {
  PEXRequestHeader header;
  uint32_t measure;
  uint32_t numBytes;
};
// The aperture record starts at byte 12, directly after this fixed part.
static_assert(sizeof(UpdatePickMeasureRequest) == 12);

// A live workstation (a freed one is no resource any more).
int LookupWks(PEXClientContext *context, uint32_t id, ddPhigsWksHandle **handle) {
  *handle = static_cast<ddPhigsWksHandle *>(FindResourceByType(id, PEX.phigsWksType));
  // A handle whose workstation pointer is null gets the same error as an unknown id, so callers
  // can use handle->wks without testing it.
  if (*handle && (*handle)->wks) return ErrorSuccess;
  return FailRequest(context->client, PEXErrorCode(PEXPhigsWksError), id);
}

int CheckDeviceType(PEXClientContext *context, uint16_t type) {
  // This check must come before any use of the device functions, which index the workstation's
  // devices with type - 1 and do not test the type themselves.
  return ddIsPickDeviceType(type) ? ErrorSuccess : FailRequest(context->client, ErrorBadValue, type);
}

int LookupMeasure(PEXClientContext *context, uint32_t id, ddPickHandle **measure) {
  *measure = id ? static_cast<ddPickHandle *>(FindResourceByType(id, PEX.pickMeasureType)) : nullptr;
  // Id 0 is never looked up and ends in the same PickMeasure error, with the id as the error
  // value.
  return *measure ? ErrorSuccess : FailRequest(context->client, PEXErrorCode(PEXPickMeasureError), id);
}

}  // namespace

int PEXHandleGetPickDevice(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<GetPickDeviceRequest>(request);
  ddPhigsWksHandle *handle;
  if (int error = LookupWks(context, r.wks, &handle)) return error;
  if (int error = CheckDeviceType(context, r.devType)) return error;
  // The reply is started only once the lookups have passed, so a refused request never begins one.
  PEXReplyBuffer *reply = PEXStartReply();
  if (int error = ddGetPickDevice(handle->wks, r.devType, r.itemMask, reply))
    return FailRequest(context->client, error, 0);
  return PEXSendReply(context);
}

int PEXHandleChangePickDevice(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<ChangePickDeviceRequest>(request);
  ddPhigsWksHandle *handle;
  if (int error = LookupWks(context, r.wks, &handle)) return error;
  if (int error = CheckDeviceType(context, r.devType)) return error;
  uint32_t badId = 0;
  // An error does not always mean that nothing changed: a Path error is returned after the list
  // has been applied. For the others the device is as it was. badId carries the refused value or
  // the missing id, and stays 0 when there is none to name.
  if (int error = ddChangePickDevice(handle->wks, r.devType, r.itemMask, request + sizeof r,
                                     context->currentRequestSize - sizeof r, &badId))
    return FailRequest(context->client, error, badId);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleCreatePickMeasure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<CreatePickMeasureRequest>(request);
  ClientRecord *client = context->client;
  // The new id, the workstation and the device type are all checked before the allocation, so
  // these failures have nothing to free.
  if (!IsNewIdAcceptable(r.measure, client)) return FailRequest(client, ErrorBadIDChoice, r.measure);
  ddPhigsWksHandle *handle;
  if (int error = LookupWks(context, r.wks, &handle)) return error;
  if (int error = CheckDeviceType(context, r.devType)) return error;
  auto *measure = static_cast<ddPickHandle *>(ServerAllocZeroed(sizeof(ddPickHandle)));
  if (!measure) return FailRequest(client, ErrorBadAlloc, 0);
  measure->id = r.measure;
  if (int error = ddCreatePickMeasure(handle, r.devType, measure)) {
    // Only the handle needs freeing. When ddCreatePickMeasure fails it has already freed its own
    // state and has taken no workstation reference.
    ServerFree(measure);
    return FailRequest(client, error, 0);
  }
  // A failed AddResource has already freed the measure.
  if (!AddResource(r.measure, PEX.pickMeasureType, measure)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleFreePickMeasure(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<PEXIdRequest>(request).id;
  ddPickHandle *measure;
  if (int error = LookupMeasure(context, id, &measure)) return error;
  // The lookup serves only to prove that the id names a pick measure. The release goes by id, and
  // the pointer must not be used afterwards.
  ReleaseResource(id, 0);
  return FinishRequest(context->client, ErrorSuccess);
}

int PEXHandleGetPickMeasure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<GetPickMeasureRequest>(request);
  ddPickHandle *measure;
  if (int error = LookupMeasure(context, r.measure, &measure)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  // The measure's stored status and path are reported as they stand; no pick is run for this
  // request.
  if (int error = ddGetPickMeasure(measure, r.itemMask, reply)) return FailRequest(context->client, error, 0);
  return PEXSendReply(context);
}

// The record must be the aperture of the measure's device type, whole
// inside the request, whichever path the request came by.
int PEXHandleUpdatePickMeasure(PEXClientContext *context, uint8_t *request) {
  auto r = PEXRequestFields<UpdatePickMeasureRequest>(request);
  ddPickHandle *measure;
  if (int error = LookupMeasure(context, r.measure, &measure)) return error;
  // ddUpdatePickMeasure ignores the length it is given and reads 8 or 24 bytes according to the
  // device type, so both tests must pass first. For an NPC hit volume the request has to hold at
  // least 12 + 24 = 36 bytes.
  if (r.numBytes != ddPickRecordSize(measure->state->devType) ||
      !FitsWithin(sizeof r, r.numBytes, 1, context->currentRequestSize))
    return FailRequest(context->client, ErrorBadLength, 0);
  // On an error the measure still has its earlier path and status. A pick that hits nothing is not
  // an error, and it leaves the earlier path in place.
  if (int error = ddUpdatePickMeasure(measure, r.numBytes, request + sizeof r))
    return FailRequest(context->client, error, 0);
  return FinishRequest(context->client, ErrorSuccess);
}
