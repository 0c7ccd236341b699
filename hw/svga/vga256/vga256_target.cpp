// The destination of a banked drawing call, and the run copies between
// banked video memory and ordinary memory that image reading and the blit
// cores share.
#include "vga256_target.h"

#include <algorithm>
#include <cstring>

#include "address_model.h"
#include "drawable.h"
#include "privates.h"

Vga256Target vga256DestinationOf(DrawableHeader *drawable) {
  const Vga256Target t = vga256TargetOf(drawable);
  DestInVideoMemory = t.banked;
  SourceInVideoMemory = 0;
  return t;
}

namespace vga256 {

namespace {

// Walks a run window by window, handing each piece to `piece`.
template <class Piece>
void WalkRun(uint8_t *address, bool banked, size_t count, Piece piece) {
  if (count == 0) return;
  if (!banked) return piece(address, size_t(0), count);
  uint8_t *p = vgaBankSetReadWrite(address);
  size_t done = 0;
  while (done < count) {
    size_t room = static_cast<size_t>(WriteWindowTop - p);
    size_t n = std::min(room, count - done);
    piece(p, done, n);
    done += n;
    p += n;
    if (p >= WriteWindowTop && done < count) p = vgaBankNextReadWrite(p);
  }
}

}  // namespace

void BankClip(const Vga256Target &t, int height, size_t bank, const RegionBox *clip, int clipCount,
              std::vector<RegionBox> &out) {
  out.clear();
  // The bank's offsets from pixel (0, 0), and its rows and columns.
  const long from = long(bank * SegmentSize) - long(t.base - BankTagBase), to = from + long(SegmentSize);
  const long headRow = from / t.stride, headX = from % t.stride, tailRow = to / t.stride, tailX = to % t.stride;
  RegionBox parts[3];
  int n = 0;
  auto add = [&](long x1, long y1, long x2, long y2) {
    y1 = std::max(y1, 0L);
    y2 = std::min(y2, long(height));
    if (x1 < x2 && y1 < y2) parts[n++] = ClampedBox(x1, y1, x2, y2);
  };
  if (headRow == tailRow) {
    add(headX, headRow, tailX, headRow + 1);
  } else {
    add(headX, headRow, t.stride, headRow + 1);
    add(0, headRow + 1, t.stride, tailRow);
    add(0, tailRow, tailX, tailRow + 1);
  }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < clipCount; ++i) {
      const RegionBox &c = clip[i], &p = parts[k];
      const RegionBox box = {std::max(c.x1, p.x1), std::max(c.y1, p.y1), std::min(c.x2, p.x2), std::min(c.y2, p.y2)};
      if (box.x1 < box.x2 && box.y1 < box.y2) out.push_back(box);
    }
}

void ReadRun(uint8_t *address, bool banked, uint8_t *out, size_t count) {
  WalkRun(address, banked, count, [out](uint8_t *p, size_t at, size_t n) { std::memcpy(out + at, p, n); });
}

void WriteRun(uint8_t *address, bool banked, const uint8_t *in, size_t count) {
  WalkRun(address, banked, count, [in](uint8_t *p, size_t at, size_t n) { std::memcpy(p, in + at, n); });
}

}  // namespace vga256
