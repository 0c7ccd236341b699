// A test client of either byte order for request tests: requests are
// encoded field by field in the client's order and run through its request
// vector (the swapping one for a big-endian client), and replies, errors
// and events are read back in that order.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "dispatch.h"
#include "request_capture.h"

namespace request_test {

struct Field {
  int width;  // 1, 2 or 4 bytes
  uint32_t value;
};

struct OrderedClient : CapturingClient {
  bool big = false;

  void Init(int index, bool bigEndian) {
    big = bigEndian;
    record.index = index;
    record.idBase = uint32_t(index) << ClientIdShift;
    record.swapped = bigEndian;
    record.state = ClientStateRunning;
  }

  void Put(std::vector<uint8_t> &out, const Field &f) const {
    for (int i = 0; i < f.width; i++) out.push_back(uint8_t(f.value >> (8 * (big ? f.width - 1 - i : i))));
  }

  // Encodes and runs one request; units overrides the length in 4-byte
  // units.  Returns the handler's result.
  int Run(uint8_t opcode, uint8_t data, const std::vector<Field> &fields, int units = -1) {
    std::vector<uint8_t> body;
    for (const Field &f : fields) Put(body, f);
    SetRequest(opcode, data, body, units);
    uint16_t length = uint16_t(record.requestLength);
    request[2] = uint8_t(big ? length >> 8 : length);
    request[3] = uint8_t(big ? length : length >> 8);
    return (big ? SwappedRequestVector : RequestVector)[opcode](&record);
  }

  uint32_t Get(size_t at, int width) const {
    uint32_t v = 0;
    for (int i = 0; i < width; i++) {
      int shift = 8 * (big ? width - 1 - i : i);
      v |= uint32_t(output.at(at + size_t(i))) << shift;
    }
    return v;
  }
  uint32_t Get32(size_t at) const { return Get(at, 4); }
  uint16_t Get16(size_t at) const { return uint16_t(Get(at, 2)); }
  uint8_t Byte(size_t at) const { return output.at(at); }
};

}  // namespace request_test
