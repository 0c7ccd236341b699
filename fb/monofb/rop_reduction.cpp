// Raster ops against a one-bit source: what an op does to a destination bit
// when the source bit is fixed, and the op with its source inverted.
#include "monofb.h"

const uint8_t monofbInverseRop[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

uint8_t monofbSimplifyRop(unsigned rop, uint32_t sourcePixel) {
  // The op's low two bits are its results with source 1, the high two with
  // source 0 (in each pair: bit 0 for destination 1, bit 1 for destination
  // 0); the pair times 5 is the op that does the same to any destination.
  unsigned pair = (sourcePixel & 1) ? (rop & 3) : ((rop >> 2) & 3);
  return static_cast<uint8_t>(pair * 5);
}
