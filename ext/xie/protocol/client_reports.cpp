// What the image extension sends to clients outside replies: resource and
// FloID errors at once, a recorded flo error at the end of a request or a
// run, photoflo events with their swappers, and the GetClientData reply
// with its data.  A client that is gone (or whose record was forgotten) is
// sent nothing; after an error the dispatcher ends the client's turn.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_swap.h"
#include "client.h"
#include "dispatch.h"
#include "event_writing.h"
#include "ext/extension_requests.h"
#include "ext/xie/protocol/flo_errors.h"
#include "generation.h"
#include "request_io.h"
#include "wire_layouts.h"

namespace {

struct GetClientDataReply {
  uint8_t type, newState;
  uint16_t sequence;
  uint32_t length;
  uint32_t byteCount;
  uint8_t pad[20];
};
static_assert(sizeof(GetClientDataReply) == WirePacketSize);
constexpr char GetClientDataLayout[] = "l";
static_assert(LayoutDescribes(GetClientDataLayout, 8, sizeof(GetClientDataReply),
                              {WIRE_FIELD(GetClientDataReply, byteCount)}));

bool CanSendTo(const ClientRecord *client) { return client && !client->gone && client->WriteOutput; }

// The error header every XIE error shares.  The opcodes name the client's
// last XIE request: a run's error may be sent outside it (from the work
// queue, or in another client's request), when the client's request
// buffer holds other bytes or has been freed.
FloErrorRecord ErrorFor(ClientRecord *client, uint8_t code, uint32_t value) {
  FloErrorRecord error = {};
  error.type = EventError;
  error.code = uint8_t(Xie.errorBase + code);
  error.sequence = uint16_t(client->sequence);
  error.floId = value;
  error.minorOpcode = Xie.clients[client->index].lastMinor;
  error.majorOpcode = uint8_t(Xie.majorOpcode);
  return error;
}

void WriteError(ClientRecord *client, FloErrorRecord *error, const char *swapLayout) {
  if (client->swapped) SwapFieldsInPlace(reinterpret_cast<uint8_t *>(error) + 2, swapLayout);
  client->WriteOutput(client, sizeof *error, error);
  YieldFlag = true;
}

// The class-specific field of a Flo error, as laid out from byte 20.
const char *SpecificLayout(uint8_t errorClass) {
  switch (errorClass) {
    case FloErrorColormap:
    case FloErrorColorList:
    case FloErrorDrawable:
    case FloErrorGC:
    case FloErrorLUT:
    case FloErrorPhotomap:
    case FloErrorROI:
    case FloErrorValue:
      return "l";
    case FloErrorDomain:
      return "s";
    case FloErrorTechnique:
      return "ss";
    default:
      return "";
  }
}

// From byte 2: sequence, time, photospace, flo; then each event's fields.
constexpr char EventHeaderLayout[] = "slll";

template <const char *Fields>
void SwapXieEvent(const WireEvent *source, WireEvent *destination) {
  std::memcpy(destination, source, sizeof *destination);
  auto *bytes = reinterpret_cast<uint8_t *>(destination);
  SwapFieldsInPlace(bytes + 2, EventHeaderLayout);
  SwapFieldsInPlace(bytes + 16, Fields);
}

constexpr char ColorAllocLayout[] = "sslsbbl";
constexpr char DecodeNotifyLayout[] = "sssbbll";
constexpr char ExportAvailableLayout[] = "sslll";
constexpr char ImportObscuredLayout[] = "sslssss";
constexpr char PhotofloDoneLayout[] = "";

// Byte by byte: client data need not be aligned.
void SwapUnits(uint8_t *data, uint32_t count, int width) {
  for (uint32_t i = 0; i < count; i++, data += width) std::reverse(data, data + width);
}

}  // namespace

const XieEventSwapper XieEventSwappers[XieEventCount] = {
    SwapXieEvent<ColorAllocLayout>,     SwapXieEvent<DecodeNotifyLayout>, SwapXieEvent<ExportAvailableLayout>,
    SwapXieEvent<ImportObscuredLayout>, SwapXieEvent<PhotofloDoneLayout>,
};

