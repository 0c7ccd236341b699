// Request converters beyond the fixed-field family, for the requests
// served so far: counted lists of 16-bit items, the text strings of
// QueryTextExtents and the escape.  Each converts the length first and
// every count before it steers the walk; the lists stop with BadLength
// where the request ends before its counts do, the text strings leave
// their errors to the handler.
#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"

namespace {

constexpr uint32_t SetEchoColorEscape = 1;
constexpr uint8_t MaxEncodingWidth = 2;

// A count at the cursor, then that many 16-bit items.
void Card16List(PEXConvertCursor &cursor) {
  uint32_t count = cursor.In32();
  if (!cursor.Holds(count, 2)) return;
  for (uint32_t i = 0; i < count; i++) cursor.In16();
}

// One mono encoding; false for a width with no size.
bool MonoEncoding(PEXConvertCursor &cursor) {
  cursor.In16();  // character set
  uint8_t *widthByte = cursor.here();
  cursor.Skip(4);  // width, encoding state, 2 unused bytes
  uint16_t count = cursor.In16();
  if (!cursor.ok()) return true;
  uint8_t width = *widthByte;
  if (width > MaxEncodingWidth) return false;
  uint64_t bytes = uint64_t(count) << width;
  if (!cursor.Holds(1, bytes)) return true;
  for (uint32_t i = 0; i < count; i++) {
    if (width == 0) cursor.Skip(1);
    if (width == 1) cursor.In16();
    if (width == 2) cursor.In32();
  }
  cursor.Skip(PEXPadded(bytes) - bytes);
  return true;
}

// Strings of mono encodings, up to the first that is not well formed.
void TextStrings(PEXConvertCursor &cursor, uint32_t numStrings) {
  for (uint32_t s = 0; s < numStrings && cursor.ok(); s++) {
    uint32_t numEncodings = cursor.In32();
    for (uint32_t e = 0; e < numEncodings && cursor.ok(); e++)
      if (!MonoEncoding(cursor)) return;
  }
}

// A colour value by its type: the float components are only reversed here;
// the escape's handler takes them from the format the escape names.
void ColourSpecifier(PEXConvertCursor &cursor) {
  int16_t type = int16_t(cursor.In16());
  cursor.Skip(2);
  switch (type) {
    case PEXColourIndexed: cursor.Fields("sxx"); break;
    case PEXColourRgb8: cursor.Skip(4); break;
    case PEXColourRgb16: cursor.Fields("sssxx"); break;
    default:
      if (PEXColourValueSize(type)) cursor.Fields("lll");
      break;
  }
}

}  // namespace

int PEXConvertGetEnumeratedTypeInfo(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("ll");  // drawable, item mask
  Card16List(cursor);
  return PEXFinishConversion(context, request, cursor);
}

int PEXConvertGetImpDepConstants(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields("sxxl");  // format, drawable
  Card16List(cursor);
  return PEXFinishConversion(context, request, cursor);
}

int PEXConvertQueryTextExtents(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  // Format, path, font index, id, expansion, spacing, height, alignment.
  cursor.Fields("sssxxlfffss");
  uint32_t numStrings = cursor.In32();
  // The strings are converted as far as they are well formed.  The handler
  // checks the path before the strings and then walks them as this loop
  // does, so a request that stops the loop gets the error a native client
  // gets for it (the fixed part is always there).
  TextStrings(cursor, numStrings);
  return PEXOpcodes[request[1]].handler(context, request);
}

int PEXConvertEscape(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  if (cursor.In32() == SetEchoColorEscape) {
    cursor.Fields("sxxl");  // format, renderer
    ColourSpecifier(cursor);
  }
  return PEXFinishConversion(context, request, cursor);
}
