// The font requests: OpenFont, CloseFont, QueryFont, QueryTextExtents, the
// checks of ListFonts and ListFontsWithInfo, SetFontPath and GetFontPath,
// and the QueryFont reply that the low-bandwidth extension shares.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "font_internal.h"
#include "fonts.h"
#include "gc.h"
#include "request_io.h"
#include "resource.h"
#include "wire_layouts.h"
#include "x_protocol.h"

namespace {

// The members stand in wire order, 8 bytes of header, 8 of ascents and descents, 12 of overall
// widths and 4 of padding, so that the struct can be sent as it lies in memory.
struct TextExtentsReply {
  uint8_t type, drawDirection;
  uint16_t sequence;
  uint32_t length;
  int16_t fontAscent, fontDescent, overallAscent, overallDescent;
  int32_t overallWidth, overallLeft, overallRight;
  uint8_t pad[4];
};
static_assert(sizeof(TextExtentsReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpQueryTextExtents), 8, sizeof(TextExtentsReply),
                              {WIRE_FIELD(TextExtentsReply, fontAscent), WIRE_FIELD(TextExtentsReply, fontDescent),
                               WIRE_FIELD(TextExtentsReply, overallAscent), WIRE_FIELD(TextExtentsReply, overallDescent),
                               WIRE_FIELD(TextExtentsReply, overallWidth), WIRE_FIELD(TextExtentsReply, overallLeft),
                               WIRE_FIELD(TextExtentsReply, overallRight)}));

// Only the fixed 32 bytes: the names go out in a second write after it, counted in `length`.
struct FontPathReply {
  uint8_t type, pad0;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad[22];
};
static_assert(sizeof(FontPathReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetFontPath), 8, sizeof(FontPathReply),
                              {WIRE_FIELD(FontPathReply, count)}));

// The last fixed field is the character info count at offset 56, so the properties start at 60 and
// the character infos right after them.
constexpr long QueryFontFixedBytes = 60;
constexpr long FontPropertyBytes = 8;
constexpr long CharInfoBytes = 12;

// Copied bytewise because `p` need not be aligned; the value goes out in the server's own byte
// order.
void PutCard16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutCard32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// A font by its ID, or the font of a GC of that ID.
FontRecord *FontOrGCFont(uint32_t id) {
  // The ID is tried as a font first and only then as a GC. A GC can be without a font, so null
  // also comes back for a valid GC and the callers answer BadFont.
  if (auto *font = static_cast<FontRecord *>(FindResourceByType(id, ResourceTypeFont))) return font;
  auto *gc = static_cast<GCRecord *>(FindResourceByType(id, ResourceTypeGC));
  return gc ? gc->font : nullptr;
}

// The character infos QueryFont lists: none when every character has the
// same ink metrics, else one per character of the font's range, counted in
// 64 bits; -1 for a range whose first character lies past its last.
long long CharacterInfoCount(FontRecord *font) {
  const FontInfoRecord *info = FontInfoOf(font);
  const FontCharRange r = FontCharRangeOf(info);
  // An inverted range has to be caught before the product below, which would otherwise be zero or
  // negative, or positive when both directions are inverted.
  if (r.firstColumn > r.lastColumn || r.firstRow > r.lastRow) return -1;
  if (FontInkBoundsAgree(info)) return 0;
  // Both ends of the range count: columns 0 to 255 in rows 0 to 1 give 256 * 2 = 512.
  return (long long)(r.lastColumn - r.firstColumn + 1) * (r.lastRow - r.firstRow + 1);
}

// The character infos of the font, row by row, n of them at `out`; false
// when the row buffers cannot be had.
bool FillCharacterInfos(FontRecord *font, uint8_t *out, uint32_t n) {
  const FontCharRange r = FontCharRangeOf(FontInfoOf(font));
  // At least 1 only because CharacterInfoCount has turned away inverted ranges; a caller must have
  // been through it first.
  const int columns = r.lastColumn - r.firstColumn + 1;
  // One row of two-byte characters; this buffer and the one for the metrics pointers are filled
  // anew for each row.
  auto *characters = static_cast<uint8_t *>(ServerAlloc(2L * columns));
  auto *metrics = static_cast<const FontCharMetrics **>(ServerAlloc(long(columns) * long(sizeof(void *))));
  bool ok = characters && metrics;
  uint32_t written = 0;
  for (int row = r.firstRow; ok && row <= r.lastRow && written < n; row++) {
    for (int i = 0; i < columns; i++) {
      // The row is the high byte and comes first, so row 0x21, column 0x30 is the byte pair 21 30.
      characters[2 * i] = uint8_t(row);
      characters[2 * i + 1] = uint8_t(r.firstColumn + i);
    }
    unsigned long found = FontMetricsOf(font, columns, characters, GlyphEncoding::Matrix16, metrics);
    // The test on `written` keeps the copy inside the n entries the caller made room for, whatever
    // number the range or the lookup comes to.
    for (unsigned long i = 0; i < found && written < n; i++, written++)
      std::memcpy(out + CharInfoBytes * written, metrics[i], CharInfoBytes);
  }
  ServerFree(characters);
  ServerFree(metrics);
  return ok;
}

}  // namespace

