// The comparison kernels by class and operator: integer pixels compared
// unsigned at their width with the constant as a level, floats in floating
// point, bits by word operations on 32 pixels at once; and the equality
// kernels of a combined comparison.
#include "ext/xie/process/compare_kernels.h"

#include <type_traits>

#include "ext/xie/process/pixel_lines.h"

namespace {

// `x` counts pixels from the start of the line, so pixel 5 of a 16-bit line is read at byte 10.
// Copying the bytes avoids any demand on the line's alignment.
template <typename T>
T Load(const uint8_t *line, uint32_t x) {
  T v;
  std::memcpy(&v, line + size_t(x) * sizeof(T), sizeof(T));
  return v;
}

// The level is narrowed to the pixel type without a check, so it must already fit: 300 would
// become 44 for bytes.
template <typename T>
T ConstantOf(const CompareBand *band) {
  if constexpr (std::is_floating_point_v<T>)
    return band->floatConstant;
  else
    return T(band->intConstant);
}

// The comparisons are types rather than function pointers, so each kernel is compiled with its
// own. For a NaN pixel Ne gives true and the other five give false.
struct Lt {
  template <typename T>
  bool operator()(T a, T b) const {
    return a < b;
  }
};
struct Le {
  template <typename T>
  bool operator()(T a, T b) const {
    return a <= b;
  }
};
struct Eq {
  template <typename T>
  bool operator()(T a, T b) const {
    return a == b;
  }
};
struct Ne {
  template <typename T>
  bool operator()(T a, T b) const {
    return a != b;
  }
};
struct Gt {
  template <typename T>
  bool operator()(T a, T b) const {
    return a > b;
  }
};
struct Ge {
  template <typename T>
  bool operator()(T a, T b) const {
    return a >= b;
  }
};

// The constant is fetched once per run, and `p` is the pixel's position in the line, not in the
// run, since `src` is never advanced.
template <typename T, typename Cmp>
void ConstantKernel(uint8_t *out, const uint8_t *src, const CompareBand *band, uint32_t n, uint32_t x) {
  const T k = ConstantOf<T>(band);
  XieStoreBitRun(out, x, n, [&](uint32_t p) { return Cmp{}(Load<T>(src, p), k); });
}
template <typename T, typename Cmp>
void PairKernel(uint8_t *out, const uint8_t *src1, const uint8_t *src2, uint32_t n, uint32_t x) {
  XieStoreBitRun(out, x, n, [&](uint32_t p) { return Cmp{}(Load<T>(src1, p), Load<T>(src2, p)); });
}

// The run's bits are cleared where the pixels differ.
uint32_t KeepEqual(uint32_t v, uint32_t bits, uint32_t mask) { return v & (bits | ~mask); }
// KeepEqual merges the results into what earlier bands left. With v = 1111, results 0100 and a run
// mask of 0110, the outcome is 1101: bit 1 differed and is cleared, bit 2 stays, and bits 0 and 3
// lie outside the run.
template <typename T>
void EqualKernel(uint8_t *out, const uint8_t *src, const CompareBand *band, uint32_t n, uint32_t x) {
  const T k = ConstantOf<T>(band);
  XieMergeBitRun(
      out, x, n, [&](uint32_t p) { return Load<T>(src, p) == k; }, KeepEqual);
}
template <typename T>
void EqualPairKernel(uint8_t *out, const uint8_t *src1, const uint8_t *src2, uint32_t n, uint32_t x) {
  XieMergeBitRun(
      out, x, n, [&](uint32_t p) { return Load<T>(src1, p) == Load<T>(src2, p); }, KeepEqual);
}

// Bits against a constant K (0 or 1), word by word.
template <uint8_t Op>
uint32_t BitsWithConstant(uint32_t s, bool one) {
  // Each case is the operator worked out for both pixel values. Below 1 there is only 0, hence ~s,
  // and nothing is below 0, hence 0; the default is GE, which always holds against 0.
  switch (Op) {
    case CompareLT:
      return one ? ~s : 0;
    case CompareLE:
      return one ? ~0u : ~s;
    case CompareEQ:
      return one ? s : ~s;
    case CompareNE:
      return one ? ~s : s;
    case CompareGT:
      return one ? 0 : s;
    default:
      return one ? s : ~0u;
  }
}
template <uint8_t Op>
uint32_t BitsWithBits(uint32_t a, uint32_t b) {
  // For single bits a < b holds only for a = 0 and b = 1. With a = 0011 and b = 0101, LT gives
  // 0100 and GE, the default, gives its complement 1011.
  switch (Op) {
    case CompareLT:
      return ~a & b;
    case CompareLE:
      return ~a | b;
    case CompareEQ:
      return ~(a ^ b);
    case CompareNE:
      return a ^ b;
    case CompareGT:
      return a & ~b;
    default:
      return a | ~b;
  }
}
template <uint8_t Op>
void BitConstantKernel(uint8_t *out, const uint8_t *src, const CompareBand *band, uint32_t n, uint32_t x) {
  // Any constant other than 0 counts as 1.
  bool one = band->intConstant != 0;
  XieMapBitWords(out, x, n, [&](uint32_t w, uint32_t) { return BitsWithConstant<Op>(XieWordAt(src, w), one); });
}
template <uint8_t Op>
void BitPairKernel(uint8_t *out, const uint8_t *src1, const uint8_t *src2, uint32_t n, uint32_t x) {
  XieMapBitWords(out, x, n,
                 [&](uint32_t w, uint32_t) { return BitsWithBits<Op>(XieWordAt(src1, w), XieWordAt(src2, w)); });
}
void BitEqualKernel(uint8_t *out, const uint8_t *src, const CompareBand *band, uint32_t n, uint32_t x) {
  // The constant is spread over a whole word so that the exclusive or marks differing pixels. For
  // K = 1 and source bits 1010 it yields 0101, and the output word `v` keeps only the bits under
  // 1010.
  uint32_t pattern = band->intConstant ? ~0u : 0;
  XieMapBitWords(out, x, n, [&](uint32_t w, uint32_t v) { return v & ~(XieWordAt(src, w) ^ pattern); });
}
void BitEqualPairKernel(uint8_t *out, const uint8_t *src1, const uint8_t *src2, uint32_t n, uint32_t x) {
  XieMapBitWords(out, x, n, [&](uint32_t w, uint32_t v) { return v & ~(XieWordAt(src1, w) ^ XieWordAt(src2, w)); });
}

// Both arrays are in CompareOp order, starting with LT at entry 0; the chooser indexes them by
// operator value less one.
struct KernelRow {
  CompareKernel constant[6];
  ComparePairKernel pair[6];
  CompareKernel equal;
  ComparePairKernel equalPair;
};
template <typename T>
constexpr KernelRow RowOf() {
  return {{ConstantKernel<T, Lt>, ConstantKernel<T, Le>, ConstantKernel<T, Eq>, ConstantKernel<T, Ne>,
           ConstantKernel<T, Gt>, ConstantKernel<T, Ge>},
          {PairKernel<T, Lt>, PairKernel<T, Le>, PairKernel<T, Eq>, PairKernel<T, Ne>, PairKernel<T, Gt>,
           PairKernel<T, Ge>},
          EqualKernel<T>,
          EqualPairKernel<T>};
}
// Bits need a row of their own because Load addresses whole bytes at least.
constexpr KernelRow BitRow = {
    {BitConstantKernel<CompareLT>, BitConstantKernel<CompareLE>, BitConstantKernel<CompareEQ>,
     BitConstantKernel<CompareNE>, BitConstantKernel<CompareGT>, BitConstantKernel<CompareGE>},
    {BitPairKernel<CompareLT>, BitPairKernel<CompareLE>, BitPairKernel<CompareEQ>, BitPairKernel<CompareNE>,
     BitPairKernel<CompareGT>, BitPairKernel<CompareGE>},
    BitEqualKernel,
    BitEqualPairKernel};

// By class index: unconstrained, bits, bytes, pairs, quads.
constexpr KernelRow Kernels[PixelClassIndexCount] = {RowOf<float>(), BitRow, RowOf<uint8_t>(), RowOf<uint16_t>(),
                                                     RowOf<uint32_t>()};

}  // namespace

bool XieChooseCompareKernel(CompareBand *band, int classIndex, uint8_t op, bool pair, bool combined) {
  // This check guards both table lookups: a class index below 0 has no row, and operator 0 would
  // index entry -1.
  if (classIndex < 0 || classIndex >= PixelClassIndexCount || op < CompareLT || op > CompareGE) return false;
  const KernelRow &row = Kernels[classIndex];
  // The operator is ignored here beyond the range check, as the combined caller inverts the
  // finished run for all but EQ.
  if (combined) {
    band->kernel = pair ? nullptr : row.equal;
    band->pairKernel = pair ? row.equalPair : nullptr;
  } else {
    // CompareEQ is 3 and so takes entry 2. Exactly one of the two pointers is set, and callers
    // must pick by the same `pair` they passed here.
    band->kernel = pair ? nullptr : row.constant[op - 1];
    band->pairKernel = pair ? row.pair[op - 1] : nullptr;
  }
  return true;
}
