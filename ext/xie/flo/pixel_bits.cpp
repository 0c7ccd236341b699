// Bit and pixel routines on canonical lines, word by word: bit expansion
// through a table of nibble masks, packing 32 bytes to a word, masked runs
// of bits (first and last partial words, whole words between), pixel copies
// by class and counts of equal bits.  Words are loaded and stored through
// memcpy, so that a line need not be aligned.
#include "ext/xie/flo/pixel_bits.h"

#include <cstring>

#include "ext/xie/protocol/photoflo.h"

namespace {

uint32_t Load(const uint8_t *line, uint32_t word) {
  uint32_t v;
  std::memcpy(&v, line + size_t(word) * 4, 4);
  return v;
}
void Store(uint8_t *line, uint32_t word, uint32_t v) { std::memcpy(line + size_t(word) * 4, &v, 4); }

// Entry v: byte i is 0xFF when bit i of v is set (byte 0 least significant).
constexpr uint32_t NibbleMask(uint32_t v) {
  uint32_t m = 0;
  for (int i = 0; i < 4; i++)
    if (v & (1u << i)) m |= 0xFFu << (8 * i);
  return m;
}
constexpr uint32_t NibbleMasks[16] = {NibbleMask(0),  NibbleMask(1),  NibbleMask(2),  NibbleMask(3),
                                      NibbleMask(4),  NibbleMask(5),  NibbleMask(6),  NibbleMask(7),
                                      NibbleMask(8),  NibbleMask(9),  NibbleMask(10), NibbleMask(11),
                                      NibbleMask(12), NibbleMask(13), NibbleMask(14), NibbleMask(15)};

// Bits first .. first + count - 1 of each word: word ^= (word ^ want) & mask
// with want from the operation.
template <typename Op>
void ForBitRun(uint8_t *line, uint32_t count, uint32_t first, Op op) {
  if (count == 0) return;
  uint64_t end = uint64_t(first) + count;  // one past the last bit
  uint32_t word = first / 32, lastWord = uint32_t((end - 1) / 32);
  for (uint32_t w = word; w <= lastWord; w++) {
    uint64_t from = w == word ? first % 32 : 0, to = w == lastWord ? (end - 1) % 32 + 1 : 32;
    uint32_t mask = uint32_t(((uint64_t(1) << to) - 1) & ~((uint64_t(1) << from) - 1));
    Store(line, w, op(Load(line, w), mask, w));
  }
}

template <typename Unit>
void CopyUnits(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first, uint32_t shortRun) {
  size_t at = size_t(first) * sizeof(Unit);
  if (count <= shortRun) {
    for (uint32_t i = 0; i < count; i++, at += sizeof(Unit)) std::memcpy(destination + at, source + at, sizeof(Unit));
  } else {
    std::memmove(destination + at, source + at, size_t(count) * sizeof(Unit));
  }
}

// Bits equal to `set` from `from`, before `limit`.
uint32_t CountEqualBits(const uint8_t *line, uint32_t from, uint32_t limit, bool set) {
  uint32_t at = from;
  while (at < limit) {
    uint32_t word = Load(line, at / 32);
    if (!set) word = ~word;
    word >>= at % 32;  // the bits from `at` to the word's end, low first
    uint32_t available = 32 - at % 32;
    uint32_t run = word == ~0u >> (at % 32) ? available : uint32_t(__builtin_ctz(~word));
    if (run > available) run = available;
    at += run;
    if (run < available) break;
  }
  return (at < limit ? at : limit) - from;
}

}  // namespace

uint8_t *XieBitsToBytes(const uint8_t *bits, uint8_t *bytes, uint32_t count, uint8_t zeroLevel, uint8_t oneLevel) {
  uint32_t z = zeroLevel * 0x01010101u, o = oneLevel * 0x01010101u;
  uint32_t groups = (count + 3) / 4;
  for (uint32_t g = 0; g < groups; g++) {
    uint32_t word = Load(bits, g / 8);
    uint32_t m = NibbleMasks[(word >> (4 * (g % 8))) & 0xF];
    uint32_t out = zeroLevel == 0 ? (o & m) : oneLevel == 0 ? (z & ~m) : ((z & ~m) | (o & m));
    Store(bytes, g, out);
  }
  return bytes;
}

void XieBytesToBits(const uint8_t *bytes, uint8_t *bits, uint32_t count, uint32_t threshold) {
  uint32_t words = (count + 31) / 32;
  for (uint32_t w = 0; w < words; w++) {
    uint32_t v = 0, n = count - w * 32 < 32 ? count - w * 32 : 32;
    for (uint32_t i = 0; i < n; i++)
      if (bytes[size_t(w) * 32 + i] >= threshold) v |= 1u << i;
    Store(bits, w, v);
  }
}

void XieClearBits(uint8_t *line, uint32_t count, uint32_t first) {
  ForBitRun(line, count, first, [](uint32_t v, uint32_t mask, uint32_t) { return v & ~mask; });
}

void XieSetBits(uint8_t *line, uint32_t count, uint32_t first) {
  ForBitRun(line, count, first, [](uint32_t v, uint32_t mask, uint32_t) { return v | mask; });
}

void XieInvertBits(uint8_t *line, uint32_t count, uint32_t first) {
  ForBitRun(line, count, first, [](uint32_t v, uint32_t mask, uint32_t) { return v ^ mask; });
}

void XieCopyBits(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first) {
  ForBitRun(destination, count, first,
            [source](uint32_t v, uint32_t mask, uint32_t w) { return (v & ~mask) | (Load(source, w) & mask); });
}

void XieCopyBytes(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first) {
  CopyUnits<uint8_t>(destination, source, count, first, 14);
}
void XieCopyPairs(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first) {
  CopyUnits<uint16_t>(destination, source, count, first, 11);
}
void XieCopyQuads(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first) {
  CopyUnits<uint32_t>(destination, source, count, first, 7);
}
void XieCopyUnconstrained(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first) {
  CopyUnits<float>(destination, source, count, first, 7);
}

const XiePixelCopyProc XiePassThroughCopies[5] = {XieCopyUnconstrained, XieCopyBits, XieCopyBytes, XieCopyPairs,
                                                  XieCopyQuads};

XiePixelCopyProc XiePassThroughCopyOf(uint8_t dataClass) {
  if (dataClass == BandClassUnconstrained) return XiePassThroughCopies[0];
  return dataClass >= BandClassBit && dataClass <= BandClassQuad ? XiePassThroughCopies[dataClass] : nullptr;
}

uint32_t XieCountClearBits(const uint8_t *line, uint32_t from, uint32_t limit) {
  return from < limit ? CountEqualBits(line, from, limit, false) : 0;
}

uint32_t XieCountSetBits(const uint8_t *line, uint32_t from, uint32_t limit) {
  return from < limit ? CountEqualBits(line, from, limit, true) : 0;
}
