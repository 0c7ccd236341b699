// The JPEG codec's 8x8 transforms: the Loeffler-Ligtenberg-Moschytz
// factorisation in integer arithmetic with 13-bit constants and 2 bits of
// extra precision between the passes, inverse (rows, then columns) and
// forward (rows, then columns) with the quantiser.  Each pass transforms the
// rows of its input and writes them as the columns of its output, so that
// both passes read and write whole vectors and the compiler can vectorise
// them across the eight lines.
#include "ext/xie/codecs/jpeg_dct.h"

#include <algorithm>

// The per-block entry points are built for the wider vector unit as well,
// chosen at start-up where the processor has it; integer results are the
// same either way.
#define JPEG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
// Inlined into each of them, so that the transforms are built for both.
#define JPEG_INLINE inline __attribute__((always_inline))

namespace {

constexpr int ConstBits = 13;
constexpr int Pass1Bits = 2;
constexpr int32_t Fix0_298631336 = 2446, Fix0_390180644 = 3196, Fix0_541196100 = 4433, Fix0_765366865 = 6270,
                  Fix0_899976223 = 7373, Fix1_175875602 = 9633, Fix1_501321110 = 12299, Fix1_847759065 = 15137,
                  Fix1_961570560 = 16069, Fix2_053119869 = 16819, Fix2_562915447 = 20995, Fix3_072711026 = 25172;

template <int Shift>
constexpr int32_t Descale(int32_t x) {
  return (x + (1 << (Shift - 1))) >> Shift;
}

// One inverse pass: the eight 8-point transforms of the rows of `in`, each
// written as the column of the same number in `out`, descaled by Shift.
// The first pass's results are held to 16 bits: only coefficients far
// outside any encoder's range reach the limit, and the second pass's
// products then stay inside 32 bits.
template <int Shift, bool Limit>
JPEG_INLINE void InversePass(const int32_t *in, int32_t *out) {
  for (int r = 0; r < 8; r++) {
    const int32_t *x = in + 8 * r;
    int32_t z1 = (x[2] + x[6]) * Fix0_541196100;
    int32_t t2 = z1 - x[6] * Fix1_847759065;
    int32_t t3 = z1 + x[2] * Fix0_765366865;
    int32_t t0 = (x[0] + x[4]) * (1 << ConstBits);
    int32_t t1 = (x[0] - x[4]) * (1 << ConstBits);
    int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

    int32_t o0 = x[7], o1 = x[5], o2 = x[3], o3 = x[1];
    int32_t z5 = (o0 + o1 + o2 + o3) * Fix1_175875602;
    int32_t w1 = (o0 + o3) * -Fix0_899976223;
    int32_t w2 = (o1 + o2) * -Fix2_562915447;
    int32_t w3 = (o0 + o2) * -Fix1_961570560 + z5;
    int32_t w4 = (o1 + o3) * -Fix0_390180644 + z5;
    o0 = o0 * Fix0_298631336 + w1 + w3;
    o1 = o1 * Fix2_053119869 + w2 + w4;
    o2 = o2 * Fix3_072711026 + w2 + w3;
    o3 = o3 * Fix1_501321110 + w1 + w4;

    int32_t y[8] = {t10 + o3, t11 + o2, t12 + o1, t13 + o0, t13 - o0, t12 - o1, t11 - o2, t10 - o3};
    for (int k = 0; k < 8; k++) {
      int32_t v = Descale<Shift>(y[k]);
      out[8 * k + r] = Limit ? std::clamp(v, -32768, 32767) : v;
    }
  }
}

// One forward pass, laid out like the inverse one.  The first pass keeps its
// sums scaled up by the extra bits; the second descales them to the
// standard's scale.
template <bool First>
JPEG_INLINE void ForwardPass(const int32_t *in, int32_t *out) {
  constexpr int ProductShift = First ? ConstBits - Pass1Bits : ConstBits + Pass1Bits + 3;
  for (int r = 0; r < 8; r++) {
    const int32_t *d = in + 8 * r;
    int32_t t0 = d[0] + d[7], t7 = d[0] - d[7], t1 = d[1] + d[6], t6 = d[1] - d[6];
    int32_t t2 = d[2] + d[5], t5 = d[2] - d[5], t3 = d[3] + d[4], t4 = d[3] - d[4];
    int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    int32_t sum0 = t10 + t11, sum4 = t10 - t11;
    out[0 * 8 + r] = First ? sum0 * (1 << Pass1Bits) : Descale<Pass1Bits + 3>(sum0);
    out[4 * 8 + r] = First ? sum4 * (1 << Pass1Bits) : Descale<Pass1Bits + 3>(sum4);
    int32_t z1 = (t12 + t13) * Fix0_541196100;
    out[2 * 8 + r] = Descale<ProductShift>(z1 + t13 * Fix0_765366865);
    out[6 * 8 + r] = Descale<ProductShift>(z1 - t12 * Fix1_847759065);

    int32_t z5 = (t4 + t5 + t6 + t7) * Fix1_175875602;
    int32_t w1 = (t4 + t7) * -Fix0_899976223;
    int32_t w2 = (t5 + t6) * -Fix2_562915447;
    int32_t w3 = (t4 + t6) * -Fix1_961570560 + z5;
    int32_t w4 = (t5 + t7) * -Fix0_390180644 + z5;
    out[7 * 8 + r] = Descale<ProductShift>(t4 * Fix0_298631336 + w1 + w3);
    out[5 * 8 + r] = Descale<ProductShift>(t5 * Fix2_053119869 + w2 + w4);
    out[3 * 8 + r] = Descale<ProductShift>(t6 * Fix3_072711026 + w2 + w3);
    out[1 * 8 + r] = Descale<ProductShift>(t7 * Fix1_501321110 + w1 + w4);
  }
}

JPEG_INLINE void InverseDctBlock(const JpegBlock block, int32_t out[64]) {
  int32_t in[64], work[64];
  for (int i = 0; i < 64; i++) in[i] = block[i];
  InversePass<ConstBits - Pass1Bits, true>(in, work);
  InversePass<ConstBits + Pass1Bits + 3, false>(work, out);
}

JPEG_INLINE void ForwardDctInPlace(int32_t block[64]) {
  int32_t work[64];
  ForwardPass<true>(block, work);
  ForwardPass<false>(work, block);
}

bool AcAllZero(const JpegBlock block) {
  int bits = 0;
  for (int i = 1; i < 64; i++) bits |= block[i];
  return bits == 0;
}

uint8_t Sample(int32_t centred) { return uint8_t(std::clamp(centred + 128, 0, 255)); }

JPEG_VECTOR_CLONES void StoreBlock(const JpegBlock block, uint8_t *const *rows, int column) {
  if (AcAllZero(block)) {
    // Both passes reduce to the DC term (held like any first-pass result): a flat block.
    uint8_t flat = Sample(Descale<Pass1Bits + 3>(std::clamp(block[0] * (1 << Pass1Bits), -32768, 32767)));
    for (int y = 0; y < 8; y++) std::memset(rows[y] + column, flat, 8);
    return;
  }
  int32_t out[64];
  InverseDctBlock(block, out);
  uint8_t samples[64];
  for (int i = 0; i < 64; i++) samples[i] = Sample(out[i]);
  for (int y = 0; y < 8; y++) std::memcpy(rows[y] + column, samples + 8 * y, 8);
}

}  // namespace

