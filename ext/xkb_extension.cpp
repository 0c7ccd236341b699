// The XKEYBOARD extension's registration and dispatch: UseExtension, the
// rule that a client asks for a version before anything else, the device
// a request names, and replies written in the client's byte order.  The
// requests a client needs to read and use the core keyboard's map are
// served; the others answer BadRequest.
#include <cstring>

#include "builtin_extensions.h"
#include "callback_list.h"
#include "connection_setup.h"
#include "ext/extension_requests.h"
#include "ext/xkb.h"
#include "extension.h"

// Both dispatchers, one for each byte order, pass a request through Refusal and then hand the
// shared XkbRequests table to the extension dispatcher. A successful UseExtension sets a flag in
// Xkb under the client's index; Refusal reads it, and the client-state callback clears it. xkbInit
// resets that state, registers the dispatchers and callback, and fills in the error base and
// repeat timing the handlers rely on. Replies of varying length go through XkbReply: Begin, then
// the body, then Finish, which sends them.
XkbExtensionState Xkb;

namespace {

constexpr uint16_t ServedMajor = 1, ServedMinor = 0;

struct UseExtensionReply {
  uint8_t type, supported;
  uint16_t sequence;
  uint32_t length;
  uint16_t serverMajor, serverMinor;
  uint8_t pad[20];
};
static_assert(sizeof(UseExtensionReply) == WirePacketSize);

int xkbUseExtension(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  // Only the major version counts: 1.5 is accepted, 2.0 is not. A mismatch still gets a normal
  // reply naming 1.0, and it leaves a flag set by an earlier request alone.
  bool supported = RequestCard16(client, 4) == ServedMajor;
  if (supported) Xkb.initialised[client->index] = true;
  auto reply = ReplyFor<UseExtensionReply>(client, 0);
  reply.supported = supported;
  reply.serverMajor = ServedMajor;
  reply.serverMinor = ServedMinor;
  WriteExtensionReply(client, &reply, sizeof reply, "ss");
  return FinishRequest(client, ErrorSuccess);
}

// Refusal compares table entries with this function's address, so unserved requests answer
// BadRequest even before UseExtension.
int xkbNotServed(ClientRecord *) { return ErrorBadRequest; }

// Fields after the 4-byte header, for clients of the other byte order.
const ExtensionRequest XkbRequests[] = {
    {xkbUseExtension, "ss", TrailingValues::None, nullptr},
    // The details that follow are 8, 16 or 32 bits wide by event type.
    {xkbSelectEvents, "ssssss", TrailingValues::None, nullptr},
    {xkbNotServed, "", TrailingValues::None, nullptr},
    {xkbBell, "sssbbbbsssll", TrailingValues::None, nullptr},
    {xkbGetState, "ss", TrailingValues::None, nullptr},
    {xkbLatchLockState, "sbbbbbbbbs", TrailingValues::None, nullptr},
    {xkbGetControls, "ss", TrailingValues::None, nullptr},
    {xkbSetControls, "sbbbbssssbbsslllssssssssssllss", TrailingValues::None, nullptr},
    {xkbGetMap, "sssbbbbbbbbsbbbbbbs", TrailingValues::None, nullptr},
    {xkbNotServed, "", TrailingValues::None, nullptr},  // SetMap
    {xkbNotServed, "", TrailingValues::None, nullptr},  // GetCompatMap
    {xkbNotServed, "", TrailingValues::None, nullptr},  // SetCompatMap
    {xkbGetIndicatorState, "ss", TrailingValues::None, nullptr},
    {xkbNotServed, "", TrailingValues::None, nullptr},  // GetIndicatorMap
    {xkbNotServed, "", TrailingValues::None, nullptr},  // SetIndicatorMap
    {xkbGetNamedIndicator, "ssssl", TrailingValues::None, nullptr},
    {xkbNotServed, "", TrailingValues::None, nullptr},  // SetNamedIndicator
    {xkbGetNames, "ssl", TrailingValues::None, nullptr},
};
constexpr size_t RequestCount = sizeof XkbRequests / sizeof XkbRequests[0];

// BadAccess for a served request before UseExtension.
int Refusal(ClientRecord *client) {
  uint8_t minor = client->requestBuffer[1];
  // Minor 0 is UseExtension itself and must stay reachable. The range test has to come before the
  // table lookup: GetNames, 17, is the last valid index.
  if (minor == 0 || minor >= RequestCount || XkbRequests[minor].handler == xkbNotServed) return ErrorSuccess;
  return Xkb.initialised[client->index] ? ErrorSuccess : ErrorBadAccess;
}

int xkbDispatch(ClientRecord *client) {
  if (int refused = Refusal(client)) return refused;
  return DispatchExtensionRequest(client, XkbRequests);
}
int xkbDispatchSwapped(ClientRecord *client) {
  // This can run before the request's fields are swapped because Refusal reads just the one-byte
  // minor opcode.
  if (int refused = Refusal(client)) return refused;
  return DispatchSwappedExtensionRequest(client, XkbRequests);
}
void xkbCloseDown(ExtensionRecord *) {}

// A fresh or closed client has not asked for a version.
void NoteClientState(CallbackList **, void *, void *callData) {
  auto *client = static_cast<ClientRecord *>(callData);
  // Flags are kept by client index, so clearing at both ends of a connection keeps a newcomer from
  // inheriting its predecessor's access.
  if (client->state == ClientStateInitial || client->state == ClientStateGone || client->gone)
    Xkb.initialised[client->index] = false;
}

}  // namespace

