// Conversion of the renderer requests that carry more than fixed fields
// (the attribute lists of CreateRenderer and ChangeRenderer, the output
// commands of RenderOutputCommands, AccumulateState's element references)
// and of the two renderer replies, for clients on the converting path.
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/output_commands.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace {

constexpr uint64_t CommandsAt = 16;
constexpr uint64_t ReplyMaskAt = 12;  // GetRendererAttributes' item mask

// The item mask, then the attribute list it steers.
int ConvertAttributeList(PEXClientContext *context, uint8_t *request, const char *fixed) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields(fixed);
  uint32_t mask = cursor.In32();
  if (cursor.ok()) PEXConvertRequestRendererAttributes(cursor, mask);
  return PEXFinishConversion(context, request, cursor);
}

}  // namespace

int PEXConvertCreateRenderer(PEXClientContext *context, uint8_t *request) {
  return ConvertAttributeList(context, request, "sxxll");  // format, renderer, drawable
}

int PEXConvertChangeRenderer(PEXClientContext *context, uint8_t *request) {
  return ConvertAttributeList(context, request, "sxxl");  // format, renderer
}

int PEXConvertRenderOutputCommands(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxxl");  // format, renderer
  uint32_t count = cursor.In32();
  if (!cursor.ok()) return PEXFinishConversion(context, request, cursor);
  uint16_t badType = 0;
  if (!PEXConvertRequestOCList(context, request, CommandsAt, count, &badType))
    return PEXOutputCommandFailure(context, PEXLoad32(request + 8), badType, 0);
  return PEXFinishConversion(context, request, cursor);
}

int PEXConvertAccumulateState(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("l");  // renderer
  uint32_t count = cursor.In32();
  if (cursor.Holds(count, 8))
    for (uint32_t i = 0; i < count; i++) cursor.Fields("ll");
  return PEXFinishConversion(context, request, cursor);
}

void PEXConvertReplyGetRendererAttributes(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  PEXConvertReplyRendererAttributes(cursor, PEXLoad32(request + ReplyMaskAt));
}

void PEXConvertReplyGetRendererDynamics(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  for (int i = 0; i < 3; i++) cursor.Out32();  // tables, name sets, attributes
}
