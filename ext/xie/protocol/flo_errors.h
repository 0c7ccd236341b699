// Reporting in the image extension: flo errors recorded in the Photoflo and
// sent as one Flo error when the request or the run ends, resource and
// FloID errors sent at once, photoflo events and the GetClientData reply.
// The first flo error recorded is the one reported; only the technique
// checks of validation replace what a check recorded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "client_values.h"
#include "ext/xie/protocol/photoflo.h"

struct ClientRecord;

void XieSetFloError(Photoflo *flo, uint16_t phototag, uint16_t elementType, FloErrorClass errorClass);
void XieSetElementFloError(Photoflo *flo, const FloElement *element, FloErrorClass errorClass);
void XieSetElementFloResourceError(Photoflo *flo, const FloElement *element, FloErrorClass errorClass, uint32_t id);
void XieSetElementFloDomainError(Photoflo *flo, const FloElement *element, uint16_t domainTag);
void XieSetElementFloOperatorError(Photoflo *flo, const FloElement *element, uint8_t op);
void XieSetElementFloTechniqueError(Photoflo *flo, const FloElement *element, uint8_t group, uint16_t number,
                                    uint16_t words);
// The same, replacing whatever was recorded (a failed technique check).
void XieReplaceElementFloTechniqueError(Photoflo *flo, const FloElement *element, uint8_t group, uint16_t number,
                                        uint16_t words);
void XieSetElementFloValueError(Photoflo *flo, const FloElement *element, uint32_t value);
void XieClearFloError(Photoflo *flo);
// The same, returning 0 for the validation or set-up procedure to return:
// an error of a class, FloMatch, FloValue, and FloSource reported with the
// phototag of the element's first source (a source of the wrong kind).
int XieElementFailure(Photoflo *flo, const FloElement *element, FloErrorClass errorClass);
int XieMatchFailure(Photoflo *flo, const FloElement *element);
int XieValueFailure(Photoflo *flo, const FloElement *element, uint32_t value);
int XieSourceFailure(Photoflo *flo, const FloElement *element);

// A block for an element, sized from client values: null with FloAlloc
// recorded when the size overflowed, passed the block limit or could not be
// had.  Zero-filled.
void *XieAllocForElement(Photoflo *flo, const FloElement *element, CheckedSize size);
// True when value fits within limit (a dimension the records can hold);
// else FloValue with badValue.
bool XieCheckDimension(Photoflo *flo, const FloElement *element, CheckedSize value, uint32_t badValue,
                       uint64_t limit = UINT32_MAX);

// Sent at once; each returns 0 (Success) for the handler to return.
int XieSendResourceError(ClientRecord *client, XieErrorCode code, uint32_t id);
int XieSendFloIdError(ClientRecord *client, uint32_t spaceId, uint32_t floId);
// Sends the recorded flo error; BadImplementation when there is nothing
// sendable (no class, FloID, or a class past the last).
int XieSendFloError(ClientRecord *client, Photoflo *flo);
// FloAccess for a request that needs the flo in another state; the flo's
// own record (a running flo's) is left as it is.
int XieSendFloAccessError(ClientRecord *client, const Photoflo *flo);
// Sends the event the caller put into flo->event to the run client.
void XieSendPhotofloEvent(Photoflo *flo);

// The element events' own fields (from byte 20, host order; the event's
// swapper turns them for a byte-swapped client).
struct DecodeNotifyFields {
  uint16_t technique;
  uint8_t aborted;
  uint8_t pad;
  uint32_t width;
  uint32_t height;
};
struct ExportAvailableFields {
  uint32_t data[3];
};
struct ImportObscuredFields {
  uint32_t window;
  int16_t x, y;
  uint16_t width, height;
};
static_assert(sizeof(DecodeNotifyFields) == 12 && offsetof(DecodeNotifyFields, width) == 4);
static_assert(sizeof(ExportAvailableFields) == 12);
static_assert(sizeof(ImportObscuredFields) == 12 && offsetof(ImportObscuredFields, x) == 4);
// An event of an element (its phototag and type) with its detail byte and
// fields, sent to the run client.
void XieSendElementEvent(Photoflo *flo, const FloElement *element, XieEventCode code, uint8_t detail,
                         const void *fields);
template <typename Fields>
void XieSendElementEvent(Photoflo *flo, const FloElement *element, XieEventCode code, uint8_t detail,
                         const Fields &fields) {
  static_assert(sizeof(Fields) == sizeof(XieEventRecord::fields));
  XieSendElementEvent(flo, element, code, detail, static_cast<const void *>(&fields));
}
// The GetClientData reply to the requesting client; the data of a
// byte-swapped client is swapped in place by its unit size first.
void XieSendClientDataReply(Photoflo *flo, const FloElement *element, uint8_t *data, uint32_t bytes, uint8_t unitSize,
                            uint8_t newState);

// The swapper of each XIE event (EventByteSwappers entries from the event
// base), by event code.
struct WireEvent;
using XieEventSwapper = void (*)(const WireEvent *source, WireEvent *destination);
extern const XieEventSwapper XieEventSwappers[XieEventCount];