InputDevice *XkbKeyboardFor(ClientRecord *client, uint16_t deviceSpec) {
  if (deviceSpec == XkbUseCoreKeyboard || deviceSpec == 0) return KeyboardDevice();
  // The top byte marks which check failed (0xFF here, 0xFE and 0xFD in XkbCheckFeedback) and the
  // low byte holds the refused value: device 5 gives 0xFF000005.
  client->errorValue = 0xFF000000u | (deviceSpec & 0xFF);
  return nullptr;
}

int XkbCheckFeedback(ClientRecord *client, uint16_t feedbackClass, uint16_t feedbackId) {
  constexpr uint16_t KeyboardFeedbackClass = 0, DefaultClass = 0x300, DefaultId = 0x400;
  if (feedbackClass != KeyboardFeedbackClass && feedbackClass != DefaultClass) {
    client->errorValue = 0xFE000000u | (feedbackClass & 0xFF);
    return Xkb.errorBase;
  }
  if (feedbackId != 0 && feedbackId != DefaultId) {
    client->errorValue = 0xFD000000u | (feedbackId & 0xFF);
    return Xkb.errorBase;
  }
  return ErrorSuccess;
}

int XkbKeyboardError() { return Xkb.errorBase; }

void XkbReply::Card16(unsigned v) {
  uint16_t x = swapped ? Swap16(uint16_t(v)) : uint16_t(v);
  std::memcpy(bytes + size, &x, 2);
  size += 2;
}

void XkbReply::Card32(uint32_t v) {
  if (swapped) v = Swap32(v);
  std::memcpy(bytes + size, &v, 4);
  size += 4;
}

// Resetting size matters because callers reuse a static reply. The zero length written last holds
// bytes 4 to 7 until Finish fills them in.
void XkbReply::Begin(ClientRecord *client, uint8_t data) {
  swapped = client->swapped;
  size = 0;
  Card8(EventReply);
  Card8(data);
  Card16(uint16_t(client->sequence));
  Card32(0);
}

void XkbReply::Finish(ClientRecord *client) {
  while (size < WirePacketSize) Card8(0);
  PadTo4();
  // The length counts 4-byte units beyond the first 32 bytes: 45 bytes are padded to 48 and give
  // 4.
  uint32_t length = uint32_t((size - WirePacketSize) / 4);
  size_t end = size;
  // Stepping size back to 4 lets Card32 overwrite the length in the client's byte order; size must
  // be restored before the write.
  size = 4;
  Card32(length);
  size = end;
  client->WriteOutput(client, int(size), bytes);
}

void xkbInit() {
  Xkb = {};
  ExtensionRecord *extension =
      RegisterExtension("XKEYBOARD", 1, 1, xkbDispatch, xkbDispatchSwapped, xkbCloseDown, RequestMinorByte);
  if (!extension) return;
  Xkb.errorBase = extension->firstError;
  // This has to follow the clearing of Xkb above, which zeroes the repeat timing.
  XkbResetControls();
  RegisterCallback(&ClientStateListeners, NoteClientState, nullptr);
}