// Fills everything but the sequence number in bytes 2 and 3, which the caller sets, since no
// client is known here. The buffer must hold the 60 fixed bytes, 8 for each property and 12 for
// each of the `characterInfos`.
void FillQueryFontReply(FontRecord *font, uint8_t *reply, uint32_t characterInfos) {
  const FontInfoRecord *info = FontInfoOf(font);
  const long properties = FontPropertyCount(info);
  const long size = QueryFontFixedBytes + FontPropertyBytes * properties + CharInfoBytes * long(characterInfos);
  reply[0] = EventReply;
  // The length field counts 4-byte units past the first 32 bytes. With 2 properties and 95
  // character infos the size is 60 + 16 + 1140 = 1216, so it holds 296. All three parts are
  // multiples of 4, so nothing is lost in the division.
  PutCard32(reply + 4, uint32_t((size - 32) / 4));
  WriteFontInfoFields(info, reply);
  PutCard32(reply + 56, characterInfos);
  if (characterInfos > 0)
    FillCharacterInfos(font, reply + QueryFontFixedBytes + FontPropertyBytes * properties, characterInfos);
}

int HandleOpenFont(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  const int length = RequestCard16(client, 8);
  // The length must match exactly, with the name rounded up to whole units: a name of 5 bytes
  // needs (12 + 5 + 3) / 4 = 5.
  if (client->requestLength != uint32_t((12 + length + 3) / 4)) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  if (int error = OpenFontForClient(client, id, 0, length, reinterpret_cast<const char *>(client->requestBuffer + 12)))
    return FailRequest(client, error, id);
  return FinishRequest(client, ErrorSuccess);
}

int HandleCloseFont(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  // ReleaseResource is given no type to look for, so this lookup is what makes sure that the ID
  // names a font and not, say, a GC.
  if (!FindResourceByType(id, ResourceTypeFont)) return FailRequest(client, ErrorBadFont, id);
  ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}

// On success the caller owns the reply and frees it with ServerFree. `error` is set ahead of each
// check and so holds a code even on success; it means something only when null is returned, and
// `size` only when it is not.
uint8_t *MakeQueryFontReply(FontRecord *font, long *size, int *error) {
  const long long infos = CharacterInfoCount(font);
  *error = ErrorBadFont;
  if (infos < 0) return nullptr;
  const long long bytes =
      QueryFontFixedBytes + FontPropertyBytes * FontPropertyCount(FontInfoOf(font)) + CharInfoBytes * infos;
  // The reply must fit the write hooks' int count.
  *error = ErrorBadAlloc;
  // Compared in 64 bits before any cast, because `long` may have only 32.
  if (bytes > 0x7FFFFFF0LL) return nullptr;
  // Zeroed, so that a byte no later step writes reaches the client as zero and not as old heap
  // contents.
  auto *reply = static_cast<uint8_t *>(ServerAllocZeroed(long(bytes)));
  if (!reply) return nullptr;
  FillQueryFontReply(font, reply, uint32_t(infos));
  *size = long(bytes);
  return reply;
}

// Gives other sources the lookup that is otherwise local to this file.
FontRecord *LookUpFontOrGCFont(uint32_t id) { return FontOrGCFont(id); }

