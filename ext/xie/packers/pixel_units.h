// Reading a pixel's value from a server line of each class: bits (least
// significant first), bytes, and 16- and 32-bit units in machine order.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

struct XieBitUnit {};

template <typename Unit>
inline uint32_t XieUnitAt(const uint8_t *line, int32_t x) {
  if constexpr (std::is_same_v<Unit, XieBitUnit>) {
    return line[x >> 3] >> (x & 7) & 1;
  } else if constexpr (sizeof(Unit) == 1) {
    return line[x];
  } else {
    Unit v;
    std::memcpy(&v, line + sizeof(Unit) * size_t(x), sizeof(Unit));
    return v;
  }
}

inline uint32_t XieDepthMask(int depth) { return depth >= 32 ? ~0u : (1u << depth) - 1; }
