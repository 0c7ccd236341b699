// Font information under tags: LBX QueryFont sends a font's QueryFont
// data once per proxy, packed to one 32-bit word per character when the
// metrics are small enough, and the tag goes when the font does.
#include <cstring>

#include "allocator.h"
#include "byte_swap.h"
#include "ext/lbx/lbx_internal.h"
#include "fonts.h"
#include "lbx.h"
#include "request_io.h"

namespace {

constexpr int InfoStart = 8;  // the tag's data is the reply from here on
constexpr int FixedBytes = 60;
constexpr int PropertyBytes = 8;
constexpr int CharInfoBytes = 12;
constexpr uint16_t Compressed = 1;  // LbxTag::format of a packed font tag

// Links a font to its tag by ID, not by pointer; lbxQueryFont looks the ID up again to learn
// whether the tag still exists. The font pointer serves only as a key.
struct FontTag {
  void *font;
  uint32_t tag;
  FontTag *next;
};

FontTag *FontTags = nullptr;

// Copies the two bytes in host order, so the address need not be aligned.
int16_t Field(const uint8_t *at) {
  int16_t v;
  std::memcpy(&v, at, 2);
  return v;
}

// Counts a sign bit plus the bits of the magnitude: 31 needs 6 and 32 needs 7. It is cautious for
// negative powers of two, giving 7 for -32, which would fit in 6.
int SignedBits(int v) {
  if (v == 0) return 1;
  unsigned magnitude = unsigned(v < 0 ? -v : v);
  int bits = 0;
  while (magnitude) {
    bits++;
    magnitude >>= 1;
  }
  return 1 + bits;
}

// Metric limits in bits, in character-info order: left bearing, right
// bearing, width, ascent, descent.
constexpr int Limits[5] = {6, 7, 6, 6, 7};

// Checks the font's minimum and maximum bounds instead of each character. The attributes must be
// equal in both, because the packed word has no room for them. With a limit of 6 bits, a maximum
// width of 31 passes and 32 does not.
bool Packable(const uint8_t *reply, uint32_t characters) {
  const uint8_t *minBounds = reply + 8, *maxBounds = reply + 24;
  if (characters == 0 || Field(minBounds + 10) != Field(maxBounds + 10)) return false;
  for (int m = 0; m < 5; m++) {
    int bits = SignedBits(Field(minBounds + 2 * m));
    int other = SignedBits(Field(maxBounds + 2 * m));
    if ((bits > other ? bits : other) > Limits[m]) return false;
  }
  return true;
}

uint32_t PackCharacter(const uint8_t *info) {
  // Keeps the low bits of the two's complement value, so -1 in 6 bits is 63 and the receiver must
  // extend the sign. From the top, the word holds width, left bearing, right bearing, ascent and
  // descent: 6 + 6 + 7 + 6 + 7 = 32 bits.
  auto low = [](int16_t v, int bits) { return uint32_t(uint16_t(v)) & ((1u << bits) - 1); };
  return low(Field(info + 4), 6) << 26 | low(Field(info), 6) << 20 | low(Field(info + 2), 7) << 13 |
         low(Field(info + 6), 6) << 7 | low(Field(info + 8), 7);
}

// The tag's data: the packed form when it applies, else the reply from
// byte 8; the block is new.
uint8_t *FontTagData(const uint8_t *reply, long size, uint32_t *dataSize, bool *packed) {
  uint32_t properties = uint16_t(Field(reply + 46));
  uint32_t characters;
  std::memcpy(&characters, reply + 56, 4);
  long header = FixedBytes - InfoStart + long(PropertyBytes) * properties;
  *packed = Packable(reply, characters);
  // With 2 properties and 95 characters the header is 52 + 16 = 68 bytes; packed data takes 68 +
  // 380 = 448 bytes, against 1208 at 12 bytes per character.
  long bytes = *packed ? header + 4L * characters : size - InfoStart;
  auto *data = static_cast<uint8_t *>(ServerAlloc(bytes ? bytes : 4));
  if (!data) return nullptr;
  std::memcpy(data, reply + InfoStart, size_t(*packed ? header : bytes));
  if (*packed) {
    const uint8_t *info = reply + FixedBytes + PropertyBytes * properties;
    for (uint32_t c = 0; c < characters; c++, info += CharInfoBytes) {
      uint32_t word = PackCharacter(info);
      std::memcpy(data + header + 4L * c, &word, 4);
    }
  }
  *dataSize = uint32_t(bytes);
  return data;
}

// Returns the link that points at the font's entry, so a caller can unlink it directly; for an
// unknown font it is the list's final null link.
FontTag **FindFontTag(void *font) {
  FontTag **link = &FontTags;
  while (*link && (*link)->font != font) link = &(*link)->next;
  return link;
}

}  // namespace

