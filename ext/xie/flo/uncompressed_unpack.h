// Reading the uncompressed image layouts into canonical lines: the field
// rule that says which stream bits make a pixel's value (fill order within
// bytes, pixel order across them), the single-band routines and the
// band-by-pixel routines for triple data, each chosen once per band so
// that the per-pixel loops test neither orders nor depths.
#pragma once
#include <cstdint>

enum StreamOrder : uint8_t { StreamLSFirst = 1, StreamMSFirst = 2 };

// The value of the `bits`-bit field (up to 32) that starts at stream bit
// `bit`: cut at byte boundaries, each chunk keeping the significance its
// bits have in their byte, the chunks joined first-least-significant
// (pixel order LSFirst) or first-most-significant (MSFirst).
uint32_t XieReadStreamField(const uint8_t *stream, uint64_t bit, uint32_t bits, uint8_t fillOrder, uint8_t pixelOrder);

// One line of one band: `width` pixels of `stride` bits from bit
// `bitOffset` of src, the value the first `depth` bits of each, written as
// the canonical line of that depth (bits, bytes, pairs or quads).
using XieSingleUnpack = void (*)(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t bitOffset, uint32_t depth,
                                 uint32_t stride);
// The routine for a band of lines `pitch` bits apart; null for a depth
// above 24.  Whole-byte routines serve only lines that begin on a byte.
XieSingleUnpack XieChooseSingleUnpack(uint32_t depth, uint32_t stride, uint32_t leftPad, uint32_t pitch,
                                      uint8_t fillOrder, uint8_t pixelOrder);

// Band-by-pixel triple data, general case: the three fields of each pixel
// lie one after another from its first bit; field i goes to dst[i] as a
// canonical line of depths[i] (1 a bit line, up to 8 bytes, up to 16
// pairs).
using XieTripleUnpack = void (*)(const uint8_t *src, uint8_t *const dst[3], uint32_t width, uint32_t bitOffset,
                                 const uint8_t depths[3], uint32_t stride);
XieTripleUnpack XieChooseTripleUnpack(uint8_t fillOrder, uint8_t pixelOrder);

// Band-by-pixel triple data, byte-aligned cases: one routine per field
// with where the field lies in each pixel.
struct XieFieldPlace {
  uint32_t byteStride;  // bytes per pixel
  uint8_t byteOffset;   // of the field's (first) byte within the pixel
  uint8_t mask;         // the field's bits within that byte
  uint8_t shift;        // that brings them down
  uint8_t swap;         // 16-bit fields: high byte first
};
using XieFieldUnpack = void (*)(const uint8_t *src, uint8_t *dst, uint32_t width, const XieFieldPlace &place);
// The fast routines of the three fields (in field order, depths of their
// output bands) when left pad and stride are whole bytes and the depths
// allow one; false when the general routine must be used.
bool XieChooseFieldUnpacks(const uint8_t depths[3], uint32_t leftPad, uint32_t stride, uint8_t fillOrder,
                           uint8_t pixelOrder, XieFieldUnpack routines[3], XieFieldPlace places[3]);
