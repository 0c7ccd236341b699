// Conversion of the structure requests that carry more than fixed fields
// (DestroyStructures' ids, ElementSearch's type lists, StoreElements'
// output commands) and of the structure replies, for clients on the
// converting path.
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/output_commands.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace {

// Converts structure requests in place before the server acts on them, and structure replies on
// their way to the client. Each converter moves a cursor through the message in wire order, so a
// wrong skip would shift every field after it. Id and type lists are walked only once Holds
// accepts their count. Output commands go to the shared list converters instead, and CommandsAt is
// the byte where those of StoreElements begin.
constexpr uint64_t CommandsAt = 16;

void Items16(PEXConvertCursor &cursor, uint32_t count) {
  if (!cursor.Holds(count, 2)) return;
  for (uint32_t i = 0; i < count; i++) cursor.In16();
}

}  // namespace

int PEXConvertDestroyStructures(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  uint32_t count = cursor.In32();
  if (cursor.Holds(count, 4))
    for (uint32_t i = 0; i < count; i++) cursor.In32();
  return PEXFinishConversion(context, request, cursor);
}

int PEXConvertElementSearch(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("lsxxlsxx");  // structure, position, direction
  uint32_t included = cursor.In32(), excluded = cursor.In32();
  Items16(cursor, included);
  // The first list is padded to a whole word: 3 included types fill 6 bytes, so 2 more are skipped
  // before the excluded types begin.
  if (included & 1) cursor.Skip(2);
  Items16(cursor, excluded);
  return PEXFinishConversion(context, request, cursor);
}

int PEXConvertStoreElements(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxxl");  // format, structure
  uint32_t count = cursor.In32();
  if (!cursor.ok()) return PEXFinishConversion(context, request, cursor);
  uint16_t badType = 0;
  // CommandsAt follows from the layout: 4 header bytes, 8 for format and structure, 4 for the
  // count. On failure the structure id is loaded from byte 8, already in the server's form because
  // Fields has passed it.
  if (!PEXConvertRequestOCList(context, request, CommandsAt, count, &badType))
    return PEXOutputCommandFailure(context, PEXLoad32(request + 8), badType, 0);
  return PEXFinishConversion(context, request, cursor);
}

void PEXConvertReplyGetStructureInfo(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Out16();  // edit mode
  cursor.Skip(2);
  for (int i = 0; i < 3; i++) cursor.Out32();  // element pointer, elements, size
  cursor.Out16();                              // has references
}

void PEXConvertReplyGetElementInfo(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  if (!cursor.Holds(count, 4)) return;
  // An element is described by two 16-bit halves, so 3 elements are 12 bytes and six steps; the
  // Holds test above keeps the doubled count in range.
  for (uint32_t i = 0; i < 2 * count; i++) cursor.Out16();
}

void PEXConvertReplyGetStructuresInNetwork(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(16 - cursor.at());
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  if (!cursor.Holds(count, 4)) return;
  for (uint32_t i = 0; i < count; i++) cursor.Out32();
}

void PEXConvertReplyGetRelatives(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(20 - cursor.at());
  uint32_t paths = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  // Every path brings its own entry count, so the lists can't be bounded together. A path of 2
  // entries is 16 bytes, walked as four words.
  for (uint32_t p = 0; p < paths && cursor.ok(); p++) {
    uint32_t entries = cursor.Out32();
    if (!cursor.Holds(entries, 8)) return;
    for (uint32_t i = 0; i < 2 * entries; i++) cursor.Out32();
  }
}

void PEXConvertReplyFetchElements(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  // The length word is read before the cursor is made, because making the cursor converts the
  // reply's header.
  uint64_t size = PEXReplyHeaderSize + 4 * uint64_t(PEXLoad32(reply + 4));
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  PEXConvertReplyOCList(context->replyProcs, reply, size, PEXReplyHeaderSize, count);
}

void PEXConvertReplyElementSearch(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Out16();  // status
  cursor.Skip(2);
  cursor.Out32();  // the offset found
}
