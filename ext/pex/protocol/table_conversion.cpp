// Converters of the lookup-table, pipeline-context and name-set requests
// and replies beyond the fixed-field family: entries steered by their
// table's type, value lists steered by the item mask, and the names that
// fill ChangeNameSet.  Each stops with BadLength where the request ends
// before its counts do.
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

constexpr uint32_t ChangeNameSetFixedSize = 12;

void ToData(PEXConvertCursor &cursor) { cursor.Skip(PEXReplyHeaderSize - cursor.at()); }

// The item mask (first two words; the third is left alone), then the list.
int ConvertPipelineContextValues(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxxl");  // format, context id
  uint32_t mask[2] = {cursor.In32(), cursor.In32()};
  cursor.Skip(4);
  PEXConvertRequestPCAttributes(cursor, mask);
  return PEXFinishConversion(context, request, cursor);
}

}  // namespace

int PEXConvertSetTableEntries(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxx");  // format
  uint32_t id = cursor.In32();
  cursor.In16();  // start
  uint16_t count = cursor.In16();
  if (!cursor.ok()) return FailRequest(context->client, ErrorBadLength, 0);
  // The entries' form is the table's type, not anything in the request.
  auto *table = static_cast<ddLutHandle *>(FindResourceByType(id, PEX.lookupTableType));
  if (!table) return FailRequest(context->client, PEXErrorCode(PEXLookupTableError), id);
  PEXConvertRequestLutEntries(cursor, table->lutType, count);
  return PEXFinishConversion(context, request, cursor);
}

int PEXConvertCreatePipelineContext(PEXClientContext *context, uint8_t *request) {
  return ConvertPipelineContextValues(context, request);
}

int PEXConvertChangePipelineContext(PEXClientContext *context, uint8_t *request) {
  return ConvertPipelineContextValues(context, request);
}

int PEXConvertChangeNameSet(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("lsxx");  // name set, action
  uint32_t names = (context->currentRequestSize - ChangeNameSetFixedSize) / 4;
  for (uint32_t i = 0; i < names; i++) cursor.In32();
  return PEXFinishConversion(context, request, cursor);
}

void PEXConvertReplyGetTableInfo(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(2);
  for (int i = 0; i < 4; i++) cursor.Out16();  // definable, predefined, minimum, maximum
}

void PEXConvertReplyGetPredefinedEntries(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(4);
  uint32_t count = cursor.Out32();
  ToData(cursor);
  PEXConvertReplyLutEntries(cursor, PEXLoad16(request + 12), count);
}

void PEXConvertReplyGetDefinedIndices(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  ToData(cursor);
  if (cursor.Holds(count, 2))
    for (uint32_t i = 0; i < count; i++) cursor.Out16();
}

void PEXConvertReplyGetTableEntry(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Out16();  // status
  uint16_t type = cursor.Out16();
  ToData(cursor);
  PEXConvertReplyLutEntries(cursor, type, 1);
}

void PEXConvertReplyGetTableEntries(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  uint16_t type = cursor.Out16();
  cursor.Skip(2);
  uint32_t count = cursor.Out32();
  ToData(cursor);
  PEXConvertReplyLutEntries(cursor, type, count);
}

void PEXConvertReplyGetPipelineContext(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  ToData(cursor);
  uint32_t mask[2] = {PEXLoad32(request + 12), PEXLoad32(request + 16)};
  PEXConvertReplyPCAttributes(cursor, mask);
}

void PEXConvertReplyGetNameSet(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  ToData(cursor);
  if (cursor.Holds(count, 4))
    for (uint32_t i = 0; i < count; i++) cursor.Out32();
}
