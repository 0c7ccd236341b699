// The host access requests ChangeHosts, ListHosts and SetAccessControl:
// their checks and the ListHosts reply.  The access list itself and who may
// change it are the host access code's.
#include "allocator.h"
#include "byte_swap.h"
#include "host_access.h"
#include "host_requests.h"
#include "request_io.h"
#include "wire_layouts.h"

namespace {

// Answers three requests about the host access list, passing the actual reading and changing on to
// the host access functions. Each handler checks the request length before it reads the fields,
// then the mode, and reports a refusal through FailRequest. ListHosts sends this fixed 32-byte
// header first and the host entries after it, byte-swapped when the client needs that.
struct ListHostsReply {
  uint8_t type, enabled;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad[22];
};
static_assert(sizeof(ListHostsReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpListHosts), 8, sizeof(ListHostsReply),
                              {WIRE_FIELD(ListHostsReply, count)}));

constexpr int ChangeHostsInsert = 0, ChangeHostsDelete = 1;

}  // namespace

int HandleChangeHosts(ClientRecord *client) {
  // Two words must be present before the family and the address length in the second one can be
  // read.
  if (client->requestLength < 2) return ErrorBadLength;
  const int length = RequestCard16(client, 6);
  // Eight bytes of header plus the address, rounded up to whole words: an address of 4 bytes gives
  // 15 / 4 = 3 words, one of 6 bytes gives 17 / 4 = 4.
  if (client->requestLength != uint32_t((length + 11) / 4)) return ErrorBadLength;
  const int mode = client->requestBuffer[1], family = client->requestBuffer[4];
  const uint8_t *address = client->requestBuffer + 8;
  // The choice below treats whatever is not an insertion as a removal, so other modes have to be
  // turned away first.
  if (mode != ChangeHostsInsert && mode != ChangeHostsDelete) return FailRequest(client, ErrorBadValue, uint32_t(mode));
  ErrorReport refused = mode == ChangeHostsInsert ? InsertAccessHost(client, family, length, address)
                                                  : RemoveAccessHost(client, family, length, address);
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleListHosts(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  uint8_t *data = nullptr;
  int count = 0, bytes = 0;
  bool enabled = false;
  if (int error = ListAccessHosts(&data, &count, &bytes, &enabled)) return error;
  // The reply length counts 4-byte words after the header, so the entries must fill whole words.
  auto reply = ReplyFor<ListHostsReply>(client, uint32_t(bytes / 4));
  reply.enabled = enabled;
  reply.count = uint16_t(count);
  WriteReplyToClient(client, sizeof reply, &reply);
  if (bytes) {
    if (client->swapped)
      WriteSwappedHostEntries(client, bytes, data);
    else
      client->WriteOutput(client, bytes, data);
  }
  // The list was handed over to this handler, which frees it once it is written.
  ServerFree(data);
  return FinishRequest(client, ErrorSuccess);
}

int HandleSetAccessControl(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const int mode = client->requestBuffer[1];
  if (mode > 1) return FailRequest(client, ErrorBadValue, uint32_t(mode));
  if (int error = SwitchAccessControl(client, mode == 1)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}
