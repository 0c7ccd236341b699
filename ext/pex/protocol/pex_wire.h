// Reading and writing the 3-D extension's wire fields where they lie in a
// request or reply buffer: 16- and 32-bit values and floats in the server's
// byte order, through memcpy so that no field needs its own alignment.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

inline uint16_t PEXLoad16(const uint8_t *at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}
inline uint32_t PEXLoad32(const uint8_t *at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
inline float PEXLoadFloat(const uint8_t *at) { return std::bit_cast<float>(PEXLoad32(at)); }

inline void PEXStore16(uint8_t *at, uint16_t v) { std::memcpy(at, &v, 2); }
inline void PEXStore32(uint8_t *at, uint32_t v) { std::memcpy(at, &v, 4); }
inline void PEXStoreFloat(uint8_t *at, float v) { PEXStore32(at, std::bit_cast<uint32_t>(v)); }

// A request's fixed part as its wire record (the caller has checked that
// the request holds sizeof(T) bytes).
template <typename T>
T PEXRequestFields(const uint8_t *request) {
  T fields;
  std::memcpy(&fields, request, sizeof fields);
  return fields;
}

// The 4-byte header every PEX request starts with.
struct PEXRequestHeader {
  uint8_t major;
  uint8_t opcode;
  uint16_t length;
};
static_assert(sizeof(PEXRequestHeader) == 4);

// Bytes of n rounded up to a multiple of 4.
constexpr uint64_t PEXPadded(uint64_t n) { return (n + 3) & ~uint64_t(3); }