int XieSendResourceError(ClientRecord *client, XieErrorCode code, uint32_t id) {
  if (!CanSendTo(client)) return ErrorSuccess;
  FloErrorRecord error = ErrorFor(client, code, id);
  WriteError(client, &error, "sls");
  return ErrorSuccess;
}

int XieSendFloIdError(ClientRecord *client, uint32_t spaceId, uint32_t floId) {
  if (!CanSendTo(client)) return ErrorSuccess;
  FloErrorRecord error = ErrorFor(client, XieErrorFlo, floId);
  error.floErrorClass = FloErrorID;
  error.spaceId = spaceId;
  WriteError(client, &error, "slsbbl");
  return ErrorSuccess;
}

int XieSendFloError(ClientRecord *client, Photoflo *flo) {
  if (!CanSendTo(client)) return ErrorSuccess;
  uint8_t errorClass = flo->error.floErrorClass;
  if (errorClass == FloErrorNone || errorClass == FloErrorID || errorClass > FloErrorImplementation)
    return ErrorBadImplementation;
  FloErrorRecord error = ErrorFor(client, XieErrorFlo, flo->floId);
  error.floErrorClass = errorClass;
  error.spaceId = flo->spaceId;
  if (errorClass != FloErrorAccess) {
    error.phototag = flo->error.phototag;
    error.elementType = flo->error.elementType;
  }
  std::memcpy(error.specific, flo->error.specific, sizeof error.specific);
  if (client->swapped) SwapFieldsInPlace(reinterpret_cast<uint8_t *>(&error) + 20, SpecificLayout(errorClass));
  WriteError(client, &error, "slsbblss");
  return ErrorSuccess;
}

int XieSendFloAccessError(ClientRecord *client, const Photoflo *flo) {
  Photoflo access = {};
  access.floId = flo->floId;
  access.spaceId = flo->spaceId;
  access.error.floErrorClass = FloErrorAccess;
  return XieSendFloError(client, &access);
}

void XieSendPhotofloEvent(Photoflo *flo) {
  ClientRecord *client = flo->runClient;
  if (!CanSendTo(client) || flo->event.type >= XieEventCount) return;
  XieEventRecord event = flo->event;
  event.type = uint8_t(Xie.eventBase + flo->event.type);
  event.sequence = uint16_t(client->sequence);
  event.time = CurrentServerTime.milliseconds;
  event.spaceId = flo->spaceId;
  event.floId = flo->floId;
  WriteClientEvents(client, 1, reinterpret_cast<WireEvent *>(&event));
}

void XieSendElementEvent(Photoflo *flo, const FloElement *element, XieEventCode code, uint8_t detail,
                         const void *fields) {
  flo->event = XieEventRecord{};
  flo->event.type = code;
  flo->event.detail = detail;
  flo->event.phototag = element->phototag;
  flo->event.elementType = XieElementTypeOf(element);
  std::memcpy(flo->event.fields, fields, sizeof flo->event.fields);
  XieSendPhotofloEvent(flo);
}

void XieSendClientDataReply(Photoflo *flo, const FloElement *, uint8_t *data, uint32_t bytes, uint8_t unitSize,
                            uint8_t newState) {
  ClientRecord *client = flo->reqClient;
  if (!CanSendTo(client)) return;
  auto reply = ReplyFor<GetClientDataReply>(client, (bytes + 3) / 4);
  reply.newState = newState;
  reply.byteCount = bytes;
  WriteExtensionReply(client, &reply, sizeof reply, GetClientDataLayout);
  if (!bytes) return;
  int width = unitSize == 2 ? 2 : (unitSize == 4 || unitSize == 8 || unitSize == 16) ? 4 : 1;
  if (!client->swapped || width == 1) {
    client->WriteOutput(client, int(bytes), data);
    return;
  }
  // The strip may be shared with other consumers or a resource: swap a copy.
  std::vector<uint8_t> swapped(data, data + bytes);
  SwapUnits(swapped.data(), bytes / uint32_t(width), width);
  client->WriteOutput(client, int(bytes), swapped.data());
}
