// The QueryExtension and ListExtensions requests, answered from the
// extension registry (names and aliases).
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "dispatch.h"
#include "extension.h"
#include "request_io.h"
#include "x_protocol.h"

namespace {

struct QueryExtensionReply {
  uint8_t type;
  uint8_t pad;
  uint16_t sequence;
  uint32_t length;
  uint8_t present;
  uint8_t majorOpcode;
  uint8_t firstEvent;
  uint8_t firstError;
  uint8_t unused[20];
};
static_assert(sizeof(QueryExtensionReply) == WirePacketSize);

struct ListExtensionsReply {
  uint8_t type;
  uint8_t nameCount;
  uint16_t sequence;
  uint32_t length;
  uint8_t unused[24];
};
static_assert(sizeof(ListExtensionsReply) == WirePacketSize);

bool SameName(const char *registered, const char *name, unsigned length) {
  return std::strlen(registered) == length && std::memcmp(registered, name, length) == 0;
}

ExtensionRecord *ExtensionNamed(const char *name, unsigned length) {
  for (int i = 0; i < ExtensionCount; i++) {
    ExtensionRecord *extension = Extensions[i];
    if (SameName(extension->name, name, length)) return extension;
    for (int a = extension->aliasCount - 1; a >= 0; a--)
      if (SameName(extension->aliases[a], name, length)) return extension;
  }
  return nullptr;
}

// Appends one name as a length byte and its bytes.
uint8_t *PutName(uint8_t *out, const char *name) {
  size_t length = std::strlen(name);
  *out++ = uint8_t(length);
  std::memcpy(out, name, length);
  return out + length;
}

}  // namespace

int HandleQueryExtension(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  uint16_t nameLength = RequestCard16(client, 4);
  if (client->requestLength != (8u + nameLength + 3) / 4) return ErrorBadLength;
  ExtensionRecord *extension = ExtensionNamed(reinterpret_cast<const char *>(client->requestBuffer + 8), nameLength);
  auto reply = ReplyFor<QueryExtensionReply>(client, 0);
  if (extension) {
    reply.present = 1;
    reply.majorOpcode = uint8_t(extension->majorOpcode);
    reply.firstEvent = uint8_t(extension->firstEvent);
    reply.firstError = uint8_t(extension->firstError);
  }
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleListExtensions(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  long size = 0;
  int names = 0;
  for (int i = 0; i < ExtensionCount; i++) {
    ExtensionRecord *extension = Extensions[i];
    size += 1 + long(std::strlen(extension->name));
    for (int a = 0; a < extension->aliasCount; a++) size += 1 + long(std::strlen(extension->aliases[a]));
    names += 1 + extension->aliasCount;
  }
  uint8_t *data = nullptr;
  if (size) {
    data = static_cast<uint8_t *>(ServerAlloc(size));
    if (!data) return ErrorBadAlloc;
    uint8_t *out = data;
    for (int i = 0; i < ExtensionCount; i++) {
      ExtensionRecord *extension = Extensions[i];
      out = PutName(out, extension->name);
      for (int a = extension->aliasCount - 1; a >= 0; a--) out = PutName(out, extension->aliases[a]);
    }
  }
  auto reply = ReplyFor<ListExtensionsReply>(client, 0);
  reply.nameCount = uint8_t(names);
  reply.length = uint32_t(size + 3) / 4;
  WriteReplyToClient(client, sizeof reply, &reply);
  // The output layer pads the names to a multiple of 4 bytes.
  if (reply.length) client->WriteOutput(client, int(size), data);
  ServerFree(data);
  return FinishRequest(client, ErrorSuccess);
}
