// The walks over output-command lists and the detailed OutputCommand
// error.  A walk stops at a command of length 0 (which would never move
// it) or at one running past the request, before reading any of it.
#include "ext/pex/protocol/output_commands.h"

#include "byte_swap.h"
#include "client_values.h"
#include "event_writing.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t LastOCType = 104;

bool Fits(uint64_t at, uint16_t length, uint64_t size) { return length > 0 && FitsWithin(at, length, 4, size); }

}  // namespace

bool PEXConvertRequestOCList(PEXClientContext *context, uint8_t *request, uint64_t at, uint32_t count,
                             uint16_t *failingType) {
  uint64_t size = context->currentRequestSize;
  for (uint32_t i = 0; i < count; i++) {
    PEXConvertCursor header(context->procs, request, size, at);
    uint16_t type = header.In16();
    uint16_t length = header.In16();
    if (!header.ok() || !Fits(at, length, size)) {
      *failingType = type;
      return false;
    }
    if (type >= 1 && type <= LastOCType)
      PEXConvertRequestOCTable[type](context->procs, request + at, 4 * uint64_t(length));
    at += 4 * uint64_t(length);
  }
  return true;
}

void PEXConvertReplyOCList(const PEXConvertProcs &procs, uint8_t *reply, uint64_t size, uint64_t at, uint32_t count) {
  for (uint32_t i = 0; i < count && at + 4 <= size; i++) {
    uint16_t type = PEXLoad16(reply + at), length = PEXLoad16(reply + at + 2);
    if (!Fits(at, length, size)) return;
    if (type >= 1 && type <= LastOCType) PEXConvertReplyOCTable[type](procs, reply + at, 4 * uint64_t(length));
    if (procs.swap2) procs.swap2(reply + at), procs.swap2(reply + at + 2);
    at += 4 * uint64_t(length);
  }
}

bool PEXOutputCommandsFit(const uint8_t *request, uint64_t size, uint64_t at, uint32_t count, uint16_t *failingType) {
  for (uint32_t i = 0; i < count; i++) {
    *failingType = at + 4 <= size ? PEXLoad16(request + at) : 0;
    if (at + 4 > size) return false;
    uint16_t length = PEXLoad16(request + at + 2);
    if (!Fits(at, length, size)) return false;
    at += 4 * uint64_t(length);
  }
  return true;
}

int PEXOutputCommandFailure(PEXClientContext *context, uint32_t resourceId, uint16_t commandType, uint16_t count) {
  ClientRecord *client = context->client;
  WireError packet = {};
  packet.type = EventError;
  packet.errorCode = uint8_t(PEXErrorCode(PEXOutputCommandError));
  packet.sequence = uint16_t(client->sequence);
  packet.resourceId = resourceId;
  packet.minorOpcode = context->currentRequest[1];
  packet.majorOpcode = context->currentRequest[0];
  // The failing command's type and the count follow the major opcode; the
  // core's error swapper knows only the fields before them.
  uint16_t type = client->swapped ? Swap16(commandType) : commandType;
  uint16_t done = client->swapped ? Swap16(count) : count;
  PEXStore16(packet.unused + 1, type);
  PEXStore16(packet.unused + 3, done);
  WriteClientEvents(client, 1, reinterpret_cast<WireEvent *>(&packet));
  return FinishRequest(client, ErrorSuccess);
}
