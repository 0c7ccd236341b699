// The kernels of Arithmetic and Math, chosen per band once per link: table
// lookups for constrained data with a constant (the table built from the
// operator's formula, one entry per level, its size a power of two so that
// masking the index bounds every lookup), direct kernels for two sources,
// for unconstrained data and for the operators a table cannot serve.
#pragma once
#include <cstdint>

#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/protocol/photoflo.h"

struct ArithmeticBand;
// On the pixels [first, first + count) of lines passed from their start.
using ArithmeticKernel = void (*)(uint8_t *out, const uint8_t *src, uint32_t count, uint32_t first,
                                  const ArithmeticBand *band);
using ArithmeticPairKernel = void (*)(uint8_t *out, const uint8_t *src1, const uint8_t *src2, uint32_t count,
                                      uint32_t first, const ArithmeticBand *band);

// One band of an Arithmetic or Math element (empty outside the band mask).
struct ArithmeticBand {
  ArithmeticKernel kernel;          // one source
  ArithmeticPairKernel pairKernel;  // Arithmetic with src2
  XiePixelCopyProc runCopy;         // pixels outside the domain
  uint32_t *table;                  // tableSize entries, or null
  uint32_t levels;                  // constrained classes
  uint32_t tableSize;               // power of two, at least levels (2 at least)
  uint32_t intConstant;             // the constant as a level
  float floatConstant;              // the constant as a single float
};

enum ArithmeticOp : uint8_t {
  OpAdd = 1,
  OpSub,
  OpSubRev,
  OpMul,
  OpDiv,
  OpDivRev,
  OpMin,
  OpMax,
  OpGamma,
};
enum MathOp : uint8_t { OpExp = 1, OpLn, OpLog2, OpLog10, OpSquare, OpSqrt };

// The band's kernels for the operator: constant (a table built when the
// class is constrained) or, with `pair`, two-source.  1, or 0 with FloAlloc
// (no table) or FloImplementation (no kernel) recorded.
int XieChooseArithmeticKernels(Photoflo *flo, FloElement *element, ArithmeticBand *band, const BandFormat &format,
                               uint8_t op, bool pair, double constant);
int XieChooseMathKernels(Photoflo *flo, FloElement *element, ArithmeticBand *band, const BandFormat &format,
                         uint8_t op);
// The smallest power of two at or above levels (2 at least), in 64 bits.
uint64_t XieTableSizeOf(uint32_t levels);
