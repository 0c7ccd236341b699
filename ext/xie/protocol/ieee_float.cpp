// Decoding of the IEEE single-precision floats in XIE element and technique
// parameters, taken bit by bit so that every word gives a finite double.
#include <cmath>

#include "byte_swap.h"
#include "ext/xie/protocol/xie_values.h"

double XieDecodeIeeeFloat(uint32_t word) {
  if ((word & 0x7FFFFFFFu) == 0) return 0.0;
  int exponent = int((word >> 23) & 0xFF);
  double mantissa = 1.0 + double(word & 0x7FFFFFu) / double(1u << 23);
  double value = std::ldexp(mantissa, exponent - 127);
  return (word & 0x80000000u) ? -value : value;
}

void XieDecodeFloatArray(double *out, const uint32_t *words, int count) {
  for (int i = 0; i < count; i++) out[i] = XieDecodeIeeeFloat(words[i]);
}

void XieDecodeFloatArraySwapped(double *out, const uint32_t *words, int count) {
  for (int i = 0; i < count; i++) out[i] = XieDecodeIeeeFloat(Swap32(words[i]));
}
