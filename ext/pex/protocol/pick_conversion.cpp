// Conversion of the pick requests that carry a pick record (BeginPickOne,
// PickOne, BeginPickAll, PickAll) and of the pick-one and pick-all
// replies, for clients on the converting path.  Counts are read in the
// server's form and bounded by the buffer before their lists are walked.
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace {

constexpr uint64_t PickPathEntrySize = 12;  // structure id, offset, pick id

// The device type, 2 unused bytes, then the aperture of the type: a DC hit
// box or an NPC hit volume; no other type carries one.
void PickRecord(PEXConvertCursor &cursor) {
  uint16_t type = cursor.In16();
  cursor.Skip(2);
  if (type == 1) cursor.Fields("ssf");
  if (type == 2) cursor.Fields("ffffff");
}

// The length, the format, then the fixed fields of the layout and the
// pick record after them.
int ConvertPick(PEXClientContext *context, uint8_t *request, const char *fields) {
  PEXConvertCursor cursor(context->procs, request, context->currentRequestSize, 2);
  cursor.In16();
  cursor.In16();
  cursor.Fields(fields);
  if (cursor.ok()) PickRecord(cursor);
  return PEXFinishConversion(context, request, cursor);
}

// A cursor over the whole reply that has converted the sequence number and
// the length and stands at byte 8.
PEXConvertCursor ReplyCursor(PEXClientContext *context, uint8_t *reply) {
  PEXConvertCursor cursor(context->replyProcs, reply, PEXReplyHeaderSize + 4 * uint64_t(PEXLoad32(reply + 4)), 2);
  cursor.Out16();
  cursor.Out32();
  return cursor;
}

void PickPath(PEXConvertCursor &cursor, uint32_t count) {
  if (!cursor.Holds(count, PickPathEntrySize)) return;
  for (uint32_t i = 0; i < count; i++) cursor.Fields("lll");
}

}  // namespace

// BeginPickOne, PickOne and PickAll: method, renderer, drawable, and the
// structure or the most hits.
int PEXConvertPickOneOrAll(PEXClientContext *context, uint8_t *request) {
  return ConvertPick(context, request, "slll");
}

// BeginPickAll: method, send-event byte, renderer, drawable, structure,
// the most hits.
int PEXConvertBeginPickAll(PEXClientContext *context, uint8_t *request) {
  return ConvertPick(context, request, "sxxxxllll");
}

void PEXConvertReplyPickOne(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  cursor.Out16();  // status; the better-pick byte is left alone
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  PickPath(cursor, count);
}

void PEXConvertReplyPickAll(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  uint32_t paths = cursor.Out32();
  cursor.Out16();  // status
  cursor.Out16();  // more picks
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  for (uint32_t p = 0; p < paths && cursor.ok(); p++) PickPath(cursor, cursor.Out32());
}
