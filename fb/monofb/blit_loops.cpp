// The bit-blit loops of the 1-bit frame buffer and their dispatch by raster
// op: boxes of a destination region filled from a source, in an order that
// reads every source bit before it is overwritten when the two overlap.
#include <algorithm>

#include "allocator.h"
#include "bit_rows.h"
#include "monofb.h"
#include "rop_merge.h"

using monofb::FetchBits;
using monofb::PixmapOf;
using monofb::RowOf;

namespace {

// Moves bits between 1-bit bitmaps, with the raster op passed in as a small functor so that one
// set of loops serves all ops. Calls come in through a monofbBlit function or the dispatch, and
// Blit compares the first source point with the first box to choose a direction. BlitBox then
// walks the rows, BlitRow the words of a row, and Put merges each word under a mask. The direction
// has to govern boxes, rows and words alike, or an overlapping copy would read bits it has already
// written.
struct CopyCombine {
  uint32_t operator()(uint32_t s, uint32_t) const { return s; }
};
struct XorCombine {
  uint32_t operator()(uint32_t s, uint32_t d) const { return d ^ s; }
};
struct OrCombine {
  uint32_t operator()(uint32_t s, uint32_t d) const { return d | s; }
};
struct CopyInvertedCombine {
  uint32_t operator()(uint32_t s, uint32_t) const { return ~s; }
};
// The terms are worked out once per blit, in monofbBlitGeneral, and then applied to each word.
struct GeneralCombine {
  monofb::MergeTerms terms;
  uint32_t operator()(uint32_t s, uint32_t d) const { return monofb::Merge(terms, s, d); }
};

// Bits of *d outside the mask keep their value, so a box that starts or ends inside a word leaves
// its neighbours alone.
template <typename Combine>
inline void Put(uint32_t *d, uint32_t s, uint32_t mask, const Combine &combine) {
  *d = (*d & ~mask) | (combine(s, *d) & mask);
}

// One row of a box: destination bits x1 .. x2 - 1 from source bits sx on.
template <typename Combine>
void BlitRow(const uint32_t *src, int sx, uint32_t *dst, int x1, int x2, bool leftward, const Combine &combine) {
  int width = x2 - x1, startOffset = x1 & 31;
  // A run inside one word takes a single merge: x1 = 35 and x2 = 40 give offset 3 and width 5, so
  // bits 3 to 7 of word 1. Past this test the run crosses a word edge, so its start and end parts
  // lie in different words.
  if (startOffset + width <= 32) {
    Put(dst + (x1 >> 5), FetchBits(src, sx, width) << startOffset, monofb::PartMask(startOffset, width), combine);
    return;
  }
  // For x1 = 5 and x2 = 70 the only whole word is word 1, endWord is 2 and endBits is 6. The start
  // takes 27 source bits from sx, word 1 takes 32 from sx + 27 and the end takes 6 from sx + 59,
  // which makes the 65 bits of the run.
  int firstWhole = (x1 + 31) >> 5, endWord = x2 >> 5, endBits = x2 & 31;
  auto whole = [&](int k) { Put(dst + k, FetchBits(src, sx + (int64_t(k) << 5) - x1, 32), ~0u, combine); };
  auto start = [&] {
    if (startOffset)
      Put(dst + (x1 >> 5), FetchBits(src, sx, 32 - startOffset) << startOffset, monofb::StartMask(startOffset),
          combine);
  };
  // When x2 lies on a word edge endBits is 0, and the word at endWord is outside the box and must
  // not be touched.
  auto end = [&] {
    if (endBits)
      Put(dst + endWord, FetchBits(src, sx + (int64_t(endWord) << 5) - x1, endBits), monofb::EndMask(endBits),
          combine);
  };
  // With the source to the left in the same row, storing a word destroys source bits that words
  // further right still need, so the right end goes first.
  if (leftward) {
    end();
    for (int k = endWord - 1; k >= firstWhole; --k) whole(k);
    start();
  } else {
    start();
    for (int k = firstWhole; k < endWord; ++k) whole(k);
    end();
  }
}

template <typename Combine>
void BlitBox(PixmapRecord *src, PixmapRecord *dst, const RegionBox &box, ScreenPoint point, bool upward,
             bool leftward, const Combine &combine) {
  int height = box.y2 - box.y1;
  for (int i = 0; i < height; ++i) {
    // Upward takes the bottom row first: a height of 3 gives rows 2, 1, 0. Source and destination
    // share r, so the pairing of rows stays the same.
    int r = upward ? height - 1 - i : i;
    BlitRow(RowOf(src, point.y + r), point.x, RowOf(dst, box.y1 + r), box.x1, box.x2, leftward, combine);
  }
}

// The boxes (and their points) in the order a careful copy needs: bands from
// the last when copying upward, boxes of each band from the last when
// copying leftward.
bool ReorderBoxes(const RegionBox *boxes, const ScreenPoint *points, int n, bool upward, bool leftward,
                  RegionBox *outBoxes, ScreenPoint *outPoints) {
  int written = 0;
  // A band is a run of neighbouring boxes with equal y1. With A and B in the first band and C in
  // the second, upward alone gives C, A, B, leftward alone gives B, A, C, and both give C, B, A.
  auto bandEnd = [&](int i) {
    int j = i;
    while (j < n && boxes[j].y1 == boxes[i].y1) ++j;
    return j;
  };
  auto emitBand = [&](int from, int to) {
    for (int k = 0; k < to - from; ++k) {
      int source = leftward ? to - 1 - k : from + k;
      outBoxes[written] = boxes[source];
      outPoints[written++] = points[source];
    }
  };
  if (upward) {
    int end = n;
    while (end > 0) {
      int begin = end - 1;
      while (begin > 0 && boxes[begin - 1].y1 == boxes[end - 1].y1) --begin;
      emitBand(begin, end);
      end = begin;
    }
  } else {
    for (int i = 0; i < n; i = bandEnd(i)) emitBand(i, bandEnd(i));
  }
  return written == n;
}

template <typename Combine>
void Blit(DrawableHeader *source, DrawableHeader *destination, BoxRegion *region, ScreenPoint *points,
          const Combine &combine) {
  int n = miRegionBoxCount(region);
  if (n == 0 || miRegionIsEmpty(region)) return;
  const RegionBox *boxes = miRegionBoxArray(region);
  PixmapRecord *src = PixmapOf(source), *dst = PixmapOf(destination);
  // Two different windows can be drawn in one pixmap, so they are treated like a copy within a
  // single drawable.
  bool careful = source == destination ||
                 (source->type == DrawableWindow && destination->type == DrawableWindow);
  // The first pair speaks for the whole region, which needs points that all lie at one offset from
  // their boxes. A box at y1 = 10 with its point at y = 7 moves bits down by 3, so the lower rows
  // must go first.
  bool upward = careful && points[0].y < boxes[0].y1;
  bool leftward = careful && points[0].x < boxes[0].x1;
  if (!upward && !leftward) {
    for (int i = 0; i < n; ++i) BlitBox(src, dst, boxes[i], points[i], false, false, combine);
    return;
  }
  auto *orderedBoxes = static_cast<RegionBox *>(ServerAlloc(long(n) * long(sizeof(RegionBox))));
  auto *orderedPoints = static_cast<ScreenPoint *>(ServerAlloc(long(n) * long(sizeof(ScreenPoint))));
  // A lone box has no neighbour to change places with, but BlitBox still gets leftward for the
  // order of words inside its rows.
  if (orderedBoxes && orderedPoints &&
      ReorderBoxes(boxes, points, n, upward, n > 1 && leftward, orderedBoxes, orderedPoints)) {
    for (int i = 0; i < n; ++i)
      BlitBox(src, dst, orderedBoxes[i], orderedPoints[i], upward, leftward, combine);
  }
  ServerFree(orderedBoxes);
  ServerFree(orderedPoints);
}

}  // namespace

