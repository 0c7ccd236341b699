// The kernels of Arithmetic and Math and their choice: table builders for
// constrained data (exact integer results for Add, Sub, SubRev, Min and
// Max, float formulas brought to a level for the others), the table lookup,
// direct saturating kernels for full-range bytes and pairs (the same
// results as the table, without the lookup), two-source kernels and the
// single-float kernels of unconstrained data.
#include "ext/xie/process/arithmetic_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ext/xie/process/level_values.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// Factors that turn a natural logarithm into base 2 or base 10: ln 8 = 2.0794 times Log2E gives 3.
constexpr double Log2E = 1.4426950408889634, Log10E = 0.4342944819032518;
// FExp and MathEntry return ExpCeiling for input above ExpLimit instead of calling exp, so large
// pixels give a finite single float.
constexpr float ExpLimit = 86.7228394f, ExpCeiling = 1.7014117e38f;

template <typename T>
T Load(const uint8_t *line, size_t x) {
  T v;
  // The copy makes no demand on the alignment of the line, which is only known as bytes; Store
  // does the same on the way out.
  std::memcpy(&v, line + size_t(x) * sizeof(T), sizeof(T));
  return v;
}
template <typename T>
void Store(uint8_t *line, size_t x, T v) {
  std::memcpy(line + size_t(x) * sizeof(T), &v, sizeof(T));
}

// Constrained data with a constant: out = table[in AND (tableSize - 1)].
template <typename T>
void TableKernel(uint8_t *out, const uint8_t *src, uint32_t count, uint32_t first, const ArithmeticBand *band) {
  // The mask works only because tableSize is a power of two. With 200 levels the table has 256
  // entries and the mask is 255, so a stored 16-bit value of 300 reads entry 44 instead of running
  // past the end.
  const uint32_t *table = band->table, mask = band->tableSize - 1;
  // The end is summed in size_t, so first + count does not wrap at 32 bits where size_t is wider.
  for (size_t x = first, end = size_t(first) + count; x < end; x++) Store<T>(out, x, T(table[Load<T>(src, x) & mask]));
}

// Full-range bytes and pairs take every value as a level: the exact integer
// operators need no table.  They work at the pixel's own width (the
// constant is a level, so it fits), which lets the compiler use saturating
// vector operations.
template <typename T, typename Op>
void DirectKernel(uint8_t *out, const uint8_t *src, uint32_t count, uint32_t first, const ArithmeticBand *band) {
  // The narrowing loses nothing: FullRangeKernel picks this kernel only when the levels fill T,
  // and the constant is one of those levels.
  const T n = T(band->intConstant);
  for (size_t x = first, end = size_t(first) + count; x < end; x++) Store<T>(out, x, Op{}(Load<T>(src, x), n));
}
struct AddOp {
  template <typename T>
  T operator()(T v, T n) const {
    // The sum is cut back to T, so an overflow shows as a result below v: for bytes 200 + 100 =
    // 300 becomes 44, which is less than 200, and 255 is returned.
    T s = T(v + n);
    return s < v ? std::numeric_limits<T>::max() : s;
  }
};
struct SubOp {
  template <typename T>
  T operator()(T v, T n) const {
    // The comparison comes first because a negative difference would wrap when cast to T: 5 - 9
    // would become 252 in a byte instead of 0.
    return v > n ? T(v - n) : T(0);
  }
};
struct SubRevOp {
  template <typename T>
  T operator()(T v, T n) const {
    return v < n ? T(n - v) : T(0);
  }
};
struct MinOp {
  template <typename T>
  T operator()(T v, T n) const {
    return std::min(v, n);
  }
};
struct MaxOp {
  template <typename T>
  T operator()(T v, T n) const {
    return std::max(v, n);
  }
};

