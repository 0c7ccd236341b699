// The row walk of every blit core, shared by the colour frame buffer and
// the banked screen's general cores: a destination run taken from a source
// pixel stream at any pixel offset, merged by copy, xor, or, or any raster
// op, reading only source words that hold pixels the run takes.
#pragma once
#include <cstdint>
#include <cstring>

#include "cfb.h"
#include "cfb_rows.h"

namespace cfb_blit {

using cfb_rows::FloorDiv;

enum class BlitKind { Copy, Xor, Or, General };

template <BlitKind K>
inline uint32_t MergeWord(uint32_t s, uint32_t d, uint32_t m, const cfbMergeRop &merge) {
  if constexpr (K == BlitKind::Copy) return (d & ~m) | (s & m);
  if constexpr (K == BlitKind::Xor) return d ^ (s & m);
  if constexpr (K == BlitKind::Or) return d | (s & m);
  return merge.MergeMasked(s, d, m);
}

template <BlitKind K>
inline uint32_t MergeWhole(uint32_t s, uint32_t d, const cfbMergeRop &merge) {
  if constexpr (K == BlitKind::Copy) return s;
  if constexpr (K == BlitKind::Xor) return d ^ s;
  if constexpr (K == BlitKind::Or) return d | s;
  return merge.Merge(s, d);
}

// n whole destination words from the source stream starting at pixel p of
// the source row.  Every source word read holds pixels these words take.
// Walking backward reads each source word before any destination word
// below it is written, which keeps a copy to the right within one row safe.
template <int PSZ, BlitKind K>
void MiddleWords(uint32_t *dst, const uint32_t *row, long p, int n, bool backward, const cfbMergeRop &merge) {
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord;
  if (n <= 0) return;
  const long wi = FloorDiv(p, PPW);
  const int off = int(p - wi * PPW);
  const uint32_t *s = row + wi;
  if (off == 0) {
    if constexpr (K == BlitKind::Copy) {
      std::memmove(dst, s, size_t(n) * 4);
    } else if (!backward) {
      for (int k = 0; k < n; ++k) dst[k] = MergeWhole<K>(s[k], dst[k], merge);
    } else {
      for (int k = n - 1; k >= 0; --k) dst[k] = MergeWhole<K>(s[k], dst[k], merge);
    }
    return;
  }
  // Each word is read twice rather than carried from the last step, so that
  // the loops vectorise: forward runs with the source at or right of the
  // destination and backward with it left of it, so no word is read after
  // the loop has written it.
  const int rs = off * PSZ, ls = 32 - rs;
  if (!backward) {
    for (int k = 0; k < n; ++k) dst[k] = MergeWhole<K>((s[k] >> rs) | (s[k + 1] << ls), dst[k], merge);
  } else {
    for (int k = n - 1; k >= 0; --k) dst[k] = MergeWhole<K>((s[k] >> rs) | (s[k + 1] << ls), dst[k], merge);
  }
}

// The run [x1, x1 + w) of a destination row from source pixel sx on: a
// start word, whole words and an end word (one word when the run fits one).
template <int PSZ, BlitKind K>
void BlitRow(uint32_t *drow, const uint32_t *srow, int x1, long sx, int w, bool backward, const cfbMergeRop &merge) {
  using M = cfbMaskTables<PSZ>;
  constexpr int PPW = cfbPixelWord<PSZ>::PixelsPerWord, S = cfbPixelWord<PSZ>::PixelShift;
  const int o = x1 & (PPW - 1), e = (x1 + w) & (PPW - 1);
  uint32_t *d = drow + (x1 >> S);
  const long p0 = sx - o;  // the source pixel for pixel 0 of the first destination word
  if (o + w <= PPW) {
    *d = MergeWord<K>(cfb_rows::Fetch<PSZ>(srow, p0, o, o + w), *d, M::StartPartial(o) & M::EndPartial(e), merge);
    return;
  }
  const uint32_t startMask = M::Start(o), endMask = M::End(e);
  const int whole = startMask ? (w - (PPW - o)) >> S : w >> S;
  uint32_t *mid = d + (startMask ? 1 : 0), *end = mid + whole;
  const long pm = p0 + (startMask ? PPW : 0), pe = pm + long(whole) * PPW;
  auto first = [&] {
    if (startMask) *d = MergeWord<K>(cfb_rows::Fetch<PSZ>(srow, p0, o, PPW), *d, startMask, merge);
  };
  auto last = [&] {
    if (endMask) *end = MergeWord<K>(cfb_rows::Fetch<PSZ>(srow, pe, 0, e), *end, endMask, merge);
  };
  if (!backward) {
    first();
    MiddleWords<PSZ, K>(mid, srow, pm, whole, false, merge);
    last();
  } else {
    last();
    MiddleWords<PSZ, K>(mid, srow, pm, whole, true, merge);
    first();
  }
}

}  // namespace cfb_blit
