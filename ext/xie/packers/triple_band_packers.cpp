// The generic three-band packers: the three values of each pixel placed one
// after another, then the pad up to the pixel stride, in one pass over the
// three lines; one member for every fill order, pixel order and choice of
// bytes or 16-bit units per band.
#include <array>
#include <utility>

#include "ext/xie/packers/bit_placement.h"
#include "ext/xie/packers/packers.h"
#include "ext/xie/packers/pixel_units.h"

namespace {

template <bool Wide>
using BandUnit = std::conditional_t<Wide, uint16_t, uint8_t>;

template <bool FillMS, bool PixelMS, bool Wide0, bool Wide1, bool Wide2>
void PackTriple(const uint8_t *b0, const uint8_t *b1, const uint8_t *b2, uint8_t *dst, int32_t strideBits,
                XiePackerParams *p) {
  XiePackerParams &line = p[0];
  XieBitPlacer<FillMS, PixelMS> placer(dst, &line);
  int d0 = p[0].depth, d1 = p[1].depth, d2 = p[2].depth;
  uint32_t m0 = XieDepthMask(d0), m1 = XieDepthMask(d1), m2 = XieDepthMask(d2);
  int pad = strideBits - d0 - d1 - d2;
  for (int32_t x = 0; x < line.width; x++) {
    placer.Put(XieUnitAt<BandUnit<Wide0>>(b0, x) & m0, d0);
    placer.Put(XieUnitAt<BandUnit<Wide1>>(b1, x) & m1, d1);
    placer.Put(XieUnitAt<BandUnit<Wide2>>(b2, x) & m2, d2);
    placer.Zeros(pad);
  }
  placer.End(&line, int64_t(strideBits) * line.width);
}

template <int I>
constexpr XiePackTriple Member() {
  return PackTriple<(I & 8) != 0, (I & 16) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>;
}

template <size_t... I>
constexpr std::array<XiePackTriple, 32> Table(std::index_sequence<I...>) {
  return {Member<int(I)>()...};
}

}  // namespace

const std::array<XiePackTriple, 32> XiePackTripleTable = Table(std::make_index_sequence<32>());
