// The kernels of Constrain: one per band, chosen once at start-up from the
// technique and the pair (input class, output class), with the constants
// the kernel reads worked out from the levels and CLIP-SCALE's parameters
// so that the inner loop only compares, multiplies, adds and shifts.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

struct ClipScaleParams;
struct ConstrainBand;

// kernel(source line, destination line, band record, width in pixels).
using ConstrainKernel = void (*)(const uint8_t *source, uint8_t *destination, const ConstrainBand *band,
                                 uint32_t width);

struct ConstrainBand {
  ConstrainKernel kernel;  // null: the band's strips pass unchanged
  // Integer paths.  The input bounds and the bit threshold are limited to
  // one step past the input's values, so that bounds beyond them still put
  // every pixel on the side it lies on.
  int64_t low, high;
  uint32_t outLow, outHigh;  // outputs at and beyond the bounds
  uint32_t maximum;          // the output's largest level
  int32_t slope;             // fixed point, `shift` fraction bits
  uint32_t offset;           // fixed point, modulo 2^32
  uint8_t shift;
  uint8_t reversed;  // input low above input high
  // Float paths.
  float lowF, highF, slopeF, offsetF, thresholdF;
};

// Fills the band record for the technique (2 CLIP-SCALE, 4 HARD-CLIP);
// false for a pair of classes no kernel serves.
bool XieChooseConstrainKernel(uint16_t technique, const BandFormat &input, const BandFormat &output,
                              const ClipScaleParams *clip, uint8_t band, ConstrainBand *record);
