// The 8-bit stipple tables: for each 4-bit group of stipple bits, an and
// word and an xor word that apply the foreground (and for opaque stipples
// the background) to the four pixels of a word in one step.  One record
// serves the whole server; a user rebuilds it for its GC when it differs.
#include "cfb.h"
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

void cfbPrepareTransparentStipple(int rop, uint32_t foreground, uint32_t planeMask) {
  cfbStippleTables &c = cfbStippleCache;
  c.mode = FillStippled;
  c.function = uint8_t(rop & 15);
  c.foreground = uint8_t(foreground);
  c.planeMask = uint8_t(planeMask);
  uint32_t andWord, xorWord;
  c.rrop = uint8_t(cfb8RopToAndXor(rop, foreground, planeMask, &andWord, &xorWord));
  for (int k = 0; k < 16; ++k) {
    const uint32_t m = cfbNibbleByteMasks[k];
    c.andTable[k] = ~m | andWord;
    c.xorTable[k] = m & xorWord;
  }
}

void cfbPrepareOpaqueStipple(int rop, uint32_t foreground, uint32_t background, uint32_t planeMask) {
  cfbStippleTables &c = cfbStippleCache;
  c.mode = FillOpaqueStippled;
  c.function = uint8_t(rop & 15);
  c.foreground = uint8_t(foreground);
  c.background = uint8_t(background);
  c.planeMask = uint8_t(planeMask);
  uint32_t fgAnd, fgXor, bgAnd, bgXor;
  const int fgRop = cfb8RopToAndXor(rop, foreground, planeMask, &fgAnd, &fgXor);
  const int bgRop = cfb8RopToAndXor(rop, background, planeMask, &bgAnd, &bgXor);
  c.rrop = uint8_t(fgRop == bgRop ? fgRop : 15);
  for (int k = 0; k < 16; ++k) {
    const uint32_t m = cfbNibbleByteMasks[k];
    c.andTable[k] = (m & fgAnd) | (~m & bgAnd);
    c.xorTable[k] = (m & fgXor) | (~m & bgXor);
  }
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
