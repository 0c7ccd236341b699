// The words of a run of pixels in one row of the banked screen and the rows
// of a box: a masked first word, whole words and a masked last word, the
// pointer moved to the next bank before a store at the window end, never
// after a run's last store (a piece of a call drawn bank by bank then stays
// in its bank).
#pragma once
#include <cstdint>

#include "vga256_target.h"

namespace vga256 {

// Words of a run of w > 0 pixels at x.
inline int RunWordCount(int x, int w) { return ((x & 3) + w + 3) >> 2; }

// store(k, p, mask) writes the run's k-th word at p under `mask` (all ones
// for a whole word).  p is the word holding x, through the window when
// banked; returns the pointer just past the last word stored (it may sit on
// the window end).
template <class Store>
uint32_t *StoreRunWords(uint32_t *p, int x, int w, bool banked, Store &&store) {
  const int n = RunWordCount(x, w);
  const uint32_t head = StartPartialMasks[x & 3], tail = EndPartialMasks[(x + w) & 3];
  if (n == 1) {
    store(0, p, head & tail);
    return p + 1;
  }
  store(0, p, head);
  ++p;
  for (int k = 1; k < n - 1; ++k, ++p) {
    p = Step(p, banked);
    store(k, p, ~0u);
  }
  p = Step(p, banked);
  store(n - 1, p, tail);
  return p + 1;
}

// The rows y1..y2 - 1 of a box, top down: row(y, p) stores a row's run from
// its first word p and returns the pointer past its last word, as
// StoreRunWords does.
template <class Row>
void StoreBoxRows(const Vga256Target &t, const RegionBox &b, Row &&row) {
  const long advance = t.stride - 4L * RunWordCount(b.x1, b.x2 - b.x1);
  uint32_t *p = SelectWord(t.base + long(b.y1) * t.stride + (b.x1 & ~3), t.banked);
  for (int y = b.y1;;) {
    p = row(y, p);
    if (++y == b.y2) break;
    p = Step(reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(p) + advance), t.banked);
  }
}

}  // namespace vga256
