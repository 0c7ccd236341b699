// A connection-less client for request-handler tests: it holds one request
// and keeps whatever the handler writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client.h"

struct CapturingClient {
  ClientRecord record{};
  std::vector<uint8_t> request;
  std::vector<uint8_t> output;

  CapturingClient() { record.WriteOutput = Capture; }

  static void Capture(ClientRecord *client, int count, void *data) {
    auto *self = reinterpret_cast<CapturingClient *>(client);
    auto *bytes = static_cast<uint8_t *>(data);
    self->output.insert(self->output.end(), bytes, bytes + count);
  }

  // Lays out a request: opcode, data byte, then the body from byte 4; the
  // length is the body rounded up to 4-byte units unless given.
  void SetRequest(uint8_t opcode, uint8_t data, const std::vector<uint8_t> &body, int units = -1) {
    request.assign(4 + (body.size() + 3) / 4 * 4, 0);
    if (!body.empty()) std::memcpy(request.data() + 4, body.data(), body.size());
    request[0] = opcode;
    request[1] = data;
    record.requestLength = units >= 0 ? uint32_t(units) : uint32_t(request.size() / 4);
    record.requestBuffer = request.data();
    record.sequence += 1;
    output.clear();
  }

  uint32_t OutputCard32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, output.data() + offset, 4);
    return v;
  }
  uint16_t OutputCard16(size_t offset) const {
    uint16_t v;
    std::memcpy(&v, output.data() + offset, 2);
    return v;
  }
};
static_assert(offsetof(CapturingClient, record) == 0);

// Body bytes of a request that carries a 16-bit length, 2 unused bytes and a
// string (InternAtom, QueryExtension).
inline std::vector<uint8_t> CountedString(const char *text, size_t length) {
  std::vector<uint8_t> body(4 + length);
  body[0] = uint8_t(length);
  body[1] = uint8_t(length >> 8);
  if (length) std::memcpy(body.data() + 4, text, length);
  return body;
}
inline std::vector<uint8_t> CountedString(const char *text) { return CountedString(text, std::strlen(text)); }
