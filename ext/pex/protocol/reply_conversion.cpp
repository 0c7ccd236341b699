// Reply converters for the requests served so far.  Each reads a value
// that steers the walk while it is still in the server's form and converts
// it afterwards, and walks no further than the reply's own length.
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace {

// A cursor over the whole reply that has converted the sequence number and
// the length, and stands at byte 8; *words is the length as the server
// wrote it.
PEXConvertCursor ReplyCursor(PEXClientContext *context, uint8_t *reply, uint32_t *words = nullptr) {
  if (words) *words = PEXLoad32(reply + 4);
  return PEXReplyCursor(context, reply);
}

// A list of n names, each a 16-bit length and its bytes padded to 4.
void Names(PEXConvertCursor &cursor, uint32_t n) {
  for (uint32_t i = 0; i < n && cursor.ok(); i++) {
    uint16_t length = cursor.Out16();
    cursor.Skip(PEXPadded(2 + uint64_t(length)) - 2);
  }
}

void FontInfo(PEXConvertCursor &cursor) {
  for (int i = 0; i < 3; i++) cursor.Out32();  // first, last and default glyph
  cursor.Skip(4);                              // the two flags and padding
  uint32_t properties = cursor.Out32();
  if (!cursor.Holds(properties, 8)) return;
  for (uint32_t i = 0; i < 2 * properties; i++) cursor.Out32();
}

void EnumeratedList(PEXConvertCursor &cursor, uint32_t itemMask) {
  uint32_t count = cursor.Out32();
  if (itemMask == 1) {
    if (!cursor.Holds(count, 2)) return;
    for (uint32_t i = 0; i < count; i++) cursor.Out16();
    cursor.Skip(PEXPadded(2 * uint64_t(count)) - 2 * uint64_t(count));
    return;
  }
  if (itemMask != 2 && itemMask != 3) return;
  for (uint32_t i = 0; i < count && cursor.ok(); i++) {
    uint64_t head = itemMask == 3 ? 4 : 2;
    if (itemMask == 3) cursor.Out16();
    uint16_t length = cursor.Out16();
    cursor.Skip(PEXPadded(head + length) - head);
  }
}

}  // namespace

void PEXConvertReplyGetExtensionInfo(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  cursor.Out16();
  cursor.Out16();
  for (int i = 0; i < 3; i++) cursor.Out32();  // release, name length, subset
}

void PEXConvertReplyGetEnumeratedTypeInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  uint32_t lists = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  uint32_t itemMask = PEXLoad32(request + 8);
  for (uint32_t i = 0; i < lists && cursor.ok(); i++) EnumeratedList(cursor, itemMask);
}

void PEXConvertReplyGetImpDepConstants(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  uint32_t count = PEXLoad32(request + 12);
  for (uint32_t i = 0; i < count && cursor.ok(); i++) {
    if (PEXLoad16(request + 16 + 2 * i) >= PEXFirstFloatConstant)
      cursor.Float();
    else
      cursor.Out32();
  }
}

void PEXConvertReplyQueryFont(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  cursor.Out32();  // font information length
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  FontInfo(cursor);
}

void PEXConvertReplyListFonts(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  Names(cursor, count);
}

void PEXConvertReplyListFontsWithInfo(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = ReplyCursor(context, reply);
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  Names(cursor, count);
  uint32_t infos = cursor.Out32();
  for (uint32_t i = 0; i < infos && cursor.ok(); i++) FontInfo(cursor);
}

void PEXConvertReplyQueryTextExtents(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  uint32_t words = 0;
  PEXConvertCursor cursor = ReplyCursor(context, reply, &words);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  for (uint32_t i = 0; i < words / 6 * 6; i++) cursor.Float();
}

void PEXConvertReplyMatchRendererTargets(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  uint32_t words = 0;
  PEXConvertCursor cursor = ReplyCursor(context, reply, &words);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  for (uint32_t i = 0; i < words / 2; i++) {
    cursor.Skip(2);  // depth and padding
    cursor.Out16();
    cursor.Out32();
  }
}