// Tag data is kept in host order and shared between proxies, so a swapped client gets a swapped
// copy and the stored bytes stay as they are.
void lbxWriteFontTagData(ClientRecord *client, const LbxTag *tag, const uint8_t *data, uint32_t size) {
  if (!client->swapped) return client->WriteOutput(client, int(size), const_cast<uint8_t *>(data));
  auto *copy = static_cast<uint8_t *>(ServerAllocZeroed(long(size) + InfoStart));
  if (!copy) return;
  // Placed 8 bytes in so that offsets counted from the start of a whole reply, such as 46 for the
  // property count, hold in the copy. Those 8 bytes are not sent.
  std::memcpy(copy + InfoStart, data, size);
  bool packed = tag->format == Compressed;
  // Must be read before the swap below, while the count is still in host order.
  uint32_t properties = uint16_t(Field(copy + 46));
  long header = FixedBytes + long(PropertyBytes) * properties;
  SwapQueryFontBody(copy, int(packed ? header : size + InfoStart), !packed);
  if (packed && long(size) + InfoStart > header)
    SwapLongArray(reinterpret_cast<uint32_t *>(copy + header), int((size + InfoStart - header) / 4));
  client->WriteOutput(client, int(size), copy + InfoStart);
  ServerFree(copy);
}

void lbxInvalidateFontTag(void *font) {
  FontTag **link = FindFontTag(font);
  if (FontTag *entry = *link) {
    *link = entry->next;
    // Both calls take the ID from the entry, so the entry is freed last.
    lbxFlushTag(entry->tag, LbxTagFontInfo);
    lbxFreeTag(entry->tag);
    ServerFree(entry);
  }
}

// Drops only the links from fonts to tags; the tags themselves are not freed here.
void lbxForgetFontTags() {
  while (FontTag *entry = FontTags) {
    FontTags = entry->next;
    ServerFree(entry);
  }
}

int lbxQueryFont(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  FontRecord *font = LookUpFontOrGCFont(RequestCard32(client, 4));
  if (!font) return FailRequest(client, ErrorBadFont, RequestCard32(client, 4));
  // Dispatch rejects a requester without a proxy before calling this handler, so the result is
  // used without a null test.
  LbxProxy *proxy = lbxProxyOf(client);
  FontTag **link = FindFontTag(font);
  LbxTag *tag = *link ? lbxFindTag((*link)->tag) : nullptr;
  // Must be settled before lbxMarkTagSent below, after which the tag counts as sent to this proxy.
  bool send = !tag || !lbxTagSent(tag, proxy->index);
  uint8_t *untagged = nullptr;
  uint32_t size = 0;
  bool packed = false;
  if (!tag) {
    long replySize = 0;
    int error = 0;
    uint8_t *reply = MakeQueryFontReply(font, &replySize, &error);
    if (!reply) return error;
    uint8_t *data = FontTagData(reply, replySize, &size, &packed);
    ServerFree(reply);
    if (!data) return ErrorBadAlloc;
    uint32_t id = lbxNewTagId();
    auto *entry = static_cast<FontTag *>(ServerAlloc(sizeof(FontTag)));
    // Once created, the tag owns data. If that fails, the font information is still sent, with tag
    // ID 0, and the block is freed at the end of this function.
    tag = entry ? lbxCreateTag(id, LbxTagFontInfo, packed ? Compressed : 0, size, data) : nullptr;
    if (tag) {
      *entry = {font, id, FontTags};
      FontTags = entry;
    } else {
      // Sent without a tag; the tag would have owned the data.
      ServerFree(entry);
      untagged = data;
    }
  }
  const uint8_t *data = tag ? tag->data : untagged;
  if (tag) {
    size = tag->size;
    packed = tag->format == Compressed;
    lbxMarkTagSent(tag, proxy->index);
  }
  uint8_t header[32] = {};
  header[0] = EventReply;
  header[1] = packed;
  lbxPut16(header + 2, uint16_t(client->sequence), client->swapped);
  // The length is in 4-byte words, rounded up, so 448 bytes give 112. It is 0 when the proxy
  // already has the data and needs only the tag ID.
  lbxPut32(header + 4, send ? (size + 3) / 4 : 0, client->swapped);
  lbxPut32(header + 8, tag ? tag->id : 0, client->swapped);
  client->WriteOutput(client, 32, header);
  if (send && size) {
    LbxTag plain = {};
    plain.type = LbxTagFontInfo;
    plain.format = packed ? Compressed : 0;
    lbxWriteFontTagData(client, tag ? tag : &plain, data, size);
  }
  ServerFree(untagged);
  return FinishRequest(client, ErrorSuccess);
}
