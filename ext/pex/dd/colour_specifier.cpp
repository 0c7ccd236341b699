// Colour specifiers read from a request in the server's byte order, their
// float components taken to IEEE by the format the request names.
#include "ext/pex/dd/colour_specifier.h"

#include <bit>

#include "ext/pex/protocol/float_conversion.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"

namespace {

// Turns a colour specifier from the wire into a ddColourSpecifier. PEXReadColourSpecifier reads
// the type from a 4-byte header, PEXColourValueSize gives the size of the value behind it, and the
// bytes used are returned so that a caller can step on.
constexpr uint32_t SpecifierHeaderSize = 4;

// Any format other than PEXDecFFloating is taken to be IEEE bits already.
float FloatOfFormat(const uint8_t *at, uint16_t floatFormat) {
  uint32_t bits = PEXLoad32(at);
  return std::bit_cast<float>(floatFormat == PEXDecFFloating ? PEXDecFBitsToIeee(bits) : bits);
}

}  // namespace

// Sizes include padding: an index fills 2 of its 4 bytes, and Rgb16 fills 6 of 8. Unknown types
// give 0.
uint32_t PEXColourValueSize(int16_t colourType) {
  switch (colourType) {
    case PEXColourIndexed: case PEXColourRgb8: return 4;
    case PEXColourRgbFloat: case PEXColourCieFloat: case PEXColourHsvFloat: case PEXColourHlsFloat: return 12;
    case PEXColourRgb16: return 8;
    default: return 0;
  }
}

void PEXCopyColourSpecifier(const ddColourSpecifier &source, ddColourSpecifier *destination) {
  destination->colourType = source.colourType;
  // With an unknown type the destination keeps its old value.
  if (PEXColourValueSize(source.colourType)) destination->value = source.value;
}

uint32_t PEXReadColourSpecifier(const uint8_t *at, uint64_t available, uint16_t floatFormat,
                                ddColourSpecifier *colour) {
  if (available < SpecifierHeaderSize) return 0;
  *colour = {};
  colour->colourType = int16_t(PEXLoad16(at));
  uint32_t size = PEXColourValueSize(colour->colourType);
  // The header check above keeps this subtraction from wrapping.
  if (available - SpecifierHeaderSize < size) return 0;
  const uint8_t *value = at + SpecifierHeaderSize;
  switch (colour->colourType) {
    case PEXColourIndexed: colour->value.index = PEXLoad16(value); break;
    case PEXColourRgb8:
      for (int i = 0; i < 3; i++) colour->value.rgb8[i] = value[i];
      break;
    case PEXColourRgb16:
      for (int i = 0; i < 3; i++) colour->value.rgb16[i] = PEXLoad16(value + 2 * i);
      break;
    default:
      if (size)
        for (int i = 0; i < 3; i++) colour->value.components[i] = FloatOfFormat(value + 4 * i, floatFormat);
      break;
  }
  // Rgb16 returns 12; an unknown type returns 4, the header alone, while 0 means too few bytes.
  return SpecifierHeaderSize + size;
}