// Two sources of constrained data, compared and added as unsigned 32-bit
// numbers.
template <typename T, typename Op>
void PairKernel(uint8_t *out, const uint8_t *a, const uint8_t *b, uint32_t count, uint32_t first,
                const ArithmeticBand *band) {
  // Unlike the direct kernels, this one also serves bands whose levels do not fill T, so the limit
  // is passed to the operator at run time.
  const uint32_t levels = band->levels;
  for (size_t x = first, end = size_t(first) + count; x < end; x++)
    Store<T>(out, x, T(Op{}(Load<T>(a, x), Load<T>(b, x), levels)));
}
struct PairAdd {
  uint32_t operator()(uint32_t a, uint32_t b, uint32_t levels) const {
    uint32_t s = a + b;
    // Limits to the top level, not to the top of the pixel type: with 200 levels, 150 + 100 = 250
    // gives 199.
    return s < levels ? s : levels - 1;
  }
};
struct PairSub {
  // Needs no limit from levels, since the difference of two levels is never above the larger one.
  uint32_t operator()(uint32_t a, uint32_t b, uint32_t) const { return a > b ? a - b : 0; }
};
struct PairSubRev {
  uint32_t operator()(uint32_t a, uint32_t b, uint32_t) const { return b > a ? b - a : 0; }
};
struct PairMin {
  uint32_t operator()(uint32_t a, uint32_t b, uint32_t) const { return std::min(a, b); }
};
struct PairMax {
  uint32_t operator()(uint32_t a, uint32_t b, uint32_t) const { return std::max(a, b); }
};

// Unconstrained data: single floats.
template <typename Op>
void FloatKernel(uint8_t *out, const uint8_t *src, uint32_t count, uint32_t first, const ArithmeticBand *band) {
  const float k = band->floatConstant;
  for (size_t x = first, end = size_t(first) + count; x < end; x++) Store<float>(out, x, Op{}(Load<float>(src, x), k));
}
template <typename Op>
void FloatPairKernel(uint8_t *out, const uint8_t *a, const uint8_t *b, uint32_t count, uint32_t first,
                     const ArithmeticBand *) {
  for (size_t x = first, end = size_t(first) + count; x < end; x++)
    Store<float>(out, x, Op{}(Load<float>(a, x), Load<float>(b, x)));
}
struct FAdd {
  float operator()(float v, float k) const { return k + v; }
};
struct FSub {
  float operator()(float v, float k) const { return v - k; }
};
struct FSubRev {
  float operator()(float v, float k) const { return k - v; }
};
struct FMul {
  float operator()(float v, float k) const { return k * v; }
};
struct FDiv {
  float operator()(float v, float k) const { return v / k; }
};
struct FDivRev {
  // A zero pixel gives the constant itself rather than an infinity; ArithmeticEntry treats entry 0
  // of OpDivRev the same way, so both data classes agree.
  float operator()(float v, float k) const { return v == 0 ? k : k / v; }
};
struct FMin {
  // The pixel is kept unless the comparison holds, so a NaN pixel stays NaN and a NaN constant
  // changes nothing. FMax behaves alike.
  float operator()(float v, float k) const { return k < v ? k : v; }
};
struct FMax {
  float operator()(float v, float k) const { return k > v ? k : v; }
};
struct FGamma {
  float operator()(float v, float k) const { return std::pow(v, k); }
};
// src2's pixel takes the constant's place.
struct FPairSub {
  float operator()(float a, float b) const { return a - b; }
};
struct FPairSubRev {
  float operator()(float a, float b) const { return b - a; }
};
struct FPairMin {
  float operator()(float a, float b) const { return b < a ? b : a; }
};
struct FPairMax {
  float operator()(float a, float b) const { return b > a ? b : a; }
};

// Math on unconstrained data (the constant is not used).
struct FExp {
  float operator()(float v, float) const { return v > ExpLimit ? ExpCeiling : float(std::exp(double(v))); }
};
struct FLn {
  // The test is written as v > 0 so that zero, negative and NaN pixels all take the 0 branch and
  // the logarithm is never asked for them.
  float operator()(float v, float) const { return v > 0 ? float(std::log(double(v))) : 0.0f; }
};
struct FLog2 {
  float operator()(float v, float) const { return v > 0 ? float(std::log(double(v)) * Log2E) : 0.0f; }
};
struct FLog10 {
  float operator()(float v, float) const { return v > 0 ? float(std::log(double(v)) * Log10E) : 0.0f; }
};
struct FSquare {
  float operator()(float v, float) const { return v * v; }
};
struct FSqrt {
  float operator()(float v, float) const { return v >= 0 ? std::sqrt(v) : 0.0f; }
};