void monofbBlitCopy(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                    ScreenPoint *points) {
  Blit(source, destination, region, points, CopyCombine{});
}

void monofbBlitXor(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                   ScreenPoint *points) {
  Blit(source, destination, region, points, XorCombine{});
}

void monofbBlitOr(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                  ScreenPoint *points) {
  Blit(source, destination, region, points, OrCombine{});
}

void monofbBlitCopyInverted(DrawableHeader *source, DrawableHeader *destination, int, BoxRegion *region,
                            ScreenPoint *points) {
  Blit(source, destination, region, points, CopyInvertedCombine{});
}

void monofbBlitGeneral(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                       ScreenPoint *points) {
  Blit(source, destination, region, points, GeneralCombine{monofb::MergeTermsOf(unsigned(rop) & 15)});
}

// The clearing case of monofbFillThroughBitmapSolid arrives as op 4, which has no loop of its own
// and takes the general one.
void monofbBlitDispatch(DrawableHeader *source, DrawableHeader *destination, int rop, BoxRegion *region,
                        ScreenPoint *points) {
  switch (rop) {
    case GXcopy: monofbBlitCopy(source, destination, rop, region, points); break;
    case GXxor: monofbBlitXor(source, destination, rop, region, points); break;
    case GXor: monofbBlitOr(source, destination, rop, region, points); break;
    case GXcopyInverted: monofbBlitCopyInverted(source, destination, rop, region, points); break;
    default: monofbBlitGeneral(source, destination, rop, region, points); break;
  }
}
