// The PEX font requests: OpenFont, CloseFont, QueryFont, ListFonts and
// ListFontsWithInfo.  Names and patterns are checked against the request
// before they are read; listing with information reads each font's info
// from the cache of loaded infos.
#include <string>
#include <string_view>
#include <vector>

#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/fonts/font_files.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

namespace {

// The name follows at byte 12 and is numBytes long.
struct OpenFontRequest {
  PEXRequestHeader header;
  uint32_t font;
  uint32_t numBytes;
};
// The struct's size doubles as the offset of the name in the request, so padding added by the
// compiler would shift where the name is read.
static_assert(sizeof(OpenFontRequest) == 12);

// Shared by CloseFont and QueryFont, which carry nothing but a font id.
struct FontRequest {
  PEXRequestHeader header;
  uint32_t font;
};
static_assert(sizeof(FontRequest) == 8);

// The pattern of numChars characters follows at byte 8; maxNames is handed to the listing as its
// limit.
struct ListFontsRequest {
  PEXRequestHeader header;
  uint16_t maxNames;
  uint16_t numChars;
};
static_assert(sizeof(ListFontsRequest) == 8);

// Room the info of one font takes at first when listing with information.
constexpr uint64_t InfoEstimate = 100;

// Null when the id names no PEX font, which the handlers turn into a font error.
ddPEXFont *FindFont(uint32_t id) { return static_cast<ddPEXFont *>(FindResourceByType(id, PEX.fontType)); }

int FontError(ClientRecord *client, uint32_t value) {
  return FailRequest(client, PEXErrorCode(PEXFontError), value);
}

// Must follow the layout of WriteNames: a five-letter name takes 2 + 5 = 7, padded to 8. It serves
// only to estimate the room a reply needs.
uint64_t NamesSize(const std::vector<std::string> &names) {
  uint64_t size = 0;
  for (const std::string &name : names) size += PEXPadded(2 + name.size());
  return size;
}

// Each name as a 16-bit length and its bytes, padded to 4.
bool WriteNames(const std::vector<std::string> &names, PEXReplyBuffer *reply) {
  for (const std::string &name : names) {
    // Each name gets its own append and a fresh pointer, so no pointer is kept across an append
    // that might grow the buffer.
    uint8_t *at = PEXReplyAppend(reply, PEXPadded(2 + name.size()));
    if (!at) return false;
    PEXStore16(at, uint16_t(name.size()));
    name.copy(reinterpret_cast<char *>(at + 2), name.size());
  }
  return true;
}

// The names the request's pattern matches, with the request checked first.
int ListedNames(PEXClientContext *context, const uint8_t *request, std::vector<std::string> *names) {
  auto fields = PEXRequestFields<ListFontsRequest>(request);
  // This has to come before the pattern is formed, as the view below reads straight from the
  // request and copies nothing.
  if (!FitsWithin(sizeof fields, fields.numChars, 1, context->currentRequestSize))
    return FailRequest(context->client, ErrorBadLength, 0);
  std::string_view pattern(reinterpret_cast<const char *>(request + sizeof fields), fields.numChars);
  if (!miListPEXFontFiles(pattern, fields.maxNames, names)) return FailRequest(context->client, ErrorBadAlloc, 0);
  return ErrorSuccess;
}

}  // namespace

