// The kernels of Compare: per class and operator, a comparison of a run of
// pixels with the band's constant or with a second source, written as the
// run's bits of a bit line (32 results to a word; bit sources by word
// operations), and the equality kernels that a combined comparison ANDs
// into the run.
#pragma once
#include <cstdint>

struct CompareBand;
// On the pixels [x, x + n); a comparison writes exactly the run's bits, an
// equality kernel of a combined comparison clears those whose pixels
// differ.
using CompareKernel = void (*)(uint8_t *out, const uint8_t *src, const CompareBand *band, uint32_t n, uint32_t x);
using ComparePairKernel = void (*)(uint8_t *out, const uint8_t *src1, const uint8_t *src2, uint32_t n, uint32_t x);

struct CompareBand {
  uint32_t intConstant;  // constrained classes: the constant as a level
  float floatConstant;
  CompareKernel kernel;
  ComparePairKernel pairKernel;
  uint32_t width;  // the narrowest band read for this output band
  uint8_t ended;   // a source ended: the rest of the output is 0
};

enum CompareOp : uint8_t { CompareLT = 1, CompareLE, CompareEQ, CompareNE, CompareGT, CompareGE };

// The kernel of the class index (pixel_lines.h) and operator, with a
// constant or two sources; `combined` takes the equality kernel.  False for
// a class that holds no pixels.
bool XieChooseCompareKernel(CompareBand *band, int classIndex, uint8_t op, bool pair, bool combined);
