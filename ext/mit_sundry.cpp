// The MIT-SUNDRY-NONSTANDARD extension: a client switches the server's
// bug-compatibility mode on or off and reads it.  The mode is the core's
// flag, which the "bc" option sets at start-up; it outlives the client.
#include "builtin_extensions.h"
#include "ext/extension_requests.h"
#include "extension.h"
#include "options.h"

namespace {

struct BugModeReply {
  uint8_t type, set;
  uint16_t sequence;
  uint32_t length;
  uint8_t pad[24];
};
static_assert(sizeof(BugModeReply) == WirePacketSize);

int sundrySetBugMode(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint8_t mode = RequestByte(client, 4);
  if (mode > 1) return FailRequest(client, ErrorBadValue, mode);
  BugCompatibility = mode == 1;
  return FinishRequest(client, ErrorSuccess);
}

int sundryGetBugMode(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  auto reply = ReplyFor<BugModeReply>(client, 0);
  reply.set = BugCompatibility ? 1 : 0;
  WriteExtensionReply(client, &reply, sizeof reply, "");
  return FinishRequest(client, ErrorSuccess);
}

const ExtensionRequest SundryRequests[] = {
    {sundrySetBugMode, "", TrailingValues::None, nullptr},
    {sundryGetBugMode, "", TrailingValues::None, nullptr},
};

int sundryDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, SundryRequests); }
int sundryDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, SundryRequests); }
void sundryCloseDown(ExtensionRecord *) {}

}  // namespace

void sundryInit() {
  RegisterExtension("MIT-SUNDRY-NONSTANDARD", 0, 0, sundryDispatch, sundryDispatchSwapped, sundryCloseDown,
                    RequestMinorByte);
}
