// What the built-in extensions share to serve their requests: a table of
// minor opcodes with the field layout of each request, the dispatch on the
// minor opcode for both byte orders, and replies written in the client's
// byte order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "byte_swap.h"
#include "client.h"
#include "request_io.h"

// What follows the fixed fields of a request, to swap as a list.
enum class TrailingValues : uint8_t { None, Card16, Card32 };

// One minor opcode.  `fields` is the layout of the request after its 4-byte
// header ('l' 32 bits, 's' 16 bits, 'b' a byte kept as it is); a client of
// the other byte order has them and the trailing values swapped before
// `handler` runs, unless `swapped` does its own swapping and then calls it.
struct ExtensionRequest {
  RequestHandler handler;
  const char *fields;
  TrailingValues trailing;
  RequestHandler swapped;
};

// Runs the request of the current minor opcode (byte 1); BadRequest past the
// table's end.
int DispatchExtensionRequest(ClientRecord *client, const ExtensionRequest *table, size_t count);
int DispatchSwappedExtensionRequest(ClientRecord *client, const ExtensionRequest *table, size_t count);
template <size_t N>
int DispatchExtensionRequest(ClientRecord *client, const ExtensionRequest (&table)[N]) {
  return DispatchExtensionRequest(client, table, N);
}
template <size_t N>
int DispatchSwappedExtensionRequest(ClientRecord *client, const ExtensionRequest (&table)[N]) {
  return DispatchSwappedExtensionRequest(client, table, N);
}

// Swaps the length field, then the fields and trailing values of the
// current request as far as the request holds them: a request too short for
// its layout keeps its bytes, and its handler answers BadLength.
void SwapExtensionRequest(ClientRecord *client, const char *fields, TrailingValues trailing);

// The reply of the extensions' version queries: two 16-bit numbers.
struct ExtensionVersionReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t major, minor;
  uint8_t pad[20];
};
static_assert(sizeof(ExtensionVersionReply) == WirePacketSize);
// Writes that reply (major, minor) to the current request.
void WriteVersionReply(ClientRecord *client, uint16_t major, uint16_t minor);

// Writes a reply of `size` bytes; for a client of the other byte order its
// sequence number, its length and the fields from byte 8 named by `layout`
// are swapped first (in place).
void WriteExtensionReply(ClientRecord *client, void *reply, int size, const char *layout);

// The 16- and 32-bit fields of the current request and the byte at an
// offset, named for what the extension handlers read.
inline uint8_t RequestByte(const ClientRecord *client, int offset) { return client->requestBuffer[offset]; }
inline int16_t RequestInt16(const ClientRecord *client, int offset) { return int16_t(RequestCard16(client, offset)); }
