// Which packer a band gets: by its class, the pixel stride and the two
// orders, whole-unit strides taking the copies and strided stores; and the
// generic three-band member for the orders and the bands' depths.
#include "ext/xie/packers/packers.h"

namespace {

struct ClassMembers {
  XiePacker copy, copySwapped, atStride, atStrideSwapped;
  XiePacker placed[2][2];  // [fill MSFirst][pixel MSFirst]
  int32_t unitBits;
};

const ClassMembers Bytes = {XiePackByteLineCopy,
                            XiePackByteLineCopy,
                            XiePackBytesAtStride,
                            XiePackBytesAtStride,
                            {{XiePackBytesFillLSPixelLS, XiePackBytesFillLSPixelMS},
                             {XiePackBytesFillMSPixelLS, XiePackBytesFillMSPixelMS}},
                            8};
const ClassMembers Pairs = {XiePackPairLineCopy,
                            XiePackPairLineSwapped,
                            XiePackPairsAtStride,
                            XiePackPairsAtStrideSwapped,
                            {{XiePackPairsFillLSPixelLS, XiePackPairsFillLSPixelMS},
                             {XiePackPairsFillMSPixelLS, XiePackPairsFillMSPixelMS}},
                            16};
const ClassMembers Quads = {XiePackQuadLineCopy,
                            XiePackQuadLineSwapped,
                            XiePackQuadsAtStride,
                            XiePackQuadsAtStrideSwapped,
                            {{XiePackQuadsFillLSPixelLS, XiePackQuadsFillLSPixelMS},
                             {XiePackQuadsFillMSPixelLS, XiePackQuadsFillMSPixelMS}},
                            32};

}  // namespace

XiePacker XieChooseSinglePacker(uint8_t dataClass, int32_t strideBits, uint8_t fillOrder, uint8_t pixelOrder,
                                int32_t pitch) {
  bool fillMS = fillOrder == XieMSFirst, pixelMS = pixelOrder == XieMSFirst;
  const ClassMembers *m;
  switch (dataClass) {
    case 1:
      // The copies write whole bytes from the line's first byte, so they
      // serve only lines that start on byte boundaries.
      if (strideBits == 1 && pitch % 8 == 0) return fillMS ? XiePackBitLineReversed : XiePackBitLineCopy;
      return fillMS ? XiePackBitsSpreadMSFirst : XiePackBitsSpreadLSFirst;
    case 2:
      m = &Bytes;
      break;
    case 3:
      m = &Pairs;
      break;
    case 4:
      m = &Quads;
      break;
    default:
      return nullptr;
  }
  if (strideBits == m->unitBits) return fillMS ? m->copySwapped : m->copy;
  if (strideBits % m->unitBits == 0) return fillMS ? m->atStrideSwapped : m->atStride;
  return m->placed[fillMS][pixelMS];
}

int XieTriplePackerIndex(uint8_t fillOrder, uint8_t pixelOrder, const uint8_t depths[3]) {
  return 16 * (pixelOrder == XieMSFirst) + 8 * (fillOrder == XieMSFirst) + 4 * (depths[0] > 8) +
         2 * (depths[1] > 8) + (depths[2] > 8);
}
