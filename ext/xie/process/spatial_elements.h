// The implementations of ConvertToIndex, Convolve, Dither, Geometry and
// MatchHistogram, one ElementOps vector per technique family, which the
// implementation choice copies into an element of the type.
#pragma once
#include "ext/xie/protocol/photoflo.h"

extern const ElementOps XieConvertToIndexOps;
extern const ElementOps XieConvolveOps;
extern const ElementOps XieDitherErrorDiffusionOps;
extern const ElementOps XieDitherOrderedOps;
extern const ElementOps XieGeometryAntialiasOps;
extern const ElementOps XieGeometrySampledOps;
extern const ElementOps XieMatchHistogramOps;
