// The JPEG codec's transforms: the integer inverse DCT with its store of
// clamped samples, and the integer forward DCT with quantisation.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

// A quantisation table prepared for the encoder: per natural position the
// rounding half and the divisor.
struct JpegQuantDivisors {
  int32_t half[64];
  float divisor[64];
};
void JpegPrepareDivisors(const JpegQuantTable *table, JpegQuantDivisors *divisors);

// In place: dequantised coefficients (natural order) to sample values
// centred on 0, in the rows-first integer algorithm.
void JpegInverseDct(JpegBlock block);
// Every block of one MCU row of each scan component, stored clamped to
// 0-255 at row offset firstRow of the sample set.
void JpegReverseDctRow(JpegDecompressInfo *, JpegBlockArray const *blockRows, uint8_t *const *const *set, int firstRow);

// In place: 64 level-shifted samples to coefficients (natural order) on the
// scale of the standard's definition.
void JpegForwardDct(int32_t block[64]);
// The 8x8 samples at (row, column) transformed and quantised, zig-zag order.
void JpegForwardDctBlock(uint8_t *const *rows, int row, int column, JpegBlock out, const JpegQuantDivisors *divisors);
