// Values the image extension takes from clients, made safe to use: the
// IEEE single floats of element and technique parameters, line pitches and
// other sizes in 64 bits, constants brought to a level or a single float by
// saturating conversions, and element and technique lengths checked
// against what holds them.  Built on the server's client_values.h.
#pragma once
#include <cfloat>
#include <cstdint>

#include "client_values.h"

// An IEEE single-precision float as sent: exponent 0 is not a denormal and
// exponent 255 not an infinity or NaN, so the result is always finite (up
// to about 2^129); whatever it feeds must still be limited.
double XieDecodeIeeeFloat(uint32_t word);
void XieDecodeFloatArray(double *out, const uint32_t *words, int count);
void XieDecodeFloatArraySwapped(double *out, const uint32_t *words, int count);

// Bits of one line of width pixels of stride bits, padded to 32.
inline CheckedSize XiePitchBits(uint64_t width, uint64_t stride) { return PaddedBits(CheckedSize(width) * stride, 32); }
// True when the size fits a 32-bit protocol or record field.
inline bool XieFits32(CheckedSize size) { return size.fits(UINT32_MAX); }

// A constant for constrained data: rounded half up to a level and limited
// to 0 .. levels - 1 (levels at least 1); NaN gives 0.
inline uint32_t XieConstantToLevel(double value, uint32_t levels) {
  double limited = LimitFloat(value + 0.5, 0.0, double(levels - 1), 0.0);
  return SaturateToInt<uint32_t>(limited, 0);
}
// A constant for unconstrained data: rounded to a single float, limited to
// the largest finite ones; NaN gives 0.
inline float XieConstantToSingle(double value) { return float(LimitFloat(value, -FLT_MAX, FLT_MAX, 0.0)); }

// The bytes of one LUT entry for a band of `levels` levels: 1 up to 256,
// 2 up to 65536, else 4 (levels 0 meaning 2^32 included).
inline uint8_t XieLUTEntryBytes(uint32_t levels) {
  return levels >= 1 && levels <= 256 ? 1 : levels >= 1 && levels <= 65536 ? 2 : 4;
}

// An element's length in words against its type's rule.
inline bool XieElementLengthOk(uint32_t length, uint32_t words, bool exact) {
  return exact ? length == words : length >= words;
}
// True when `words` technique parameter words starting `offset` bytes into
// an element of elementWords words lie inside it.
inline bool XieTechniqueWordsFit(uint32_t elementWords, uint32_t offset, uint32_t words) {
  return FitsWithin(offset, words, 4, uint64_t(elementWords) * 4);
}
