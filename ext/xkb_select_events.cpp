// XKEYBOARD SelectEvents: the request and its list of event details are
// checked (sizes by event type, the Match rules between the masks) and
// accepted.  The server sends no XKEYBOARD events: its keyboard changes
// only through the core requests, whose MappingNotify tells every client.
#include "ext/extension_requests.h"
#include "ext/xkb.h"

namespace {

constexpr uint16_t MapNotifyBit = 1 << 1;
constexpr uint16_t AllEventTypes = 0x0FFF;

// Bytes of one detail value by event type (bit number); MapNotify's
// details are in the request's own fields.
constexpr int DetailBytes[12] = {2, 0, 2, 4, 4, 4, 2, 1, 1, 1, 2, 2};

uint32_t ReadDetail(const ClientRecord *client, int offset, int bytes) {
  if (bytes == 1) return RequestByte(client, offset);
  if (bytes == 2) return RequestCard16(client, offset);
  return RequestCard32(client, offset);
}

// Walks the affects/values pairs; a client of the other byte order has
// them swapped first, in place.
int CheckDetails(ClientRecord *client, uint16_t listed) {
  long end = long(client->requestLength) * 4, at = 16;
  for (int type = 0; type < 12; type++) {
    if (!(listed & (1 << type)) || !DetailBytes[type]) continue;
    int bytes = DetailBytes[type];
    if (at + 2 * bytes > end) return ErrorBadLength;
    if (client->swapped && bytes > 1) {
      SwapFieldsInPlace(client->requestBuffer + at, bytes == 2 ? "ss" : "ll");
    }
    uint32_t affects = ReadDetail(client, int(at), bytes), values = ReadDetail(client, int(at + bytes), bytes);
    if (values & ~affects) return ErrorBadMatch;
    at += 2 * bytes;
  }
  return (at + 3) / 4 * 4 == end ? ErrorSuccess : ErrorBadLength;
}

}  // namespace

int xkbSelectEvents(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  if (!XkbKeyboardFor(client, RequestCard16(client, 4))) return XkbKeyboardError();
  uint16_t affect = RequestCard16(client, 6), clear = RequestCard16(client, 8), all = RequestCard16(client, 10);
  uint16_t affectMap = RequestCard16(client, 12), map = RequestCard16(client, 14);
  if (affect & ~AllEventTypes) return BadValueOf(client, affect);
  if ((clear & all) || ((clear | all) & ~affect) || (map & ~affectMap)) return ErrorBadMatch;
  if (affectMap & ~0xFF) return BadValueOf(client, affectMap);
  return CheckDetails(client, uint16_t(affect & ~(clear | all) & ~MapNotifyBit));
}
