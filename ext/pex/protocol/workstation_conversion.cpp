// Conversion of the PHIGS workstation requests that carry more than fixed
// fields (clip rectangles, points to map, a view entry) and of the
// workstation replies, for clients on the converting path.
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace {

// Converts workstation requests in place for the server and workstation replies for the client,
// field by field through a cursor. Requests with a counted list share ConvertCounted, and view
// entries share ViewEntry in both directions. The GetWksInfo reply has no fixed layout: the item
// mask of its request decides what ConvertWksItem finds next. The constant is the number of floats
// in a view entry after its flags, 38 in all.
constexpr int ViewEntryFloats = 6 + 16 + 16;

// A counted list after the fixed fields: the count first, then each item.
template <typename Item>
int ConvertCounted(PEXClientContext *context, uint8_t *request, const char *fixed, uint64_t itemSize, Item item) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields(fixed);
  uint32_t count = cursor.In32();
  // The item size given must equal the bytes the callback converts, as 8 does for "ssf"; a smaller
  // one would let the loop run past what Holds checked.
  if (cursor.Holds(count, itemSize))
    for (uint32_t i = 0; i < count; i++) item(cursor);
  return PEXFinishConversion(context, request, cursor);
}

void ViewEntry(PEXConvertCursor &cursor, bool reply) {
  // Only the flags depend on the direction; the floats are converted by the same call both ways.
  // An entry takes 2 + 2 + 38 * 4 = 156 bytes.
  reply ? cursor.Out16() : cursor.In16();  // clip flags
  cursor.Skip(2);
  for (int i = 0; i < ViewEntryFloats; i++) cursor.Float();
}

void WriteViewport(PEXConvertCursor &cursor) {
  // Two device coordinates of 8 bytes each, then 4 bytes passed over unconverted, 20 in all.
  cursor.Out16(), cursor.Out16(), cursor.Float();
  cursor.Out16(), cursor.Out16(), cursor.Float();
  cursor.Skip(4);
}

void ConvertWksItem(PEXConvertCursor &cursor, int bit) {
  switch (bit) {
    case 4:
    case 29: {
      uint32_t n = cursor.Out32();
      // Bit 4 lists single words and bit 29 pairs of a word and a float, so 3 items need 12 or 24
      // bytes.
      if (!cursor.Holds(n, bit == 4 ? 4 : 8)) return;
      for (uint32_t i = 0; i < n; i++) {
        cursor.Out32();
        if (bit == 29) cursor.Float();
      }
      break;
    }
    case 6:
    case 7:
      for (int i = 0; i < 6; i++) cursor.Float();
      break;
    case 8:
    case 9: WriteViewport(cursor); break;
    // Any bit without a case of its own must stand for exactly one 32-bit word, or the items after
    // it would be misread.
    default: cursor.Out32(); break;
  }
}

}  // namespace

int PEXConvertRedrawClipRegion(PEXClientContext *context, uint8_t *request) {
  return ConvertCounted(context, request, "l", 8, [](PEXConvertCursor &c) { c.Fields("ssss"); });
}

int PEXConvertMapDCtoWC(PEXClientContext *context, uint8_t *request) {
  return ConvertCounted(context, request, "sxxl", 8, [](PEXConvertCursor &c) { c.Fields("ssf"); });
}

int PEXConvertMapWCtoDC(PEXClientContext *context, uint8_t *request) {
  return ConvertCounted(context, request, "ssl", 12, [](PEXConvertCursor &c) { c.Fields("fff"); });
}

int PEXConvertSetViewRep(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxxlsxx");
  ViewEntry(cursor, false);
  return PEXFinishConversion(context, request, cursor);
}

void PEXConvertReplyHeaderOnly(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  // Making the cursor is the whole conversion here; it deals with the header that all replies
  // share.
  PEXReplyCursor(context, reply);
}

void PEXConvertReplyGetWksInfo(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  const uint32_t mask[2] = {PEXLoad32(request + 12), PEXLoad32(request + 16)};
  // Items lie in the reply in rising bit order, so the bits are tested the same way. Bit 33, the
  // last, is bit 1 of the second mask word.
  for (int bit = 0; bit < 34 && cursor.ok(); bit++)
    if (mask[bit / 32] & (1u << (bit % 32))) ConvertWksItem(cursor, bit);
}

void PEXConvertReplyGetViewRep(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Out16();  // the view update state
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  // Two views follow each other, each an index word of 4 bytes with its padding and a 156-byte
  // entry, 160 bytes apiece.
  for (int view = 0; view < 2; view++) {
    cursor.Out16();
    cursor.Skip(2);
    ViewEntry(cursor, true);
  }
}

void PEXConvertReplyMapDCtoWC(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Out16();  // the view index
  cursor.Skip(2);
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  // The points come back in the other form than they were sent: 12 bytes each here, against 8 in
  // the request.
  if (cursor.Holds(count, 12))
    for (uint32_t i = 0; i < count; i++) cursor.Fields("fff");
}

void PEXConvertReplyMapWCtoDC(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(4);
  uint32_t count = cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  if (cursor.Holds(count, 8))
    for (uint32_t i = 0; i < count; i++) cursor.Out16(), cursor.Out16(), cursor.Float();
}

void PEXConvertReplyGetWksPostings(PEXClientContext *context, const uint8_t *, uint8_t *reply) {
  // Taken before the cursor is made, which converts the header and with it this length. The reply
  // has no count that is used; every word after the header is converted.
  uint32_t words = PEXLoad32(reply + 4);
  PEXConvertCursor cursor = PEXReplyCursor(context, reply);
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  for (uint32_t i = 0; i < words; i++) cursor.Out32();
}
