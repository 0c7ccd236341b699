// The reply writers for clients of the other byte order: each reverses the
// sequence number, the reply length and the reply's own multi-byte fields,
// then writes the whole reply.  List data that follows a reply goes through
// the client's replySwapper instead.
#include "byte_swap.h"
#include "wire_layouts.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// Sequence and length, then the fields, never past the bytes given.
void SwapReplyFields(uint8_t *reply, int count, const char *layout) {
  if (count < 8) return;
  SwapFieldsInPlace(reply + 2, "sl");
  if (8 + LayoutBytes(layout) <= count) SwapFieldsInPlace(reply + 8, layout);
}

uint16_t NativeShortAt(const uint8_t *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

uint32_t NativeLongAt(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The font information of QueryFont and ListFontsWithInfo replies.
constexpr const char *FontInfoLayout = "ssssssbbbbssssssbbbbssssbbbbssl";
constexpr int FontInfoEnd = 60;
constexpr int FontPropertyBytes = 8;
constexpr int CharInfoBytes = 12;

// Swaps the properties that follow the font information; returns where
// they end, or -1 when they run past count.
int SwapFontProperties(uint8_t *reply, int count, int propertyCount) {
  int end = FontInfoEnd + propertyCount * FontPropertyBytes;
  if (end > count) return -1;
  SwapLongArray(reinterpret_cast<uint32_t *>(reply + FontInfoEnd), propertyCount * 2);
  return end;
}

}  // namespace

template <uint8_t Opcode>
void WriteSwappedReply(ClientRecord *client, int count, void *reply) {
  SwapReplyFields(static_cast<uint8_t *>(reply), count, CoreReplyLayout(Opcode));
  client->WriteOutput(client, count, reply);
}

#define CORE_REPLY(op) template void WriteSwappedReply<op>(ClientRecord *, int, void *);
CORE_REPLY(OpGetWindowAttributes)
CORE_REPLY(OpGetGeometry)
CORE_REPLY(OpQueryTree)
CORE_REPLY(OpInternAtom)
CORE_REPLY(OpGetAtomName)
CORE_REPLY(OpGetProperty)
CORE_REPLY(OpListProperties)
CORE_REPLY(OpGetSelectionOwner)
CORE_REPLY(OpQueryPointer)
CORE_REPLY(OpGetMotionEvents)
CORE_REPLY(OpTranslateCoordinates)
CORE_REPLY(OpGetInputFocus)
CORE_REPLY(OpQueryKeymap)
CORE_REPLY(OpQueryTextExtents)
CORE_REPLY(OpListFonts)
CORE_REPLY(OpGetFontPath)
CORE_REPLY(OpGetImage)
CORE_REPLY(OpListInstalledColormaps)
CORE_REPLY(OpAllocColor)
CORE_REPLY(OpAllocNamedColor)
CORE_REPLY(OpAllocColorCells)
CORE_REPLY(OpAllocColorPlanes)
CORE_REPLY(OpQueryColors)
CORE_REPLY(OpLookupColor)
CORE_REPLY(OpQueryBestSize)
CORE_REPLY(OpListExtensions)
CORE_REPLY(OpGetKeyboardMapping)
CORE_REPLY(OpGetKeyboardControl)
CORE_REPLY(OpGetPointerControl)
CORE_REPLY(OpGetScreenSaver)
CORE_REPLY(OpListHosts)
CORE_REPLY(OpGetPointerMapping)
CORE_REPLY(OpGetModifierMapping)
#undef CORE_REPLY

// Replies whose length is always 0 and whose other fields are bytes.
void WriteSwappedGenericReply(ClientRecord *client, int count, void *reply) {
  uint8_t *bytes = static_cast<uint8_t *>(reply);
  if (count >= 4) std::swap(bytes[2], bytes[3]);
  client->WriteOutput(client, count, reply);
}

void SwapFontInfoHeader(uint8_t *reply) { SwapFieldsInPlace(reply + 8, FontInfoLayout); }

void SwapQueryFontBody(uint8_t *reply, int count, bool withMetrics) {
  if (count < FontInfoEnd) return;
  int propertyCount = NativeShortAt(reply + 46);
  uint32_t charInfoCount = NativeLongAt(reply + 56);
  SwapFontInfoHeader(reply);
  int end = SwapFontProperties(reply, count, propertyCount);
  if (!withMetrics || end < 0) return;
  uint8_t *metrics = reply + end;
  for (uint32_t i = 0; i < charInfoCount && end + CharInfoBytes <= count; i++, end += CharInfoBytes) {
    ByteSwapCharMetrics(metrics);
    metrics += CharInfoBytes;
  }
}

void WriteSwappedQueryFontReply(ClientRecord *client, int count, void *reply) {
  uint8_t *bytes = static_cast<uint8_t *>(reply);
  if (count >= 8) SwapFieldsInPlace(bytes + 2, "sl");
  SwapQueryFontBody(bytes, count, true);
  client->WriteOutput(client, count, reply);
}

void WriteSwappedListFontsWithInfoReply(ClientRecord *client, int count, void *reply) {
  uint8_t *bytes = static_cast<uint8_t *>(reply);
  if (count >= 8) SwapFieldsInPlace(bytes + 2, "sl");
  if (count >= FontInfoEnd) {
    int propertyCount = NativeShortAt(bytes + 46);
    SwapFontInfoHeader(bytes);
    SwapFontProperties(bytes, count, propertyCount);
  }
  client->WriteOutput(client, count, reply);
}
