// Conversion of the search-context requests that carry an attribute list
// (CreateSearchContext, ChangeSearchContext) and of the GetSearchContext
// and SearchNetwork replies, for clients on the converting path.
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "ext/pex/protocol/search_pick_conversion.h"

namespace {

constexpr uint64_t ReplyMaskAt = 12;  // GetSearchContext's item mask
constexpr uint64_t ElementRefSize = 8;

// The format, the context and the item mask, then the list it steers.
int ConvertAttributeList(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxxl");
  uint32_t mask = cursor.In32();
  if (cursor.ok()) PEXConvertRequestSearchContextAttributes(cursor, mask);
  return PEXFinishConversion(context, request, cursor);
}

}  // namespace

int PEXConvertCreateSearchContext(PEXClientContext *context, uint8_t *request) {
  return ConvertAttributeList(context, request);
}

int PEXConvertChangeSearchContext(PEXClientContext *context, uint8_t *request) {
  return ConvertAttributeList(context, request);
}

void PEXConvertReplyGetSearchContext(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  PEXConvertReplySearchContextAttributes(cursor, PEXLoad32(request + ReplyMaskAt));
}

void PEXConvertReplySearchNetwork(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  if (cursor.Holds(count, ElementRefSize))
    for (uint32_t i = 0; i < count; i++) cursor.Fields("ll");
}
