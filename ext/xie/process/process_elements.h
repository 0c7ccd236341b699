// The implementations of the pixel-wise process elements, one ElementOps
// vector each, which the implementation choice copies into an element of
// the type when its flo is linked.
#pragma once
#include "ext/xie/protocol/photoflo.h"

extern const ElementOps XieArithmeticOps;
extern const ElementOps XieMathOps;
extern const ElementOps XieBandCombineOps;
extern const ElementOps XieBandSelectOps;
extern const ElementOps XieBandExtractOps;
extern const ElementOps XieCompareOps;
extern const ElementOps XieLogicalOps;
extern const ElementOps XiePointOps;
extern const ElementOps XieBlendOps;
extern const ElementOps XieConstrainOps;
extern const ElementOps XieConvertFromIndexOps;
extern const ElementOps XieConvertFromRGBOps;
extern const ElementOps XieConvertToRGBOps;
extern const ElementOps XiePasteUpOps;
extern const ElementOps XieUnconstrainOps;
