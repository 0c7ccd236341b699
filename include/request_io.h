// What request handlers share to read the current request and answer it:
// typed views and fields of the request buffer, the handler's result, reply
// headers, and replies and 32-bit lists written in the client's byte order.
#pragma once
#include <cstdint>
#include <cstring>

#include "byte_swap.h"
#include "client.h"
#include "dispatch.h"
#include "x_protocol.h"

// The current request seen as its wire record.
template <typename T>
const T *RequestOf(const ClientRecord *client) {
  return reinterpret_cast<const T *>(client->requestBuffer);
}

// 16- and 32-bit fields of the current request at a byte offset (in the
// client's byte order once the swapping vector has run).
inline uint16_t RequestCard16(const ClientRecord *client, int offset) {
  uint16_t v;
  std::memcpy(&v, client->requestBuffer + offset, sizeof v);
  return v;
}
inline uint32_t RequestCard32(const ClientRecord *client, int offset) {
  uint32_t v;
  std::memcpy(&v, client->requestBuffer + offset, sizeof v);
  return v;
}

// A cleared reply record with its header filled in: type, the client's
// sequence number and the length in 4-byte units beyond the first 32 bytes.
template <typename Reply>
Reply ReplyFor(const ClientRecord *client, uint32_t length) {
  Reply reply = {};
  reply.type = EventReply;
  reply.sequence = uint16_t(client->sequence);
  reply.length = length;
  return reply;
}

// A handler's result: a close the writing of its reply asked for wins over
// the handler's own code.
inline int FinishRequest(ClientRecord *client, int result) {
  return client->closeRequested ? client->closeRequested : result;
}

// A handler's failure: the error code, with the value the error reports
// (the resource ID, the bad value, or 0).
inline int FailRequest(ClientRecord *client, int error, uint32_t value) {
  client->errorValue = value;
  return FinishRequest(client, error);
}
inline int FailRequest(ClientRecord *client, const ErrorReport &report) {
  return FailRequest(client, report.error, report.value);
}

// Writes a reply of size bytes; a client of the other byte order gets it
// through the swapped reply writer of the given major opcode.
inline void WriteReplyAs(ClientRecord *client, uint8_t major, int size, void *reply) {
  if (client->swapped)
    SwappedReplyWriters[major](client, size, reply);
  else
    client->WriteOutput(client, size, reply);
}
// The same for the reply of the current request.
inline void WriteReplyToClient(ClientRecord *client, int size, void *reply) {
  WriteReplyAs(client, client->requestBuffer[0], size, reply);
}

// Writes count bytes of 32-bit values that follow a reply; for a client of
// the other byte order they are swapped in place first.
inline void WriteCard32List(ClientRecord *client, int count, uint32_t *values) {
  if (client->swapped)
    SwapAndWrite32(client, count, values);
  else
    client->WriteOutput(client, count, values);
}
