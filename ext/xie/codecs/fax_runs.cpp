// The encoders' view of a line: its runs of white and black, found 32
// pixels at a time, and the code of each piece of a run (make-up codes of
// 64 to 2560 pixels, then a terminating code of 0 to 63).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "ext/xie/codecs/fax_codes.h"
#include "ext/xie/codecs/fax_encode.h"

static_assert(std::endian::native == std::endian::little,
              "a 32-bit word's least significant bit is the leftmost pixel of its first byte");

namespace {

// Entries 0-63 terminating codes, 63 + n the make-up code of n x 64.
using CodeTable = std::array<FaxCode, 104>;

constexpr CodeTable BuildCodes(const FaxCode (&terminating)[64], const FaxCode (&makeUp)[27]) {
  CodeTable t{};
  for (int r = 0; r < 64; r++) t[r] = terminating[r];
  for (int n = 1; n <= 27; n++) t[63 + n] = makeUp[n - 1];
  for (int n = 28; n <= 40; n++) t[63 + n] = FaxExtendedMakeUp[n - 28];
  return t;
}
constexpr CodeTable Codes[2] = {BuildCodes(FaxWhiteTerminating, FaxWhiteMakeUp),
                                BuildCodes(FaxBlackTerminating, FaxBlackMakeUp)};

uint32_t Word(const uint8_t *line, int32_t w) {
  uint32_t v;
  std::memcpy(&v, line + 4 * w, 4);
  return v;
}

// The first pixel at or after `from` whose bit, after `flip`, is 1; width
// when there is none.
int32_t NextSet(const uint8_t *line, int32_t from, int32_t width, uint32_t flip) {
  int32_t words = (width + 31) >> 5;
  int32_t w = from >> 5;
  uint32_t v = (Word(line, w) ^ flip) & (~0u << (from & 31));
  while (v == 0) {
    if (++w == words) return width;
    v = Word(line, w) ^ flip;
  }
  return std::min(w * 32 + std::countr_zero(v), width);
}

}  // namespace

int32_t FaxBitsToRuns(const uint8_t *line, int32_t width, int32_t *runs, bool radiometric, int32_t expected) {
  // After `black`, black pixels are 1 bits.
  uint32_t black = radiometric ? ~0u : 0u;
  int32_t count = 0, at = 0;
  int64_t sum = 0;
  for (int colour = 0; at < width; colour ^= 1) {
    int32_t next = NextSet(line, at, width, colour ? ~black : black);
    runs[count++] = next - at;
    sum += next - at;
    at = next;
  }
  return sum == expected ? count : -1;
}

int32_t FaxRunCode(int32_t colour, int32_t *run, uint32_t *code, int32_t *complete) {
  if (*run < 0) return -1;
  int32_t index;
  if (*run < 64) {
    index = *run;
    *run = 0;
    *complete = 1;
  } else {
    int32_t n = std::min(*run, FaxLongestMakeUp) / 64;
    index = 63 + n;
    *run -= n * 64;
    *complete = 0;
  }
  FaxCode c = Codes[colour & 1][index];
  *code = c.bits;
  return c.length;
}
