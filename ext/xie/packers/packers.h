// The uncompressed export packers: each turns one line of a band from the
// server's layout (bits least significant first; bytes, pairs and quads
// one unit a pixel in machine order) into the layout a client asked for:
// pixel stride, fill order, pixel order and scanline pad.  Lines that end
// inside a byte hand that byte on to the next line through `carry`.
#pragma once
#include <array>
#include <cstdint>

struct XiePackerParams;
// (source line, destination at the byte holding bit bitOffset, params).
using XiePacker = void (*)(const uint8_t *src, uint8_t *dst, XiePackerParams *params);

enum XieBitOrder : uint8_t { XieLSFirst = 1, XieMSFirst = 2 };

struct XiePackerParams {
  XiePacker pack;
  int32_t strideBytes;  // members that write whole bytes per pixel
  uint8_t byteOffset;   // of this band inside an output pixel (three bands)
  uint8_t fieldMask;    // bits of a shared byte that belong to this band
  uint8_t fieldShift;   // moves a value into its field
  uint8_t bandIndex;    // the output band this record serves
  // Set by the three-band initialise: other bands share the line, which the
  // caller clears; the strided members then write only their own bytes.
  uint8_t sharesLine;
  uint8_t bitOffset;  // 0-7: where the line begins in its first byte
  uint8_t carry;      // the partly filled byte the previous line ended in
  uint8_t depth;
  uint16_t strideBits;
  uint8_t useGeneric;  // three bands: the line goes through an XiePackTriple
  int32_t width;
  int32_t pitch;      // bits per output line: stride x width padded to the scanline pad
  uint8_t *byteLine;  // three bands: a 1-bit band expanded to a byte a pixel
};

// Bits.
void XiePackBitLineCopy(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBitLineReversed(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBitsSpreadLSFirst(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBitsSpreadMSFirst(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
// Bytes.
void XiePackByteLineCopy(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBytesAtStride(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBytesFillLSPixelLS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBytesFillMSPixelLS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBytesFillLSPixelMS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBytesFillMSPixelMS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
// Pairs.
void XiePackPairLineCopy(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairLineSwapped(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairsAtStride(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairsAtStrideSwapped(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairsFillLSPixelLS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairsFillMSPixelLS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairsFillLSPixelMS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackPairsFillMSPixelMS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
// Quads.
void XiePackQuadLineCopy(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadLineSwapped(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadsAtStride(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadsAtStrideSwapped(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadsFillLSPixelLS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadsFillMSPixelLS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadsFillLSPixelMS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackQuadsFillMSPixelMS(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
// Three bands sharing bytes: OR each band into its field of one byte a pixel.
void XiePackBitsIntoField(const uint8_t *src, uint8_t *dst, XiePackerParams *p);
void XiePackBytesIntoField(const uint8_t *src, uint8_t *dst, XiePackerParams *p);

// The member for a band of a pixel class (1 bit, 2 byte, 3 pair, 4 quad),
// a stride and the two orders; null for another class.  A bit band whose
// lines do not start on byte boundaries (pitch not a multiple of 8) is
// spread bit by bit even at stride 1.
XiePacker XieChooseSinglePacker(uint8_t dataClass, int32_t strideBits, uint8_t fillOrder, uint8_t pixelOrder,
                                int32_t pitch);

// Three bands interleaved by pixel in one pass: (band 0, 1, 2 lines (bytes
// for depths up to 8, 16-bit units for 9 to 16), destination, pixel stride
// in bits, the three records in output order; the first governs the line).
using XiePackTriple = void (*)(const uint8_t *band0, const uint8_t *band1, const uint8_t *band2, uint8_t *dst,
                               int32_t strideBits, XiePackerParams *params);
// Entry 16 x (pixel order MSFirst) + 8 x (fill order MSFirst) + 4 x (band 0
// deeper than 8) + 2 x (band 1 deeper than 8) + (band 2 deeper than 8).
extern const std::array<XiePackTriple, 32> XiePackTripleTable;
int XieTriplePackerIndex(uint8_t fillOrder, uint8_t pixelOrder, const uint8_t depths[3]);
