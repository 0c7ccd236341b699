// What the fax and PackBits decoders and encoders share with the elements
// that run them: the technique numbers, the outcome of preparing a state
// record, and the bit reversal of whole bytes that the elements apply for
// the LSFirst encoded order and the pixel order of decoded lines.
#pragma once
#include <cstddef>
#include <cstdint>

// Techniques by their protocol numbers (the same in the decode and encode groups).
enum FaxTechnique : uint16_t {
  FaxTechniqueG31D = 4,
  FaxTechniqueG32D = 6,
  FaxTechniqueG42D = 8,
  FaxTechniqueTIFF2 = 14,
  FaxTechniquePackBits = 16,
};

enum class FaxSetupResult {
  Ok,
  NoMemory,          // the element records FloAlloc
  UnknownTechnique,  // FloImplementation
  BadParameter,      // FloTechnique (the encode technique's parameters are refused)
};

// Reverses the bit order of every byte in place, or into dst.
void FaxReverseBits(uint8_t *bytes, size_t count);
void FaxReverseBitsInto(uint8_t *dst, const uint8_t *src, size_t count);

// Reverses a decoded line of `width` pixels in `bytes` bytes for the
// reversed pixel order: the pixels of a last partial byte that come from
// past the width are white (1 bits when whiteIsOne), and the bits that land
// past the width are cleared.
void FaxReverseLine(uint8_t *line, size_t bytes, int32_t width, bool whiteIsOne);
