// Rows of the banked screen for the frame buffer's stipple word painter: a
// run is cut where the video window ends, each piece painted through the
// window, and the stipple stream carried on into the next bank; runs of a
// rotated stipple word that fit the window are painted a period at a time.
// Pixmaps in ordinary memory are painted in one piece.
#pragma once
#include <algorithm>

#include "bank.h"
#include "fb/cfb/cfb_stipple_rows.h"
#include "vga256_target.h"

namespace vga256 {

struct BankedRows {
  static constexpr int Psz = 8;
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
  // Runs at x of rows y, y + step, ... below `end` whose stipple bits repeat
  // every 32 pixels: a run inside the window takes the period's words, one
  // that crosses the window end the stream.
  void PaintPeriodic(int x, int y, int end, int step, int w, uint32_t bits, const cfb_stipple::Painter &paint) const {
    const cfb_stipple::PeriodicRuns<8> runs(bits, x & 3, paint);
    for (; y < end; y += step) {
      uint8_t *address = target.base + long(y) * target.stride + (x & ~3);
      uint8_t *p = target.banked ? vgaBankSetReadWrite(address) : address;
      if (!target.banked || WriteWindowTop - p >= (x & 3) + w) {
        runs.Paint(reinterpret_cast<uint32_t *>(p), w);
      } else {
        auto feed = cfb_stipple::FeedOf(cfb_stipple::RotatedBits{bits});
        Paint(x, y, w, feed, paint);
      }
    }
  }
};

}  // namespace vga256
