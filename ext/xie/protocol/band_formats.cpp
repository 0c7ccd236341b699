// Output band formats from level counts: the depth a level count needs,
// the pixel class and stride that hold it, and the line pitch.
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

uint8_t XieDepthOfLevels(uint32_t levels) {
  if (levels == 0) return 32;
  uint8_t depth = 0;
  for (uint64_t reach = 1; reach < levels; reach <<= 1) depth++;
  return depth ? depth : 1;
}

int XieSetBandFormatsFromLevels(Photoflo *flo, FloElement *element) {
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    BandFormat &format = element->outFormats[b];
    uint8_t depth = XieDepthOfLevels(format.levels);
    if (format.levels < 2 || depth > (element->bandCount == 1 ? 24 : 16)) return 0;
    format.depth = depth;
    if (depth == 1) {
      format.dataClass = BandClassBit;
      format.stride = 1;
    } else if (depth <= 8) {
      format.dataClass = BandClassByte;
      format.stride = 8;
    } else if (depth <= 16) {
      format.dataClass = BandClassPair;
      format.stride = 16;
    } else {
      format.dataClass = BandClassQuad;
      format.stride = 32;
    }
    CheckedSize pitch = XiePitchBits(format.width, format.stride);
    if (!XieCheckDimension(flo, element, pitch, format.width)) return 0;
    format.pitch = uint32_t(pitch.value());
  }
  return 1;
}
