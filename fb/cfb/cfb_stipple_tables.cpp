// The stipple tables: for each group of stipple bits (four at 8 bits per
// pixel, two at 16, one at 32), an and word and an xor word that apply the
// foreground (and for opaque stipples the background) to the pixels of a
// word in one step.  One 8-bit record serves the whole server; a user
// rebuilds it for its GC when it differs.
#include "cfb.h"
#include "cfb_stipple_rows.h"
#include "gc.h"

namespace {

constexpr uint32_t NibbleBytes(int n) {
  uint32_t m = 0;
  for (int i = 0; i < 4; ++i)
    if (n & (1 << i)) m |= 0xFFu << (8 * i);
  return m;
}

}  // namespace

const uint32_t cfbNibbleByteMasks[16] = {
    NibbleBytes(0),  NibbleBytes(1),  NibbleBytes(2),  NibbleBytes(3), NibbleBytes(4),  NibbleBytes(5),
    NibbleBytes(6),  NibbleBytes(7),  NibbleBytes(8),  NibbleBytes(9), NibbleBytes(10), NibbleBytes(11),
    NibbleBytes(12), NibbleBytes(13), NibbleBytes(14), NibbleBytes(15)};

cfbStippleTables cfbStippleCache = {};

template <int PSZ>
void cfbBuildStippleTables(cfbStippleTables *tables, bool opaque, int rop, uint32_t foreground, uint32_t background,
                           uint32_t planeMask) {
  cfbStippleTables &c = *tables;
  c.mode = opaque ? FillOpaqueStippled : FillStippled;
  uint32_t fgAnd, fgXor, bgAnd = ~0u, bgXor = 0;
  const int fgRop = cfbRopToAndXor<PSZ>(rop, foreground, planeMask, &fgAnd, &fgXor);
  const int bgRop = opaque ? cfbRopToAndXor<PSZ>(rop, background, planeMask, &bgAnd, &bgXor) : fgRop;
  c.rrop = uint8_t(fgRop == bgRop ? fgRop : 15);
  for (int k = 0; k < 1 << cfbPixelWord<PSZ>::PixelsPerWord; ++k) {
    const uint32_t m = cfb_stipple::GroupMasks<PSZ>[size_t(k)];
    c.andTable[k] = (m & fgAnd) | (~m & bgAnd);
    c.xorTable[k] = (m & fgXor) | (~m & bgXor);
  }
}

template void cfbBuildStippleTables<8>(cfbStippleTables *, bool, int, uint32_t, uint32_t, uint32_t);
template void cfbBuildStippleTables<16>(cfbStippleTables *, bool, int, uint32_t, uint32_t, uint32_t);
template void cfbBuildStippleTables<32>(cfbStippleTables *, bool, int, uint32_t, uint32_t, uint32_t);

void cfbPrepareTransparentStipple(int rop, uint32_t foreground, uint32_t planeMask) {
  cfbStippleTables &c = cfbStippleCache;
  c.function = uint8_t(rop & 15);
  c.foreground = uint8_t(foreground);
  c.planeMask = uint8_t(planeMask);
  cfbBuildStippleTables<8>(&c, false, rop, foreground, 0, planeMask);
}

void cfbPrepareOpaqueStipple(int rop, uint32_t foreground, uint32_t background, uint32_t planeMask) {
  cfbStippleTables &c = cfbStippleCache;
  c.function = uint8_t(rop & 15);
  c.foreground = uint8_t(foreground);
  c.background = uint8_t(background);
  c.planeMask = uint8_t(planeMask);
  cfbBuildStippleTables<8>(&c, true, rop, foreground, background, planeMask);
}

const cfbStippleTables &cfbUseStippleTables(GCRecord *gc, bool opaque) {
  const cfbStippleTables &c = cfbStippleCache;
  const uint8_t fg = uint8_t(gc->foreground), pm = uint8_t(gc->planeMask);
  const bool same = c.function == (gc->function & 15) && c.foreground == fg && c.planeMask == pm;
  if (!opaque && !(c.mode == FillStippled && same)) cfbPrepareTransparentStipple(gc->function, fg, pm);
  if (opaque && !(c.mode == FillOpaqueStippled && same && c.background == uint8_t(gc->background)))
    cfbPrepareOpaqueStipple(gc->function, fg, gc->background, pm);
  return c;
}