void JpegInverseDct(JpegBlock block) {
  int32_t out[64];
  InverseDctBlock(block, out);
  for (int i = 0; i < 64; i++) block[i] = int16_t(out[i]);
}

void JpegReverseDctRow(JpegDecompressInfo *d, JpegBlockArray const *blockRows, uint8_t *const *const *set,
                       int firstRow) {
  for (int c = 0; c < d->compsInScan; c++) {
    const JpegComponent *comp = d->scanComponents[c];
    uint32_t blocks = comp->paddedWidth / 8;
    for (int j = 0; j < comp->mcuHeight; j++) {
      uint8_t *const *rows = set[c] + firstRow + 8 * j;
      const JpegBlock *row = blockRows[c][j];
      for (uint32_t b = 0; b < blocks; b++) StoreBlock(row[b], rows, int(8 * b));
    }
  }
}

void JpegForwardDct(int32_t block[64]) { ForwardDctInPlace(block); }

void JpegPrepareDivisors(const JpegQuantTable *table, JpegQuantDivisors *divisors) {
  for (int i = 0; i < 64; i++) {
    uint16_t q = table->values[i];
    divisors->half[JpegNaturalOrder[i]] = q / 2;
    divisors->divisor[JpegNaturalOrder[i]] = float(q);
  }
}

JPEG_VECTOR_CLONES void JpegForwardDctBlock(uint8_t *const *rows, int row, int column, JpegBlock out, const JpegQuantDivisors *divisors) {
  int32_t block[64];
  for (int y = 0; y < 8; y++) {
    uint8_t line[8];
    std::memcpy(line, rows[row + y] + column, 8);
    for (int x = 0; x < 8; x++) block[8 * y + x] = int32_t(line[x]) - 128;
  }
  ForwardDctInPlace(block);
  // Rounding to nearest, halves away from zero: (|c| + q/2) / q with the
  // sign put back.  |c| + q/2 stays below 2^15 and the divisor is at most
  // 32767, so the single-precision quotient truncates to the exact integer
  // quotient.
  int16_t natural[64];
  for (int i = 0; i < 64; i++) {
    int32_t c = block[i], magnitude = (c < 0 ? -c : c) + divisors->half[i];
    int32_t q = int32_t(float(magnitude) / divisors->divisor[i]);
    natural[i] = int16_t(c < 0 ? -q : q);
  }
  for (int i = 0; i < 64; i++) out[i] = natural[JpegNaturalOrder[i]];
}
