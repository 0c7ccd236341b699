// The XC-MISC extension: a client that has used up its resource IDs asks
// for unused ones in its own range, as one range or as a list.  It has no
// state beyond its registration; the resource database finds the IDs.
#include <algorithm>

#include "allocator.h"
#include "builtin_extensions.h"
#include "ext/extension_requests.h"
#include "extension.h"
#include "resource.h"

namespace {

struct RangeReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t startId;
  uint32_t count;
  uint8_t pad[16];
};
static_assert(sizeof(RangeReply) == WirePacketSize);

struct ListReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t count;
  uint8_t pad[20];
};
static_assert(sizeof(ListReply) == WirePacketSize);

// No client can hold more IDs than its range has.
constexpr uint32_t IdsInClientRange = ResourceIdMask + 1;

int xcmiscGetVersion(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WriteVersionReply(client, 1, 1);
  return FinishRequest(client, ErrorSuccess);
}

int xcmiscGetXIDRange(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  ResourceId first, last;
  if (!FindFreeIdRange(client->index, false, &first, &last)) return ErrorBadAlloc;
  auto reply = ReplyFor<RangeReply>(client, 0);
  reply.startId = first;
  reply.count = last - first + 1;
  WriteExtensionReply(client, &reply, sizeof reply, "ll");
  return FinishRequest(client, ErrorSuccess);
}

int xcmiscGetXIDList(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t count = std::min(RequestCard32(client, 4), IdsInClientRange);
  auto *ids = static_cast<ResourceId *>(ServerAlloc(long(count) * long(sizeof(ResourceId))));
  if (!ids) return ErrorBadAlloc;
  int found = ListFreeIds(client, int(count), ids);
  if (found < 0) {
    ServerFree(ids);
    return ErrorBadAlloc;
  }
  auto reply = ReplyFor<ListReply>(client, uint32_t(found));
  reply.count = uint32_t(found);
  WriteExtensionReply(client, &reply, sizeof reply, "l");
  if (found) WriteCard32List(client, found * 4, ids);
  ServerFree(ids);
  return FinishRequest(client, ErrorSuccess);
}

const ExtensionRequest XcmiscRequests[] = {
    {xcmiscGetVersion, "ss", TrailingValues::None, nullptr},
    {xcmiscGetXIDRange, "", TrailingValues::None, nullptr},
    {xcmiscGetXIDList, "l", TrailingValues::None, nullptr},
};

int xcmiscDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, XcmiscRequests); }
int xcmiscDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, XcmiscRequests); }
void xcmiscCloseDown(ExtensionRecord *) {}

}  // namespace

void xcmiscInit() {
  RegisterExtension("XC-MISC", 0, 0, xcmiscDispatch, xcmiscDispatchSwapped, xcmiscCloseDown, RequestMinorByte);
}
