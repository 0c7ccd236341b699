// The minor-opcode dispatch of the built-in extensions, the byte swapping of
// their requests by field layout and the writing of their replies.
#include "ext/extension_requests.h"

#include <algorithm>
#include <utility>

#include "x_protocol.h"

namespace {

// Byte by byte: fields after single bytes need not be aligned.
void SwapValuesAt(uint8_t *at, long count, int width) {
  for (long i = 0; i < count; i++, at += width) std::reverse(at, at + width);
}

// Swaps the fields of `layout` that lie wholly before `end`.
uint8_t *SwapFieldsBefore(uint8_t *at, const uint8_t *end, const char *layout) {
  for (; *layout; layout++) {
    int width = *layout == 'l' ? 4 : *layout == 's' ? 2 : 1;
    if (at + width > end) break;
    SwapValuesAt(at, 1, width);
    at += width;
  }
  return at;
}

}  // namespace

int DispatchExtensionRequest(ClientRecord *client, const ExtensionRequest *table, size_t count) {
  uint8_t minor = client->requestBuffer[1];
  if (minor >= count) return ErrorBadRequest;
  return table[minor].handler(client);
}

int DispatchSwappedExtensionRequest(ClientRecord *client, const ExtensionRequest *table, size_t count) {
  uint8_t minor = client->requestBuffer[1];
  if (minor >= count) return ErrorBadRequest;
  const ExtensionRequest &request = table[minor];
  if (request.swapped) return request.swapped(client);
  SwapExtensionRequest(client, request.fields, request.trailing);
  return request.handler(client);
}

void SwapExtensionRequest(ClientRecord *client, const char *fields, TrailingValues trailing) {
  uint8_t *request = client->requestBuffer;
  std::swap(request[2], request[3]);
  const uint8_t *end = request + size_t(client->requestLength) * 4;
  uint8_t *at = SwapFieldsBefore(request + 4, end, fields ? fields : "");
  if (at >= end) return;
  long bytes = end - at;
  if (trailing == TrailingValues::Card16) SwapValuesAt(at, bytes / 2, 2);
  if (trailing == TrailingValues::Card32) SwapValuesAt(at, bytes / 4, 4);
}

void WriteExtensionReply(ClientRecord *client, void *reply, int size, const char *layout) {
  if (client->swapped) {
    auto *bytes = static_cast<uint8_t *>(reply);
    SwapFieldsInPlace(bytes + 2, "sl");
    SwapFieldsBefore(bytes + 8, bytes + size, layout ? layout : "");
  }
  client->WriteOutput(client, size, reply);
}

void WriteVersionReply(ClientRecord *client, uint16_t major, uint16_t minor) {
  auto reply = ReplyFor<ExtensionVersionReply>(client, 0);
  reply.major = major;
  reply.minor = minor;
  WriteExtensionReply(client, &reply, sizeof reply, "ss");
}