// Square of pairs and quads, exactly in double precision and limited.
template <typename T>
void SquareKernel(uint8_t *out, const uint8_t *src, uint32_t count, uint32_t first, const ArithmeticBand *band) {
  // A square is over the top as soon as p * p + 0.5 exceeds levels - 0.5. With 65536 levels, 255
  // gives 65025, while 256 gives 65536.5, above 65535.5, and becomes 65535.
  const double top = double(band->levels) - 0.5;
  for (size_t x = first, end = size_t(first) + count; x < end; x++) {
    double p = Load<T>(src, x), v = p * p + 0.5;
    // The limit is tested before the cast, because converting a double beyond the range of
    // uint32_t is undefined. Squares that pass the test are below 2^32 and so exact in a double.
    Store<T>(out, x, T(v > top ? band->levels - 1 : uint32_t(v)));
  }
}

// Table entry i of levels L for the operator (the constant as the band
// holds it).
uint32_t ArithmeticEntry(uint8_t op, uint32_t i, const ArithmeticBand &band) {
  // SetUpBand has refused fewer than 2 levels, so top is at least 1 and can be a divisor in
  // OpGamma.
  uint32_t n = band.intConstant, top = band.levels - 1;
  double k = band.floatConstant, level = i;
  switch (op) {
    case OpAdd:
      // The sum is tested in 64 bits; in 32 bits a large level plus a large constant could wrap to
      // a small number and pass as in range.
      return uint64_t(i) + n < band.levels ? i + n : top;
    case OpSub:
      return i > n ? i - n : 0;
    case OpSubRev:
      return i < n ? n - i : 0;
    case OpMin:
      return std::min(i, n);
    case OpMax:
      return std::max(i, n);
    case OpMul:
      return XieLevelOf(level * k + 0.5, band.levels);
    case OpDiv:
      // k is not zero here: XieChooseArithmeticKernels replaces a zero divisor by 1 before the
      // table is built.
      return XieLevelOf(level / k + 0.5, band.levels);
    case OpDivRev:
      return XieLevelOf((i == 0 ? k : k / level) + 0.5, band.levels);
    case OpGamma: {
      // The level is scaled to 0..1, raised to the power and scaled back, so the top level maps to
      // itself. With 256 levels and k = 2, level 128 gives 255 * (128 / 255)^2, about 64.25.
      double g = XieConstantToSingle(double(top) * std::pow(level / double(top), k));
      return XieLevelOf(g + 0.5, band.levels);
    }
    default:
      return 0;
  }
}

// Uses only the levels of the band, as Math has no constant. The cases that break pass through
// single precision before the half is added at the end; OpSquare returns directly from the double
// product.
uint32_t MathEntry(uint8_t op, uint32_t i, const ArithmeticBand &band) {
  double level = i, f;
  switch (op) {
    case OpExp:
      f = i <= ExpLimit ? XieConstantToSingle(std::exp(level)) : ExpCeiling;
      break;
    case OpLn:
      // Level 0 has no logarithm, so its entry is 0, as in the float kernels.
      f = i > 0 ? XieConstantToSingle(std::log(level)) : 0.0;
      break;
    case OpLog2:
      f = i > 0 ? XieConstantToSingle(std::log(level) * Log2E) : 0.0;
      break;
    case OpLog10:
      f = i > 0 ? XieConstantToSingle(std::log(level) * Log10E) : 0.0;
      break;
    case OpSquare:
      // Reached for bytes only, since XieChooseMathKernels gives pairs and quads to SquareKernel.
      return XieLevelOf(level * level + 0.5, band.levels);
    case OpSqrt:
      f = XieConstantToSingle(std::sqrt(level));
      break;
    default:
      return 0;
  }
  return XieLevelOf(f + 0.5, band.levels);
}

using EntryProc = uint32_t (*)(uint8_t op, uint32_t i, const ArithmeticBand &band);

