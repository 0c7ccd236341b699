// The JPEG codec's fixed tables: the zig-zag order and the example tables of
// the JPEG standard's Annex K (quantisation and Huffman) that the encoder
// uses by default.
#pragma once
#include <cstdint>

// Quantisation tables, natural (row-major) order.
extern const uint8_t JpegLuminanceQuant[64];
extern const uint8_t JpegChrominanceQuant[64];

// A Huffman table as code counts for lengths 1-16 (entry 0 unused) and symbols.
struct JpegStandardHuffTable {
  uint8_t counts[17];
  const uint8_t *symbols;
};
extern const JpegStandardHuffTable JpegLuminanceDc, JpegChrominanceDc, JpegLuminanceAc, JpegChrominanceAc;
