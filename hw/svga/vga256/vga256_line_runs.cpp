// The run drawers of zero-width lines on the banked screen: a vertical run,
// a horizontal run and a Bresenham run with a reduced raster op, each
// selecting the bank of its first pixel and moving to the next or previous
// bank whenever its pointer leaves the window.
#include "vga256_line_runs.h"

#include <algorithm>
#include <cstring>

#include "vga256_target.h"

namespace {

inline void Write(uint8_t *p, const cfbReducedRop &r) {
  if (r.rop == GXcopy) *p = uint8_t(r.xorWord);
  else if (r.rop == GXxor) *p = uint8_t(*p ^ r.xorWord);
  else *p = uint8_t((*p & r.andWord) ^ r.xorWord);
}

// A pointer that walks video memory by steps of any size: the tagged (or
// plain) address and, for banked memory, its place in the window, the bank
// moved on whenever the place leaves the window.
struct Walker {
  uint8_t *address;
  uint8_t *p;
  bool banked;
  Walker(uint8_t *a, bool b) : address(a), p(vga256::Select(a, b)), banked(b) {}
  void Step(long delta) {
    address += delta;
    if (!banked) {
      p = address;
      return;
    }
    p += delta;
    while (p >= WriteWindowTop) p = vgaBankNextReadWrite(p);
    while (p < WriteWindowBottom) p = vgaBankPrevReadWrite(p);
  }
};

}  // namespace

void vga256DrawVerticalRun(const cfbReducedRop &r, const Vga256Target &t, int x, int y, int length) {
  if (length <= 0) return;
  Walker w(t.base + long(y) * t.stride + x, t.banked);
  for (int i = 0;;) {
    Write(w.p, r);
    if (++i == length) break;
    w.Step(t.stride);
  }
}

void vga256DrawHorizontalRun(const cfbReducedRop &r, const Vga256Target &t, int x, int y, int length) {
  uint8_t *p = vga256::Select(t.base + long(y) * t.stride + x, t.banked);
  while (length > 0) {
    int n = length;
    if (t.banked) n = int(std::min<long>(length, WriteWindowTop - p));
    if (r.rop == GXcopy) {
      std::memset(p, int(r.xorWord & 0xFF), size_t(n));
    } else {
      for (int i = 0; i < n; ++i) Write(p + i, r);
    }
    length -= n;
    if (length > 0) p = vgaBankNextReadWrite(p + n);
  }
}

void vga256BresenhamRun(const cfbReducedRop &r, const Vga256Target &t, const miZeroLineTerms &terms, int x, int y,
                        int e, int length) {
  if (length <= 0) return;
  const long stepY = long(terms.signdy) * t.stride;
  const long major = terms.axis == AxisX ? terms.signdx : stepY, minor = terms.axis == AxisX ? stepY : terms.signdx;
  const int e3 = terms.e2 - terms.e1;
  Walker w(t.base + long(y) * t.stride + x, t.banked);
  e -= terms.e1;
  for (int i = 0;;) {
    Write(w.p, r);
    if (++i == length) break;
    long delta = major;
    e += terms.e1;
    if (e >= 0) {
      delta += minor;
      e += e3;
    }
    w.Step(delta);
  }
}

Vga256LineRuns vga256LineRunsOf(DrawableHeader *drawable, GCRecord *gc) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  Vga256LineRuns runs = {vga256DestinationOf(drawable), {{priv->rrop, priv->andWord, priv->xorWord}, {}}};
  if (gc->lineStyle == LineDoubleDash) {
    // The plane mask holds for the background too, GXcopy included.
    cfbReducedRop &bg = runs.pair[1];
    bg.rop = cfb8RopToAndXor(gc->function, gc->background, gc->planeMask, &bg.andWord, &bg.xorWord);
  }
  return runs;
}