// Records the error and returns 0, so that a caller can fail with a single return statement.
int Implementation(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

// The table of the band's levels; entries from levels on stay 0.
int BuildTable(Photoflo *flo, FloElement *element, ArithmeticBand *band, uint8_t op, EntryProc entry) {
  // The table belongs to the band from here on and is released when the element is destroyed. The
  // entry procedures read levels and the constants from the band, so those must be set before this
  // call.
  band->table = static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(band->tableSize) * 4));
  if (!band->table) return 0;
  // Stays inside the allocation because tableSize is never below levels. With 200 levels, entries
  // 0 to 199 are computed out of 256.
  for (uint32_t i = 0; i < band->levels; i++) band->table[i] = entry(op, i, *band);
  return 1;
}

ArithmeticKernel TableKernelOf(int classIndex) {
  switch (classIndex) {
    case ClassIndexByte:
      return TableKernel<uint8_t>;
    case ClassIndexPair:
      return TableKernel<uint16_t>;
    case ClassIndexQuad:
      return TableKernel<uint32_t>;
    default:
      return nullptr;
  }
}

template <typename T>
ArithmeticKernel DirectKernelOf(uint8_t op) {
  switch (op) {
    case OpAdd:
      return DirectKernel<T, AddOp>;
    case OpSub:
      return DirectKernel<T, SubOp>;
    case OpSubRev:
      return DirectKernel<T, SubRevOp>;
    case OpMin:
      return DirectKernel<T, MinOp>;
    case OpMax:
      return DirectKernel<T, MaxOp>;
    default:
      // Mul, Div, DivRev and Gamma have no direct form; the null sends the caller on to a table.
      return nullptr;
  }
}

// Bytes of 256 levels and pairs of 65536: every stored value is a level.
ArithmeticKernel FullRangeKernel(int classIndex, uint32_t levels, uint8_t op) {
  // A byte band of 200 levels is turned away here, because the operators saturate at 255 and not
  // at 199.
  if (classIndex == ClassIndexByte && levels == 256) return DirectKernelOf<uint8_t>(op);
  if (classIndex == ClassIndexPair && levels == 65536) return DirectKernelOf<uint16_t>(op);
  return nullptr;
}

template <typename T>
ArithmeticPairKernel PairKernelOf(uint8_t op) {
  switch (op) {
    case OpAdd:
      return PairKernel<T, PairAdd>;
    case OpSub:
      return PairKernel<T, PairSub>;
    case OpSubRev:
      return PairKernel<T, PairSubRev>;
    case OpMin:
      return PairKernel<T, PairMin>;
    case OpMax:
      return PairKernel<T, PairMax>;
    default:
      // Null for the multiplying, dividing and gamma operators, which the caller reports as an
      // implementation error.
      return nullptr;
  }
}

ArithmeticPairKernel TwoSourceKernel(int classIndex, uint8_t op) {
  switch (classIndex) {
    case ClassIndexFloat:
      switch (op) {
        case OpAdd:
          // FAdd serves two sources as well as a constant, since the order of the operands does
          // not matter for a sum.
          return FloatPairKernel<FAdd>;
        case OpSub:
          return FloatPairKernel<FPairSub>;
        case OpSubRev:
          return FloatPairKernel<FPairSubRev>;
        case OpMin:
          return FloatPairKernel<FPairMin>;
        case OpMax:
          return FloatPairKernel<FPairMax>;
        default:
          return nullptr;
      }
    case ClassIndexByte:
      return PairKernelOf<uint8_t>(op);
    case ClassIndexPair:
      return PairKernelOf<uint16_t>(op);
    case ClassIndexQuad:
      return PairKernelOf<uint32_t>(op);
    default:
      return nullptr;
  }
}

// Indexed directly by ArithmeticOp, so the order must follow the enum, with slot 0 empty because
// operators start at 1. The caller's range check keeps the index inside the array.
constexpr ArithmeticKernel FloatConstantKernels[] = {
    nullptr,           FloatKernel<FAdd>,    FloatKernel<FSub>, FloatKernel<FSubRev>, FloatKernel<FMul>,
    FloatKernel<FDiv>, FloatKernel<FDivRev>, FloatKernel<FMin>, FloatKernel<FMax>,    FloatKernel<FGamma>,
};
// Indexed by MathOp in the same way; a new operator needs its kernel at the matching place and a
// wider range check in XieChooseMathKernels.
constexpr ArithmeticKernel FloatMathKernels[] = {
    nullptr,
    FloatKernel<FExp>,
    FloatKernel<FLn>,
    FloatKernel<FLog2>,
    FloatKernel<FLog10>,
    FloatKernel<FSquare>,
    FloatKernel<FSqrt>,
};

