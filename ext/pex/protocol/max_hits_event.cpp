// The extension's one event, MaxHitsReached, and its byte-order swapper.
// The server's own event has zeros in its unused bytes; the swapper passes
// them through as they are, so that a copy another client sent with
// SendEvent keeps what its sender put there.
#include "byte_swap.h"
#include "event_writing.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"
#include "x_protocol.h"

int ddSendPEXEvent(ClientRecord *client, uint32_t rendererId) {
  WireEvent event = {};
  event.type = uint8_t(PEX.eventBase);
  event.sequence = uint16_t(client->sequence);
  PEXStore32(event.body, rendererId);
  WriteClientEvents(client, 1, &event);
  return client->gone ? -1 : FinishRequest(client, ErrorSuccess);
}

void PEXSwapEvent(const WireEvent *from, WireEvent *to) {
  *to = *from;
  to->sequence = Swap16(from->sequence);
  PEXStore32(to->body, Swap32(PEXLoad32(from->body)));
}
