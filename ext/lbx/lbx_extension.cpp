// The LBX extension's start-up and reset, its request dispatch by minor
// opcode with the twin for byte-swapped clients (which swaps the fixed
// fields, never past the request's end, and runs the same checks), and the
// swapping of its events.
#include <cstring>

#include "byte_swap.h"
#include "callback_list.h"
#include "connection_setup.h"
#include "dispatch.h"
#include "ext/lbx/lbx_internal.h"
#include "extension.h"
#include "lbx.h"
#include "request_io.h"
#include "server_grab.h"

int lbxMajorOpcode = 0, lbxEventBase = 0, lbxErrorBase = 0;

namespace {

int NeedsProxy(ClientRecord *client) {
  return FailRequest(client, ErrorBadAccess, 0);
}

// Minors that act on the requester's record behind a proxy.
bool RequiresProxy(int minor) {
  switch (minor) {
    case LbxAllowMotion: case LbxDelta: case LbxGetModifierMapping: case LbxQueryTag: case LbxInvalidateTag:
    case LbxGetKeyboardMapping: case LbxQueryFont: case LbxChangeProperty: case LbxGetProperty: case LbxTagData:
      return true;
    default:
      return (minor >= LbxPolyPoint && minor <= LbxPolyFillArc) || (minor >= LbxCopyArea && minor <= LbxImageText16);
  }
}

// A Delta request that reaches the dispatcher could not be rebuilt.
int MalformedDelta(ClientRecord *client) {
  return FailRequest(client, ErrorBadValue, 0);
}

const RequestHandler Handlers[LbxMinorCount] = {
    lbxQueryVersion,      lbxStartProxy,      lbxStopProxy,       lbxSwitch,          lbxNewClient,
    lbxCloseClientRequest, lbxModifySequence, lbxAllowMotion,     lbxIncrementPixel,  MalformedDelta,
    lbxGetModifierMapping, lbxQueryTag,       lbxInvalidateTag,   lbxDecodeSquished,  lbxDecodeSquished,
    lbxDecodeSquished,    lbxDecodeSquished,  lbxDecodeSquished,  lbxDecodeSquished,  lbxDecodeSquished,
    lbxDecodeSquished,    lbxGetKeyboardMapping, lbxQueryFont,    lbxChangeProperty,  lbxGetProperty,
    lbxTagData,           lbxDecodeSquished,  lbxDecodeSquished,  lbxDecodeSquished,  lbxDecodeSquished,
    lbxDecodeSquished,    lbxDecodeSquished,  lbxQueryExtension,  lbxPutImage,        lbxGetImage,
};

int Dispatch(ClientRecord *client) {
  int minor = client->requestBuffer[1];
  if (minor >= LbxMinorCount) return ErrorBadRequest;
  if (RequiresProxy(minor) && !lbxClientOf(client)) return NeedsProxy(client);
  return Handlers[minor](client);
}

// Swaps the fields a layout names from byte 4 on, when the request holds
// them all.
void SwapFixed(ClientRecord *client, const char *layout) {
  if (4 + LayoutBytes(layout) <= long(client->requestLength) * 4) SwapFieldsInPlace(client->requestBuffer + 4, layout);
}

void SwapChangeProperty(ClientRecord *client) {
  SwapFixed(client, "lllbbbbl");
  if (client->requestLength < 6) return;
  uint8_t *data = client->requestBuffer + 24;
  long units = long(client->requestLength) - 6;
  if (client->requestBuffer[16] == 16) SwapShortArray(reinterpret_cast<uint16_t *>(data), int(2 * units));
  if (client->requestBuffer[16] == 32) SwapLongArray(reinterpret_cast<uint32_t *>(data), int(units));
}

void SwapRequest(ClientRecord *client) {
  uint8_t *request = client->requestBuffer;
  SwapFieldsInPlace(request + 2, "s");
  switch (request[1]) {
    case LbxSwitch: case LbxNewClient: case LbxCloseClient: case LbxModifySequence: case LbxAllowMotion:
    case LbxQueryTag: case LbxInvalidateTag: case LbxQueryFont: case LbxQueryExtension:
      return SwapFixed(client, "l");
    case LbxIncrementPixel: return SwapFixed(client, "lll");
    case LbxChangeProperty: return SwapChangeProperty(client);
    case LbxGetProperty: return SwapFixed(client, "lllbbbbll");
    case LbxTagData: return SwapFixed(client, "ll");
    case LbxPutImage: return SwapFixed(client, "sbbllssss");
    case LbxGetImage: return SwapFixed(client, "lsssslb");
    default:
      // The squished requests read their IDs and bit plane in the
      // client's byte order as they decode.
      return;
  }
}

int DispatchSwapped(ClientRecord *client) {
  if (client->requestBuffer[1] < LbxMinorCount) SwapRequest(client);
  return Dispatch(client);
}

void SwapLbxEvent(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  auto *to = reinterpret_cast<uint8_t *>(destination);
  SwapFieldsInPlace(to + 2, "sl");
}

// The motion deltas sent as whole events: the short form has only bytes
// after its sequence number, the long form the time and sequence
// differences at bytes 4-7.
void SwapShortMotionDelta(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "s");
}

void SwapLongMotionDelta(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "sss");
}

void Reset(ExtensionRecord *) {
  lbxFreeExtensionEntries();
  lbxResetTags();
}

// A client that closes no longer waits for any proxy's data.
void NoteClientState(CallbackList **, void *, void *callData) {
  auto *client = static_cast<ClientRecord *>(callData);
  if (client->state == ClientStateGone || client->gone) lbxForgetWaitingClient(client);
}

}  // namespace

void lbxInit() {
  lbxProxyList = nullptr;
  lbxProxyCount = 0;
  lbxCompressedProxyCount = 0;
  lbxOutputSwitchPending = false;
  for (LbxClient *&entry : lbxClientTable) entry = nullptr;
  ExtensionRecord *extension = RegisterExtension("LBX", 3, 1, Dispatch, DispatchSwapped, Reset, RequestMinorByte);
  if (!extension) return;
  lbxMajorOpcode = extension->majorOpcode;
  lbxEventBase = extension->firstEvent;
  lbxErrorBase = extension->firstError;
  EventByteSwappers[lbxEventBase] = SwapLbxEvent;
  EventByteSwappers[lbxEventBase + 1] = SwapShortMotionDelta;
  EventByteSwappers[lbxEventBase + 2] = SwapLongMotionDelta;
  lbxCreateTagStore();
  RegisterCallback(&ClientStateListeners, NoteClientState, nullptr);
  RegisterCallback(&ServerGrabCallbacks, lbxNoteServerGrab, nullptr);
}