// The band's class, levels, table size and run copy; false when the class
// holds no pixels or the table could not be indexed.
bool SetUpBand(ArithmeticBand *band, const BandFormat &format, int *classIndex) {
  *classIndex = XieClassIndex(format.dataClass);
  band->runCopy = XiePassThroughCopyOf(format.dataClass);
  if (*classIndex < 0 || !band->runCopy) return false;
  // Floats leave here with levels and tableSize untouched; the float kernels read neither.
  if (*classIndex == ClassIndexFloat) return true;
  uint64_t size = XieTableSizeOf(format.levels);
  band->levels = format.levels;
  // Above 2^31 levels the size is 2^32, which would become 0 as a uint32_t. The value is capped
  // for the cast, and the return below then refuses the band.
  band->tableSize = uint32_t(std::min<uint64_t>(size, uint64_t(1) << 31));
  return format.levels >= 2 && size <= (uint64_t(1) << 31);
}

}  // namespace

uint64_t XieTableSizeOf(uint32_t levels) {
  // Counting in 64 bits lets the loop end for levels above 2^31, where a 32-bit size would wrap to
  // 0 and never get there. Examples: 1 gives 2, 200 gives 256, 257 gives 512.
  uint64_t size = 2;
  while (size < levels) size <<= 1;
  return size;
}

int XieChooseArithmeticKernels(Photoflo *flo, FloElement *element, ArithmeticBand *band, const BandFormat &format,
                               uint8_t op, bool pair, double constant) {
  int classIndex;
  // SetUpBand runs first because it fills classIndex. The operator range is checked here since op
  // later indexes FloatConstantKernels.
  if (!SetUpBand(band, format, &classIndex) || classIndex == ClassIndexBit || op < OpAdd || op > OpGamma)
    return Implementation(flo, element);
  // With two sources the constant is not looked at and no table is built.
  if (pair) {
    band->pairKernel = TwoSourceKernel(classIndex, op);
    return band->pairKernel ? 1 : Implementation(flo, element);
  }
  band->floatConstant = XieConstantToSingle(constant);
  // Division by zero becomes division by 1, leaving the pixels as they are. The test is on the
  // single value, the one that FDiv and ArithmeticEntry divide by.
  if (op == OpDiv && band->floatConstant == 0) band->floatConstant = 1.0f;
  if (classIndex == ClassIndexFloat) {
    band->kernel = FloatConstantKernels[op];
    return 1;
  }
  band->intConstant = XieConstantToLevel(constant, band->levels);
  // A null from FullRangeKernel is no error: it only means that the band needs a table.
  if ((band->kernel = FullRangeKernel(classIndex, band->levels, op))) return 1;
  band->kernel = TableKernelOf(classIndex);
  return BuildTable(flo, element, band, op, ArithmeticEntry);
}

int XieChooseMathKernels(Photoflo *flo, FloElement *element, ArithmeticBand *band, const BandFormat &format,
                         uint8_t op) {
  int classIndex;
  if (!SetUpBand(band, format, &classIndex) || classIndex == ClassIndexBit || op < OpExp || op > OpSqrt)
    return Implementation(flo, element);
  if (classIndex == ClassIndexFloat) {
    band->kernel = FloatMathKernels[op];
    return 1;
  }
  // Pairs and quads are squared pixel by pixel, which spares a table that could be very large; a
  // byte band keeps its small table.
  if (op == OpSquare && classIndex != ClassIndexByte) {
    band->kernel = classIndex == ClassIndexPair ? SquareKernel<uint16_t> : SquareKernel<uint32_t>;
    return 1;
  }
  band->kernel = TableKernelOf(classIndex);
  return BuildTable(flo, element, band, op, MathEntry);
}
