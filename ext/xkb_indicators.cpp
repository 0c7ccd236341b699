// XKEYBOARD indicators over the core keyboard: GetIndicatorState gives the
// keyboard's LEDs as the core keyboard control holds them, and
// GetNamedIndicator finds no indicator of any name, since the core
// keyboard names none.
#include "atoms.h"
#include "ext/extension_requests.h"
#include "ext/xkb.h"

namespace {

// Both handlers check the request length first, then the device, and answer with a fixed 32-byte
// reply whose struct mirrors the wire layout. The state query copies the LED bits out of the
// keyboard's feedback record, while the named query validates its feedback and atom and reads no
// LED state. Neither changes the keyboard.
struct IndicatorStateReply {
  uint8_t type, deviceId;
  uint16_t sequence;
  uint32_t length;
  uint32_t state;
  uint8_t pad[20];
};
static_assert(sizeof(IndicatorStateReply) == WirePacketSize);

struct NamedIndicatorReply {
  uint8_t type, deviceId;
  uint16_t sequence;
  uint32_t length;
  uint32_t indicator;
  uint8_t found, on, realIndicator, index, flags, whichGroups, groups, whichMods, mods, realMods;
  uint16_t virtualMods;
  uint32_t controls;
  uint8_t supported, pad1;
  uint16_t pad2;
};
static_assert(sizeof(NamedIndicatorReply) == WirePacketSize);

}  // namespace

int xkbGetIndicatorState(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  auto reply = ReplyFor<IndicatorStateReply>(client, 0);
  // A keyboard without a feedback record still gets a reply; state is then left as ReplyFor made
  // it.
  if (const KeyboardFeedback *feedback = keyboard->keyboardFeedbacks) reply.state = feedback->controls.leds;
  WriteExtensionReply(client, &reply, sizeof reply, "l");
  return FinishRequest(client, ErrorSuccess);
}

int xkbGetNamedIndicator(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  if (int error = XkbCheckFeedback(client, RequestCard16(client, 6), RequestCard16(client, 8)))
    return error;
  uint32_t indicator = RequestCard32(client, 12);
  // The atom is required here, with no exemption for zero such as Bell makes for its optional
  // name.
  if (!AtomExists(indicator)) {
    client->errorValue = indicator;
    return ErrorBadAtom;
  }
  auto reply = ReplyFor<NamedIndicatorReply>(client, 0);
  reply.indicator = indicator;
  // The handler fills in just the atom and this field, and does not set found.
  reply.supported = true;
  // The format follows the struct from byte 8 on, so a changed field needs a matching change here:
  // l for 32 bits, s for 16, b for a byte.
  WriteExtensionReply(client, &reply, sizeof reply, "lbbbbbbbbbbslbbs");
  return FinishRequest(client, ErrorSuccess);
}
