// Colour specifiers: a colour type (0 Indexed, 1 RgbFloat, 2 CieFloat,
// 3 HsvFloat, 4 HlsFloat, 5 Rgb8, 6 Rgb16) and the value of that type, as
// the device layer keeps them and as requests carry them; and the
// reflection attributes, whose specular colour is one.
#pragma once
#include <cstdint>

enum PEXColourType : int16_t {
  PEXColourIndexed = 0,
  PEXColourRgbFloat = 1,
  PEXColourCieFloat = 2,
  PEXColourHsvFloat = 3,
  PEXColourHlsFloat = 4,
  PEXColourRgb8 = 5,
  PEXColourRgb16 = 6,
};

struct ddColourSpecifier {
  int16_t colourType;
  uint16_t unused;
  union {
    uint16_t index;
    float components[3];
    uint8_t rgb8[3];
    uint16_t rgb16[3];
  } value;
};
static_assert(sizeof(ddColourSpecifier) == 16);

// A copy of the type and, for types 0-6, of that type's value.
void PEXCopyColourSpecifier(const ddColourSpecifier &source, ddColourSpecifier *destination);

struct ddReflectionAttr {
  float ambient, diffuse, specular, specularConc, transmission;
  ddColourSpecifier specularColour;
};

// Bytes of a colour value of the type on the wire: 4, 12, 12, 12, 12, 4, 8,
// and none for a type outside 0-6.
uint32_t PEXColourValueSize(int16_t colourType);

// Reads a colour specifier (type, 2 unused bytes, value) in the server's
// byte order from `available` bytes; float components in DEC form
// (floatFormat 2) become IEEE.  A type outside 0-6 keeps only its type.
// Returns the bytes taken, or 0 when the specifier does not fit.
uint32_t PEXReadColourSpecifier(const uint8_t *at, uint64_t available, uint16_t floatFormat,
                                ddColourSpecifier *colour);
