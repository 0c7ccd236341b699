// Paints a decoded line from its change list, 32 pixels at a time: the line
// is filled with white, then every pair of changes inverts the pixels from
// its first position up to its second.
#include <algorithm>
#include <bit>
#include <cstring>

#include "ext/xie/codecs/fax_decode.h"

static_assert(std::endian::native == std::endian::little,
              "a 32-bit word's least significant bit is the leftmost pixel of its first byte");

namespace {

uint32_t LoadWord(const uint8_t *line, int32_t w) {
  uint32_t v;
  std::memcpy(&v, line + 4 * w, 4);
  return v;
}
void StoreWord(uint8_t *line, int32_t w, uint32_t v) { std::memcpy(line + 4 * w, &v, 4); }

void InvertRange(uint8_t *line, int32_t from, int32_t to, uint32_t inside) {
  int32_t first = from >> 5, last = (to - 1) >> 5;
  uint32_t firstMask = ~0u << (from & 31);
  uint32_t lastMask = ~0u >> (31 - ((to - 1) & 31));
  if (first == last) {
    StoreWord(line, first, LoadWord(line, first) ^ (firstMask & lastMask));
    return;
  }
  StoreWord(line, first, LoadWord(line, first) ^ firstMask);
  for (int32_t w = first + 1; w < last; w++) StoreWord(line, w, inside);
  StoreWord(line, last, LoadWord(line, last) ^ lastMask);
}

}  // namespace

void FaxRunsToBits(uint8_t *line, const int32_t *changes, int32_t count, int32_t width, bool radiometric) {
  if (width <= 0) return;
  int32_t words = (width + 31) >> 5;
  uint32_t white = radiometric ? ~0u : 0u;
  for (int32_t w = 0; w < words; w++) StoreWord(line, w, white);
  for (int32_t k = 0; k + 1 < count; k += 2) {
    int32_t from = std::clamp(changes[k], 0, width);
    int32_t to = std::clamp(changes[k + 1], 0, width);
    if (from < to) InvertRange(line, from, to, ~white);
  }
  if (width & 31) StoreWord(line, words - 1, LoadWord(line, words - 1) & ((1u << (width & 31)) - 1));
}
