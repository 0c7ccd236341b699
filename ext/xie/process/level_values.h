// Results of float arithmetic brought to a level of constrained data: the
// value rounded to a single float, then limited to the band's levels and
// truncated, so that no NaN, infinity or value past the levels reaches an
// integer conversion.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/xie_values.h"

// x rounded to a single float; NaN and values below 0 give 0, values above
// levels - 0.5 give levels - 1, the rest are truncated toward zero.
inline uint32_t XieLevelOf(double x, uint32_t levels) {
  float y = XieConstantToSingle(x);
  if (!(y > 0)) return 0;
  if (double(y) > double(levels) - 0.5) return levels - 1;
  return uint32_t(y);
}
