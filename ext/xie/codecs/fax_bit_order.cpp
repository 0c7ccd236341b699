// Bit reversal of whole bytes through a 256-entry table: the LSFirst fill
// order of coded strips and the pixel order of decoded lines.
#include <array>

#include "ext/xie/codecs/fax_technique.h"

namespace {

constexpr std::array<uint8_t, 256> BuildReversal() {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; v++) {
    int r = 0;
    for (int b = 0; b < 8; b++) r |= (v >> b & 1) << (7 - b);
    t[v] = uint8_t(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> Reversed = BuildReversal();

}  // namespace

void FaxReverseBits(uint8_t *bytes, size_t count) {
  for (size_t i = 0; i < count; i++) bytes[i] = Reversed[bytes[i]];
}

void FaxReverseBitsInto(uint8_t *dst, const uint8_t *src, size_t count) {
  for (size_t i = 0; i < count; i++) dst[i] = Reversed[src[i]];
}

void FaxReverseLine(uint8_t *line, size_t bytes, int32_t width, bool whiteIsOne) {
  int32_t used = width & 7;
  size_t last = size_t(width - 1) / 8;
  if (width <= 0 || last >= bytes) return;
  if (used && whiteIsOne) line[last] |= uint8_t(0xFFu << used);
  FaxReverseBits(line, bytes);
  if (used) line[last] &= uint8_t((1u << used) - 1);
}