int HandleQueryFont(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  FontRecord *font = FontOrGCFont(RequestCard32(client, 4));
  if (!font) return FailRequest(client, ErrorBadFont, RequestCard32(client, 4));
  long size = 0;
  int error = 0;
  uint8_t *reply = MakeQueryFontReply(font, &size, &error);
  if (!reply) return error;
  // The wire has room for the low 16 bits only: request 65537 is answered as 1.
  PutCard16(reply + 2, uint16_t(client->sequence));
  WriteReplyToClient(client, int(size), reply);
  ServerFree(reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleQueryTextExtents(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  FontRecord *font = FontOrGCFont(RequestCard32(client, 4));
  if (!font) return FailRequest(client, ErrorBadFont, RequestCard32(client, 4));
  const bool odd = client->requestBuffer[1] != 0;
  // After two units of header each unit holds two 2-byte characters. A request of 5 units has 6 of
  // them, or 5 when the odd flag says that the last is padding.
  long count = 2L * (long(client->requestLength) - 2);
  if (odd) {
    // Odd with no characters at all contradicts itself, and the count would become -1.
    if (count == 0) return ErrorBadLength;
    count--;
  }
  FontExtents e{};
  if (!FontTextExtents(font, count, client->requestBuffer + 8, &e)) return ErrorBadAlloc;
  // The extents fit in the fixed 32 bytes, hence no extra length.
  auto reply = ReplyFor<TextExtentsReply>(client, 0);
  reply.drawDirection = uint8_t(e.drawDirection);
  reply.fontAscent = int16_t(e.fontAscent);
  reply.fontDescent = int16_t(e.fontDescent);
  reply.overallAscent = int16_t(e.overallAscent);
  reply.overallDescent = int16_t(e.overallDescent);
  reply.overallWidth = int32_t(e.overallWidth);
  reply.overallLeft = int32_t(e.overallLeft);
  reply.overallRight = int32_t(e.overallRight);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

namespace {

// The pattern of a ListFonts or ListFontsWithInfo request, once its length
// is checked: its length, or -1 for BadLength.
int CheckedPattern(ClientRecord *client) {
  if (client->requestLength < 2) return -1;
  const int length = RequestCard16(client, 6);
  // A pattern of 5 bytes needs (8 + 5 + 3) / 4 = 4 units. An empty pattern is valid and returns 0,
  // which is why failure has to be negative.
  return client->requestLength == uint32_t((8 + length + 3) / 4) ? length : -1;
}

}  // namespace

int HandleListFonts(ClientRecord *client) {
  // Offset 6 holds the pattern length checked here, offset 4 the most names the client wants.
  const int length = CheckedPattern(client);
  if (length < 0) return ErrorBadLength;
  if (int error = StartListFonts(client, client->requestBuffer + 8, length, RequestCard16(client, 4)))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int HandleListFontsWithInfo(ClientRecord *client) {
  const int length = CheckedPattern(client);
  if (length < 0) return ErrorBadLength;
  // The request is laid out as for ListFonts, but this call takes the length before the pattern.
  if (int error = BeginListFontsWithInfo(client, length, client->requestBuffer + 8, RequestCard16(client, 4)))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int HandleSetFontPath(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  const int count = RequestCard16(client, 4);
  const uint8_t *names = client->requestBuffer + 8;
  // What is left after the 8-byte header, padding included.
  long left = long(client->requestLength) * 4 - 8;
  const uint8_t *p = names;
  for (int i = 0; i < count; i++) {
    // Each name is a length byte and that many characters. `left` is tested first, so that the
    // length byte itself is not read past the end of the request.
    if (left <= 0 || left < long(*p) + 1) return ErrorBadLength;
    left -= *p + 1;
    p += *p + 1;
  }
  // Up to 3 bytes may remain as padding. The names "ab" and "c" take 3 + 2 = 5 of 8 bytes and
  // leave 3; with 4 or more the request is longer than its names. The whole list is walked before
  // ChangeFontPath, so a malformed one changes nothing.
  if (left > 3) return ErrorBadLength;
  int bad = 0;
  int error = ChangeFontPath(client, count, names, &bad);
  if (error != ErrorSuccess) return FailRequest(client, error, uint32_t(bad));
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetFontPath(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  int count = 0, length = 0;
  const uint8_t *names = GetFontPathList(&count, &length);
  // Null stands for a shortage only, so an empty path must come back as a non-null list with a
  // count of 0.
  if (!names) return ErrorBadAlloc;
  // `length` counts the characters alone and `count` adds a length byte for each name: names of 10
  // and 7 characters take 17 + 2 = 19 bytes, sent as 5 units.
  const int bytes = length + count;
  auto reply = ReplyFor<FontPathReply>(client, uint32_t((bytes + 3) / 4));
  reply.count = uint16_t(count);
  WriteReplyToClient(client, sizeof reply, &reply);
  // The output buffers pad what is written to a multiple of 4 bytes.
  if (bytes > 0) client->WriteOutput(client, bytes, const_cast<uint8_t *>(names));
  return FinishRequest(client, ErrorSuccess);
}
