// The pixel-word conventions every colour frame-buffer procedure shares: the
// raster-op merge terms, the reduction of a GC's raster op to and/xor words,
// the private records and where a drawable's pixel memory lies.
#include "cfb.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"
#include "screen.h"
#include "window.h"

namespace {
// Raster ops are reduced here to word-wide and/xor arithmetic, so that drawing loops need no
// switch per pixel. cfbMergeRop prepares terms for a source that varies, while cfbRopToAndXor
// folds a fixed foreground into two words; both build the plane mask into their result.
// cfbTargetOf supplies the pixel memory that such words are applied to.
constexpr uint32_t O = 0xFFFFFFFFu;
// Shifting a 32-bit value by 32 is undefined, hence the separate case; n = 0 gives all ones.
constexpr uint32_t HighBit(int n) { return n >= 32 ? 0 : 0xFFFFFFFFu << n; }
}  // namespace

// The terms satisfy dst = (dst & ((src & a1) ^ x1)) ^ ((src & a2) ^ x2). For or, this is (dst &
// ~src) ^ src.
const RopTerms RopMergeTerms[16] = {
    {0, 0, 0, 0},  // clear
    {O, 0, 0, 0},  // and
    {O, 0, O, 0},  // andReverse
    {0, 0, O, 0},  // copy
    {O, O, 0, 0},  // andInverted
    {0, O, 0, 0},  // noop
    {0, O, O, 0},  // xor
    {O, O, O, 0},  // or
    {O, O, O, O},  // nor
    {0, O, O, O},  // equiv
    {0, O, 0, O},  // invert
    {O, O, 0, O},  // orReverse
    {0, 0, O, O},  // copyInverted
    {O, 0, O, O},  // orInverted
    {O, 0, 0, O},  // nand
    {0, 0, 0, O},  // set
};

const uint32_t cfbHighBitMasks[33] = {
    HighBit(0),  HighBit(1),  HighBit(2),  HighBit(3),  HighBit(4),  HighBit(5),  HighBit(6),  HighBit(7),
    HighBit(8),  HighBit(9),  HighBit(10), HighBit(11), HighBit(12), HighBit(13), HighBit(14), HighBit(15),
    HighBit(16), HighBit(17), HighBit(18), HighBit(19), HighBit(20), HighBit(21), HighBit(22), HighBit(23),
    HighBit(24), HighBit(25), HighBit(26), HighBit(27), HighBit(28), HighBit(29), HighBit(30), HighBit(31),
    HighBit(32)};

cfbMergeRop::cfbMergeRop(int rop, uint32_t planeMask) {
  const RopTerms &t = RopMergeTerms[rop & 15];
  a1 = t.a1 & planeMask;
  // In planes outside the mask x1 becomes 1 and the other terms 0, which leaves dst as it was.
  x1 = t.x1 | ~planeMask;
  a2 = t.a2 & planeMask;
  x2 = t.x2 & planeMask;
}

// These start at -1 and must hold a real slot before they index a privates array.
int cfbWindowIndex = -1;
int cfbGCIndex = -1;

cfbWindowPrivate *cfbWindowPrivateOf(WindowRecord *window) {
  return static_cast<cfbWindowPrivate *>(window->privates[cfbWindowIndex]);
}

template <int PSZ>
PixmapRecord *cfbScreenPixmap(ScreenRecord *screen) {
  // The 8-bit build keeps it where the mi screen set-up leaves it.
  if constexpr (PSZ == 8) {
    return static_cast<PixmapRecord *>(screen->layerPrivate);
  } else {
    return static_cast<PixmapRecord *>(screen->privates[cfbScreenPixmapIndex<PSZ>]);
  }
}

template <int PSZ>
cfbPixelTarget cfbTargetOf(DrawableHeader *drawable) {
  PixmapRecord *pixmap = drawable->type == DrawablePixmap ? reinterpret_cast<PixmapRecord *>(drawable)
                                                         : cfbScreenPixmap<PSZ>(drawable->screen);
  // The stride is in bytes, while the target counts 32-bit words.
  return {static_cast<uint32_t *>(pixmap->pixels), pixmap->stride >> 2};
}

template <int PSZ>
int cfbRopToAndXor(int rop, uint32_t foreground, uint32_t planeMask, uint32_t *andWord, uint32_t *xorWord) {
  const uint32_t f = cfbPixelWord<PSZ>::Replicate(foreground);
  const uint32_t p = cfbPixelWord<PSZ>::Replicate(planeMask);
  uint32_t a = 0, x = 0;
  // Each pair satisfies dst = (dst & a) ^ x; for or, a = ~f and x = f.
  switch (rop & 15) {
    case 0: a = 0; x = 0; break;
    case 1: a = f; x = 0; break;
    case 2: a = f; x = f; break;
    case 3: a = 0; x = f; break;
    case 4: a = ~f; x = 0; break;
    case 5: a = O; x = 0; break;
    case 6: a = O; x = f; break;
    case 7: a = ~f; x = f; break;
    case 8: a = ~f; x = ~f; break;
    case 9: a = O; x = ~f; break;
    case 10: a = O; x = O; break;
    case 11: a = ~f; x = O; break;
    case 12: a = 0; x = ~f; break;
    case 13: a = f; x = ~f; break;
    case 14: a = f; x = O; break;
    default: a = 0; x = O; break;
  }
  // Planes outside the mask get a = 1 and x = 0 and so keep their value.
  a |= ~p;
  x &= p;
  *andWord = a;
  *xorWord = x;
  // The result names the simplest op that does the job: 3 copy, 6 xor, 1 and, 7 or, with 15 for
  // the general form. The order matters, since clear has both words 0 and must report 3, not 1.
  // With 8-bit pixels, copying 0x05 under plane mask 0x0F gives bytes a = 0xF0 and x = 0x05, hence
  // 15.
  if (a == 0) return 3;
  if (a == O) return 6;
  if (x == 0) return 1;
  if ((a ^ x) == O) return 7;
  return 15;
}

#define CFB_INSTANTIATE(PSZ)                                                              \
  template PixmapRecord *cfbScreenPixmap<PSZ>(ScreenRecord *);                            \
  template cfbPixelTarget cfbTargetOf<PSZ>(DrawableHeader *);                             \
  template int cfbRopToAndXor<PSZ>(int, uint32_t, uint32_t, uint32_t *, uint32_t *);
CFB_INSTANTIATE(8)
CFB_INSTANTIATE(16)
CFB_INSTANTIATE(32)
