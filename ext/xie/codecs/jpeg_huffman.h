// The JPEG codec's Huffman stages: derived coding tables, the decoder's
// MCU transaction and MCU-row loops, and the encoder's block and MCU coding
// with the MCU-row compression loop.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

// True when the 16 code counts (entries 1-16) list at most 256 symbols and
// their codes fit the code space (Kraft sum at most 1).
bool JpegHuffCountsFit(const uint8_t counts[17]);
void JpegDeriveDecodeTable(JpegHuffTable *);
void JpegDeriveEncodeTable(JpegHuffTable *);

// Decoder.
int JpegHuffDecodeStart(JpegDecompressInfo *);
int JpegHuffDecodeMcu(JpegDecompressInfo *, JpegBlock *const *blocks);
int JpegDecodeSingleMcuRow(JpegDecompressInfo *);
int JpegDecodeInterleavedMcuRow(JpegDecompressInfo *);

// Encoder.
int JpegHuffEncodeStart(JpegCompressInfo *);
int JpegHuffEncodeMcu(JpegCompressInfo *, JpegBlock *const *blocks);
int JpegHuffEncodeFinish(JpegCompressInfo *);
int JpegCompressMcuRows(JpegCompressInfo *, int count);
