// The run time that ConvertFromRGB and ConvertToRGB share: one 3 x 3
// matrix with three offsets, folded once at link time from the technique's
// parameters, the white point, the gamut and the levels of the bands, and
// applied to every pixel by a kernel chosen for the data classes (fixed
// point for constrained outputs, single floats otherwise), with the
// CIE L*a*b* transfer before or after it.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

enum class ColorKernel : uint8_t {
  FloatMatrix,   // floats in, floats out
  LabMatrix,     // L*a*b* to XYZ, then the float matrix
  IntegerFloat,  // constrained in, floats out
  FixedPoint,    // constrained in and out
};
enum class ColorPostStep : uint8_t { None, GamutClip, XYZToLab };

struct ConvertRGBState {
  ColorKernel kernel;
  ColorPostStep post;
  uint8_t fraction;             // fixed-point fraction bits: 20 for bytes, 12 otherwise
  uint32_t outMaximum[3];       // levels - 1 of constrained outputs
  int inClass[3], outClass[3];  // pixel class indices
  float matrix[9];  // the float kernels apply no offsets
  int64_t fixedMatrix[9], fixedOffset[3];
};

// Fold the technique into the state (at create); 1.
int XieConvertToRGBSetup(FloElement *element, ConvertRGBState *state);
int XieConvertFromRGBSetup(FloElement *element, ConvertRGBState *state);
