// XKEYBOARD Bell: rings the core keyboard's bell at a percent of its base
// volume, with the request's pitch and duration where it gives them.  No
// XKEYBOARD events are sent, so a bell asked for as an event only is
// checked and otherwise does nothing.
#include "atoms.h"
#include "ext/extension_requests.h"
#include "ext/xkb.h"
#include "resource.h"

int xkbBell(ClientRecord *client) {
  if (client->requestLength != 7) return ErrorBadLength;
  if (!XkbKeyboardFor(client, RequestCard16(client, 4))) return XkbKeyboardError();
  if (int error = XkbCheckFeedback(client, RequestCard16(client, 6), RequestCard16(client, 8)))
    return error;
  int percent = int8_t(RequestByte(client, 10));
  bool eventOnly = RequestByte(client, 12);
  int pitch = RequestInt16(client, 14), duration = RequestInt16(client, 16);
  uint32_t name = RequestCard32(client, 20), window = RequestCard32(client, 24);
  if (percent < -100 || percent > 100) return BadValueOf(client, uint32_t(percent));
  if (pitch < -1) return BadValueOf(client, uint32_t(pitch));
  if (duration < -1) return BadValueOf(client, uint32_t(duration));
  if (name && !AtomExists(name)) {
    client->errorValue = name;
    return ErrorBadAtom;
  }
  if (window && !FindResourceByType(window, ResourceTypeWindow)) {
    client->errorValue = window;
    return ErrorBadWindow;
  }
  if (!eventOnly) RingKeyboardBell(percent, pitch, duration);
  return ErrorSuccess;
}
