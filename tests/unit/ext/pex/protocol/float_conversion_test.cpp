// The byte swaps and the two float mappings at their edges: zero, the
// reserved operand, DEC exponents below IEEE's normal range, IEEE values
// above DEC's range, NaN, denormals and infinities; and the round trip
// wherever both formats hold the value.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ext/pex/protocol/float_conversion.h"

namespace {

// One row of a conversion table: both values are raw 32-bit patterns rather than floats, so NaNs,
// signed zeros and exact rounding can be compared bit for bit.
struct Mapping {
  const char *what;
  uint32_t from, to;
};

// A DEC pattern holds its sign, exponent and top fraction bits in the low half-word. For 1.0,
// 0x00004080 with its halves exchanged is 0x40800000, exponent 129; IEEE's is two less, 127,
// giving 0x3f800000. DEC exponents 1 and 2 therefore land on denormals, where the significand
// shifts right and ties go to even: 0x800006 >> 2 is 0x200001.5, which becomes 0x200002.
TEST(PexFloatConversion, DecToIeee) {
  const Mapping cases[] = {
      {"1.0", 0x00004080, 0x3f800000},
      {"-1.0", 0x0000c080, 0xbf800000},
      {"zero", 0, 0},
      {"the reserved operand", 0x00008000, 0},
      {"exponent 0 with fraction bits", 0x1234007f, 0},
      {"the largest magnitude", 0xffff7fff, 0x7f800000},
      {"the largest negative magnitude", 0xffffffff, 0xff800000},
      {"the smallest exact value", 0x00000180, 0x00800000},
      {"exponent 2: a denormal", 0x00000100, 0x00400000},
      {"exponent 1: a denormal", 0x00000080, 0x00200000},
      {"exponent 1, negative", 0x00008080, 0x80200000},
      {"exponent 2 rounding up into the smallest normal", 0xffff017f, 0x00800000},
      {"exponent 1, a half kept at an even result", 0x00020080, 0x00200000},
      {"exponent 1, a half rounded up to even", 0x00060080, 0x00200002},
  };
  for (const Mapping &m : cases) EXPECT_EQ(PEXDecFBitsToIeee(m.from), m.to) << m.what;
}

// Here the exponent rises by two, so 254 would need 256 and saturates to the largest DEC magnitude
// of the same sign. Negative zero must lose its sign, because a DEC sign bit with exponent 0 is
// the reserved operand.
TEST(PexFloatConversion, IeeeToDec) {
  const Mapping cases[] = {
      {"1.0", 0x3f800000, 0x00004080},
      {"-infinity", 0xff800000, 0xffffffff},
      {"+infinity", 0x7f800000, 0xffff7fff},
      {"negative zero", 0x80000000, 0},
      {"exponent 254", 0x7f000000, 0xffff7fff},
      {"exponent 254, negative", 0xff7fffff, 0xffffffff},
      {"exponent 253 with every fraction bit", 0x7effffff, 0xffff7fff},
      {"a quiet NaN", 0x7fc00000, 0},
      {"a negative NaN", 0xffc00001, 0},
      {"the smallest denormal", 0x00000001, 0},
      {"the largest denormal below DEC's range", 0x001fffff, 0},
      {"the smallest denormal DEC holds: exponent 1", 0x00200000, 0x00000080},
      {"a denormal of exponent 1 with fraction bits", 0x80300001, 0x000480c0},
      {"a denormal of exponent 2", 0x00400000, 0x00000100},
      {"the largest denormal: exponent 2", 0x807fffff, 0xfffe817f},
      {"the smallest normal", 0x00800000, 0x00000180},
  };
  for (const Mapping &m : cases) EXPECT_EQ(PEXIeeeBitsToDecF(m.from), m.to) << m.what;
}

TEST(PexFloatConversion, RoundTripsWhereBothFormatsHoldTheValue) {
  // Exponents 1 to 253 become DEC 3 to 255, the normal IEEE range that fits without saturating.
  for (uint32_t exponent = 1; exponent <= 253; exponent++)
    for (uint32_t fraction : {0u, 1u, 0x2aaaaau, 0x7ffffeu, 0x7fffffu})
      for (uint32_t sign : {0u, 0x80000000u}) {
        uint32_t ieee = sign | exponent << 23 | fraction;
        // Its DEC pattern, 0xffff7fff or 0xffffffff, converts back to an infinity, so this one
        // value per sign cannot round-trip.
        if (ieee == 0x7effffff || ieee == 0xfeffffff) continue;  // maps to the largest DEC magnitude
        EXPECT_EQ(PEXDecFBitsToIeee(PEXIeeeBitsToDecF(ieee)), ieee) << std::hex << ieee;
      }
  // The denormals of DEC's exponents 1 and 2.
  for (uint32_t fraction : {0x200000u, 0x2aaaaau, 0x3fffffu, 0x400000u, 0x555555u, 0x7fffffu})
    for (uint32_t sign : {0u, 0x80000000u})
      EXPECT_EQ(PEXDecFBitsToIeee(PEXIeeeBitsToDecF(sign | fraction)), sign | fraction) << std::hex << fraction;
}

// Runs a conversion in place on a copy of the bytes and returns the result. At most five bytes
// fit, since the guard after the field must lie inside the eight-byte buffer.
std::vector<uint8_t> Applied(PEXFieldProc proc, std::vector<uint8_t> bytes) {
  std::vector<uint8_t> field(8, 0xEE);  // guard bytes around the field
  std::memcpy(field.data() + 2, bytes.data(), bytes.size());
  proc(field.data() + 2);
  EXPECT_EQ(field[0], 0xEE);
  EXPECT_EQ(field[2 + bytes.size()], 0xEE);
  return {field.begin() + 2, field.begin() + 2 + long(bytes.size())};
}

TEST(PexFloatConversion, FieldProceduresTouchOnlyTheirField) {
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(Applied(PEXSwap2, {0x12, 0x34}), (Bytes{0x34, 0x12}));
  EXPECT_EQ(Applied(PEXSwap4, {0x12, 0x34, 0x56, 0x78}), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(Applied(PEXSwapFloat, {0x12, 0x34, 0x56, 0x78}), (Bytes{0x78, 0x56, 0x34, 0x12}));
  // 1.0 from a DEC client of the other byte order, and back to it.
  EXPECT_EQ(Applied(PEXSwapDecFToIeee, {0x00, 0x00, 0x40, 0x80}), (Bytes{0x00, 0x00, 0x80, 0x3f}));
  // 1.0 becomes DEC 0x00004080, stored as 80 40 00 00 on a little-endian host, then reversed to 00
  // 00 40 80.
  EXPECT_EQ(Applied(PEXIeeeToSwappedDecF, {0x00, 0x00, 0x80, 0x3f}), (Bytes{0x00, 0x00, 0x40, 0x80}));
  EXPECT_EQ(Applied(PEXDecFToIeee, {0x80, 0x40, 0x00, 0x00}), (Bytes{0x00, 0x00, 0x80, 0x3f}));
  EXPECT_EQ(Applied(PEXIeeeToDecF, {0x00, 0x00, 0x80, 0x3f}), (Bytes{0x80, 0x40, 0x00, 0x00}));
}

}  // namespace
