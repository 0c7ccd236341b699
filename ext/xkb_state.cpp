// XKEYBOARD GetState and LatchLockState over the core keyboard's state:
// its modifiers are those of the keys held down, none is latched or
// locked, and with one group every group a client names wraps to the
// first.  Latching or locking a modifier is not built and answers BadValue.
#include "ext/extension_requests.h"
#include "ext/xkb.h"

namespace {

struct GetStateReply {
  uint8_t type, deviceId;
  uint16_t sequence;
  uint32_t length;
  uint8_t mods, baseMods, latchedMods, lockedMods;
  uint8_t group, lockedGroup;
  int16_t baseGroup, latchedGroup;
  uint8_t compatState, grabMods, compatGrabMods, lookupMods, compatLookupMods, pad1;
  uint16_t pointerButtons;
  uint8_t pad2[6];
};
static_assert(sizeof(GetStateReply) == WirePacketSize);

constexpr uint16_t PointerButtonBits = 0x1F00;

}  // namespace

int xkbGetState(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  auto mods = uint8_t(keyboard->key->state);
  auto reply = ReplyFor<GetStateReply>(client, 0);
  reply.mods = reply.baseMods = reply.compatState = mods;
  reply.grabMods = reply.compatGrabMods = reply.lookupMods = reply.compatLookupMods = mods;
  InputDevice *pointer = PointerDevice();
  if (pointer && pointer->button) reply.pointerButtons = pointer->button->state & PointerButtonBits;
  WriteExtensionReply(client, &reply, sizeof reply, "bbbbbbssbbbbbbs");
  return FinishRequest(client, ErrorSuccess);
}

int xkbLatchLockState(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  if (!XkbKeyboardFor(client, RequestCard16(client, 4))) return XkbKeyboardError();
  uint8_t affectLocks = RequestByte(client, 6), locks = RequestByte(client, 7);
  uint8_t affectLatches = RequestByte(client, 10), latches = RequestByte(client, 11);
  if ((locks & ~affectLocks) || (latches & ~affectLatches)) return ErrorBadMatch;
  if (locks) return BadValueOf(client, locks);
  if (latches) return BadValueOf(client, latches);
  // Unlocking and unlatching leave the state as it is, and so does any group.
  return ErrorSuccess;
}
