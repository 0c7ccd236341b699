// Rows of the banked screen for the frame buffer's stipple word painter: a
// run is cut where the video window ends, each piece painted through the
// window, and the stipple stream carried on into the next bank.  Pixmaps in
// ordinary memory are painted in one piece.
#pragma once
#include <algorithm>

#include "bank.h"
#include "fb/cfb/cfb_stipple_rows.h"
#include "vga256_target.h"

namespace vga256 {

struct BankedRows {
  Vga256Target target;
  template <class Feed>
  void Paint(int x, int y, int w, Feed &feed, const cfb_stipple::Painter &paint) const {
    uint8_t *address = target.base + long(y) * target.stride + (x & ~3);
    int o = x & 3;
    if (!target.banked) return cfb_stipple::PaintRun(reinterpret_cast<uint32_t *>(address), o, w, feed, paint);
    uint8_t *p = vgaBankSetReadWrite(address);
    while (w > 0) {
      // The window ends on a word, so a piece is whole words past its first.
      const int n = int(std::min<long>(w, (WriteWindowTop - p) - o));
      cfb_stipple::PaintRun(reinterpret_cast<uint32_t *>(p), o, n, feed, paint);
      w -= n;
      if (w == 0) break;
      p = vgaBankNextReadWrite(p + o + n);
      o = 0;
    }
  }
};

}  // namespace vga256
