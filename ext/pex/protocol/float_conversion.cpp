// Byte swaps and the two float mappings.  DEC F-floating holds a sign at
// bit 15, an excess-128 exponent at bits 14-7 and the fraction split over
// bits 6-0 (high) and 31-16 (low): the value 0.1f x 2^(e - 128), which is
// IEEE's 1.f x 2^(e - 2 - 127).  Values with no counterpart saturate or
// become zero, so a converted field is always a well-formed number.
#include "ext/pex/protocol/float_conversion.h"

#include <utility>

#include "ext/pex/protocol/pex_wire.h"

namespace {

constexpr uint32_t DecSign = 0x8000;
constexpr uint32_t IeeeSign = 0x80000000;
constexpr uint32_t IeeeInfinity = 0x7f800000;
constexpr uint32_t IeeeHiddenBit = 0x800000;

uint32_t DecExponent(uint32_t dec) { return (dec >> 7) & 0xff; }
uint32_t DecFraction(uint32_t dec) { return (dec & 0x7f) << 16 | dec >> 16; }

// A DEC value of exponent 1 or 2 lies below IEEE's normal range: the nearest
// denormal, rounded half to even (a carry lands on the smallest normal).
uint32_t IeeeDenormal(uint32_t sign, uint32_t exponent, uint32_t fraction) {
  uint32_t significand = IeeeHiddenBit | fraction;
  uint32_t shift = 3 - exponent;
  uint32_t quotient = significand >> shift;
  uint32_t rest = significand & ((1u << shift) - 1);
  uint32_t half = 1u << (shift - 1);
  if (rest > half || (rest == half && (quotient & 1))) quotient++;
  return sign | quotient;
}

// An IEEE denormal of 2^-128 or more is a DEC value of exponent 1 or 2,
// held exactly; smaller ones lie below DEC's range and become zero.
uint32_t DecFromIeeeDenormal(uint32_t sign, uint32_t fraction) {
  if (fraction < IeeeHiddenBit >> 2) return 0;
  uint32_t exponent = fraction >= IeeeHiddenBit >> 1 ? 2 : 1;
  uint32_t shifted = (fraction << (3 - exponent)) & (IeeeHiddenBit - 1);
  return (shifted & 0xffff) << 16 | sign | exponent << 7 | shifted >> 16;
}

}  // namespace

void PEXSwap2(uint8_t *field) { std::swap(field[0], field[1]); }

void PEXSwap4(uint8_t *field) {
  std::swap(field[0], field[3]);
  std::swap(field[1], field[2]);
}

void PEXSwapFloat(uint8_t *field) { PEXSwap4(field); }

uint32_t PEXDecFBitsToIeee(uint32_t dec) {
  uint32_t sign = dec & DecSign ? IeeeSign : 0;
  if ((dec & ~DecSign) == PEXLargestDecF) return sign | IeeeInfinity;
  uint32_t exponent = DecExponent(dec);
  // Exponent 0 is zero, or the reserved operand, or a malformed value.
  if (exponent == 0) return 0;
  if (exponent <= 2) return IeeeDenormal(sign, exponent, DecFraction(dec));
  return sign | (exponent - 2) << 23 | DecFraction(dec);
}

uint32_t PEXIeeeBitsToDecF(uint32_t ieee) {
  uint32_t sign = ieee & IeeeSign ? DecSign : 0;
  uint32_t exponent = (ieee >> 23) & 0xff;
  uint32_t fraction = ieee & 0x7fffff;
  if (exponent == 0xff && fraction) return 0;  // NaN: DEC has none
  // Infinities, and exponent 254 (DEC's exponents end at 255).
  if (exponent >= 0xfe) return PEXLargestDecF | sign;
  if (exponent == 0) return DecFromIeeeDenormal(sign, fraction);
  return (fraction & 0xffff) << 16 | sign | (exponent + 2) << 7 | fraction >> 16;
}

void PEXDecFToIeee(uint8_t *field) { PEXStore32(field, PEXDecFBitsToIeee(PEXLoad32(field))); }

void PEXSwapDecFToIeee(uint8_t *field) {
  PEXSwap4(field);
  PEXDecFToIeee(field);
}

void PEXIeeeToDecF(uint8_t *field) { PEXStore32(field, PEXIeeeBitsToDecF(PEXLoad32(field))); }

void PEXIeeeToSwappedDecF(uint8_t *field) {
  PEXIeeeToDecF(field);
  PEXSwap4(field);
}
