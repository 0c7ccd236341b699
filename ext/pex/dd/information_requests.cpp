// The requests through which a client learns what this implementation
// supports: GetExtensionInfo, GetEnumeratedTypeInfo, GetImpDepConstants
// and MatchRendererTargets.  Each checks its counted list against the
// request before it reads it.
#include <cstring>

#include "client_values.h"
#include "drawable.h"
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"
#include "resource.h"

namespace {

// Kept as an array so that sizeof gives its length at compile time. That includes the terminating
// null, hence the "- 1" at each use: 29 characters, padded to 32 in the reply.
constexpr char VendorName[] = "X3D-PEX Sample Implementation";
constexpr uint16_t ProtocolMajor = 5, ProtocolMinor = 1;

// Laid over the start of the reply buffer. The handler sets only the versions and the name length;
// the version pair sits at byte 8, where the other replies keep a count or size.
struct GetExtensionInfoReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t majorVersion, minorVersion;
  uint32_t release;
  uint32_t lengthName;
  uint32_t subsetInfo;
  uint8_t pad[8];
};
// The name is appended directly behind the header, so a struct of another size would no longer
// describe the bytes in front of it.
static_assert(sizeof(GetExtensionInfoReply) == PEXReplyHeaderSize);

struct GetEnumeratedTypeInfoRequest {
  PEXRequestHeader header;
  uint32_t drawable;
  uint32_t itemMask;
  uint32_t numEnums;
};
// The list of type numbers starts where the struct ends, which is what ListStart relies on.
static_assert(sizeof(GetEnumeratedTypeInfoRequest) == 16);

struct GetImpDepConstantsRequest {
  PEXRequestHeader header;
  uint16_t floatFormat;
  uint16_t unused;
  uint32_t drawable;
  uint32_t numNames;
};
static_assert(sizeof(GetImpDepConstantsRequest) == 16);

// Fixed in size, with no list behind it, so its handler has no count to check against the request.
struct MatchRendererTargetsRequest {
  PEXRequestHeader header;
  uint32_t drawable;
  uint8_t depth;
  uint8_t unused;
  uint16_t type;
  uint32_t visual;
  uint32_t maxTriplets;
};
static_assert(sizeof(MatchRendererTargetsRequest) == 20);

// Both requests with a list have 16 bytes of fields before it, as their size assertions hold; a
// field added to either would need a start of its own.
constexpr uint32_t ListStart = 16;

// Looks up by class rather than by a single type, so windows and pixmaps are both accepted.
DrawableHeader *FindDrawable(uint32_t id) {
  return static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
}

// The counted 16-bit list of a request lies inside it.
bool HoldsCard16List(const PEXClientContext *context, uint32_t count) {
  return FitsWithin(ListStart, count, 2, context->currentRequestSize);
}

// The result points into the buffer, so take it after the last append; growing the buffer could
// leave an earlier pointer stale.
template <typename Reply>
Reply *ReplyHeader(PEXReplyBuffer *reply) {
  return reinterpret_cast<Reply *>(reply->data);
}

}  // namespace

int PEXHandleGetExtensionInfo(PEXClientContext *context, uint8_t *) {
  PEXReplyBuffer *reply = PEXStartReply();
  uint8_t *name = PEXReplyAppend(reply, PEXPadded(sizeof VendorName - 1));
  if (!name) return FailRequest(context->client, ErrorBadAlloc, 0);
  // Copies the 29 characters without the null; lengthName tells the client where the name ends
  // within the padded 32 bytes.
  std::memcpy(name, VendorName, sizeof VendorName - 1);
  auto *header = ReplyHeader<GetExtensionInfoReply>(reply);
  header->majorVersion = ProtocolMajor;
  header->minorVersion = ProtocolMinor;
  header->lengthName = sizeof VendorName - 1;
  return PEXSendReply(context);
}

int PEXHandleGetEnumeratedTypeInfo(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<GetEnumeratedTypeInfoRequest>(request);
  ClientRecord *client = context->client;
  // Checked first because the count comes from the client and the list is read from the request by
  // that count.
  if (!HoldsCard16List(context, fields.numEnums)) return FailRequest(client, ErrorBadLength, 0);
  DrawableHeader *drawable = FindDrawable(fields.drawable);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, fields.drawable);
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t numLists = 0;
  // Passes the list on unchecked by value: type numbers outside 1-30 are skipped, not refused.
  if (ddGetEnumeratedTypeInfo(drawable, fields.itemMask, fields.numEnums, request + ListStart, &numLists, reply))
    return FailRequest(client, ErrorBadAlloc, 0);
  // May be lower than the number asked for. A request for types 3 and 40 gets one list, and this
  // count is how the client learns that.
  PEXStore32(reply->data + 8, numLists);
  return PEXSendReply(context);
}

int PEXHandleGetImpDepConstants(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<GetImpDepConstantsRequest>(request);
  ClientRecord *client = context->client;
  if (!HoldsCard16List(context, fields.numNames)) return FailRequest(client, ErrorBadLength, 0);
  DrawableHeader *drawable = FindDrawable(fields.drawable);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, fields.drawable);
  // All names are checked before the reply is started, so one bad name refuses the whole request:
  // 35 fails with BadValue and 35 as the value. This is stricter than the enumerated types, whose
  // unknown numbers are passed over.
  for (uint32_t i = 0; i < fields.numNames; i++) {
    uint16_t name = PEXLoad16(request + ListStart + 2 * i);
    if (name < 1 || name > PEXImpDepConstantCount) return FailRequest(client, ErrorBadValue, name);
  }
  PEXReplyBuffer *reply = PEXStartReply();
  // Writes one 32-bit value per name in request order. No count is stored, so the client goes by
  // the number of names it sent.
  if (ddGetImpDepConstants(drawable, fields.numNames, request + ListStart, reply))
    return FailRequest(client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}

int PEXHandleMatchRendererTargets(PEXClientContext *context, uint8_t *request) {
  auto fields = PEXRequestFields<MatchRendererTargetsRequest>(request);
  ClientRecord *client = context->client;
  DrawableHeader *drawable = FindDrawable(fields.drawable);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, fields.drawable);
  PEXReplyBuffer *reply = PEXStartReply();
  // The depth, type and visual go on unchecked, so the only errors raised here are a bad drawable
  // and a failed allocation.
  if (ddMatchRendererTargets(drawable, fields.depth, fields.type, fields.visual, fields.maxTriplets, reply))
    return FailRequest(client, ErrorBadAlloc, 0);
  return PEXSendReply(context);
}