// The length and the id are checked before anything is allocated, so a refusal there leaves
// nothing to undo. The font becomes a resource last, once it is fully open.
int PEXHandleOpenFont(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<OpenFontRequest>(request);
  ClientRecord *client = context->client;
  if (!FitsWithin(sizeof fields, fields.numBytes, 1, context->currentRequestSize))
    return FailRequest(client, ErrorBadLength, 0);
  if (!IsNewIdAcceptable(fields.font, client)) return FailRequest(client, ErrorBadIDChoice, fields.font);
  auto *font = static_cast<ddPEXFont *>(ServerAllocZeroed(sizeof(ddPEXFont)));
  if (!font) return FailRequest(client, ErrorBadAlloc, 0);
  font->id = fields.font;
  font->openCount = 1;
  const char *name = reinterpret_cast<const char *>(request + sizeof fields);
  // The font is not yet a resource and has no info after a failed open, so freeing the bare record
  // is enough. The loader's error goes to the client as it is.
  if (int error = ddOpenPEXFont(fields.numBytes, name, font)) {
    ServerFree(font);
    return FailRequest(client, error, 0);
  }
  // A failed AddResource has already freed the font through its delete
  // procedure.
  if (!AddResource(fields.font, PEX.fontType, font)) return FailRequest(client, ErrorBadAlloc, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleCloseFont(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<FontRequest>(request).font;
  ClientRecord *client = context->client;
  if (id == 0) return FontError(client, 0);
  // The server's default font is no client's to close.
  if (!FindFont(id) || (PEX.defaultFont && id == PEX.defaultFont->id)) return FontError(client, id);
  // Gives up the id; the memory may outlast it, because a font that is still referenced is freed
  // only when its last reference goes.
  ReleaseResource(id, 0);
  return FinishRequest(client, ErrorSuccess);
}

int PEXHandleQueryFont(PEXClientContext *context, uint8_t *request) {
  uint32_t id = PEXRequestFields<FontRequest>(request).font;
  ClientRecord *client = context->client;
  ddPEXFont *font = FindFont(id);
  if (!font) return FontError(client, id);
  PEXReplyBuffer *reply = PEXStartReply();
  if (ddWriteFontInfo(font->fontInfo, reply)) return FailRequest(client, ErrorBadAlloc, 0);
  // The size of the info in bytes, from the same function that sized the data. It is stored after
  // the append, through reply->data as it then stands.
  PEXStore32(reply->data + 8, uint32_t(ddFontInfoSize(font->fontInfo)));
  return PEXSendReply(context);
}

int PEXHandleListFonts(PEXClientContext *context, uint8_t *request) {
  std::vector<std::string> names;
  // ListedNames has already reported the failure to the client, so its result is passed on without
  // a second FailRequest.
  if (int error = ListedNames(context, request, &names)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  if (!WriteNames(names, reply)) return FailRequest(context->client, ErrorBadAlloc, 0);
  PEXStore32(reply->data + 8, uint32_t(names.size()));
  return PEXSendReply(context);
}

// The reply data holds all the names, then a 32-bit count, then one info per name in the same
// order, so a client pairs them by position.
int PEXHandleListFontsWithInfo(PEXClientContext *context, uint8_t *request) {
  std::vector<std::string> names;
  ClientRecord *client = context->client;
  if (int error = ListedNames(context, request, &names)) return error;
  PEXReplyBuffer *reply = PEXStartReply();
  // Two five-letter names give 16 + 4 + 200 = 220 bytes. The 100 bytes per font cover an info with
  // ten properties, 20 + 10 * 8; a font with more goes past its share, so this is a starting size
  // and not a limit.
  uint64_t estimate = NamesSize(names) + 4 + InfoEstimate * names.size();
  uint64_t left = reply->size - uint64_t(reply->writePosition - reply->data);
  // PEXGrowReplyBuffer returns nonzero on failure. It is called only when the room behind the
  // write position falls short of the estimate.
  if (left < estimate && PEXGrowReplyBuffer(reply, estimate)) return FailRequest(client, ErrorBadAlloc, 0);
  // A null count stands for either failure, in writing the names or in reserving the count, so one
  // test handles both.
  uint8_t *count = WriteNames(names, reply) ? PEXReplyAppend(reply, 4) : nullptr;
  if (!count) return FailRequest(client, ErrorBadAlloc, 0);
  PEXStore32(count, uint32_t(names.size()));
  for (const std::string &name : names) {
    const ddPEXFontInfo *info = nullptr;
    // The info belongs to the cache and is only read here; this handler must not free it.
    int error = miCachedFontInfo(name, &info);
    if (!error) error = ddWriteFontInfo(info, reply);
    if (error) {
      // Names and earlier infos may already be in the buffer, so the data length is reset before
      // the error replaces the reply.
      reply->dataLength = 0;
      return FailRequest(client, error, 0);
    }
  }
  // The same number as the count between names and infos, this time in the reply header.
  PEXStore32(reply->data + 8, uint32_t(names.size()));
  return PEXSendReply(context);
}
