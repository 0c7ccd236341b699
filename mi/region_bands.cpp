// The set operations on regions (intersection, union, subtraction,
// complement against a box) and the band engine that walks two banded box
// lists together, one band of rows at a time.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "mi/region_internal.h"
#include "region.h"

namespace {

// The boxes of an input, read once before dest is touched; a single-box
// input is read from a copy of its extents, since dest may be that input.
struct InputBoxes {
  RegionBox single;
  const RegionBox *box;
  int count;
};

void ReadInput(const BoxRegion *region, InputBoxes *in) {
  if (region->boxes) {
    in->box = RegionListBoxes(region->boxes);
    in->count = region->boxes->count;
  } else {
    in->single = region->extents;
    // The pointer refers into this same InputBoxes, so the struct must stay where it was filled; a
    // copy would still point at the old object's box.
    in->box = &in->single;
    in->count = 1;
  }
}

// Index one past the band that starts at i.
int BandEnd(const InputBoxes &in, int i) {
  int j = i + 1;
  while (j < in.count && in.box[j].y1 == in.box[i].y1) ++j;
  return j;
}

// The element address is taken after the reserve call because growth may move the list. The
// narrowing casts lose nothing, as the band procedures pass edges that come from 16-bit box
// coordinates.
void AppendBox(BoxRegion *dest, int x1, int y1, int x2, int y2) {
  if (dest->boxes->count >= dest->boxes->capacity) miRegionReserve(dest, 1);
  RegionBox &b = RegionListBoxes(dest->boxes)[dest->boxes->count++];
  b = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
}

// Appends the boxes [from, to) of an input with new rows y1..y2.
void AppendBand(BoxRegion *dest, const RegionBox *from, const RegionBox *to, int y1, int y2) {
  int n = static_cast<int>(to - from);
  // Growth may move dest's list, so the output pointer is computed afterwards. The source boxes
  // stay valid because miRegionBandCombine never appends to a list it is still reading.
  if (dest->boxes->count + n > dest->boxes->capacity) miRegionReserve(dest, n);
  RegionBox *out = RegionListBoxes(dest->boxes) + dest->boxes->count;
  for (const RegionBox *b = from; b != to; ++b, ++out) {
    *out = {b->x1, static_cast<int16_t>(y1), b->x2, static_cast<int16_t>(y2)};
  }
  dest->boxes->count += n;
}

// Appends a band and coalesces it with the previous output band.
void AppendClippedBand(BoxRegion *dest, const RegionBox *from, const RegionBox *to, int y1, int y2, int *prev) {
  int cur = dest->boxes->count;
  AppendBand(dest, from, to, y1, y2);
  *prev = miRegionCoalesce(dest, *prev, cur);
}

// Frees a list that the operation no longer needs, unless it is the shared one.
void FreeOwnList(RegionBoxList *list) {
  if (list && list->capacity != 0) ServerFree(list);
}

// Puts the result into one of three states: the shared empty list, no list for a single box, or an
// own list. An empty result leaves the extents stale, so operations that can produce one call
// miRegionRecomputeBounds afterwards.
void FinishResult(BoxRegion *dest) {
  RegionBoxList *list = dest->boxes;
  if (list->count == 0) {
    miRegionReleaseList(dest);
    dest->boxes = &miRegionEmptyList;
  } else if (list->count == 1) {
    dest->extents = RegionListBoxes(list)[0];
    miRegionReleaseList(dest);
    // With capacity 120, a list of 40 boxes is cut to 40 places while one of 60 is kept; lists of
    // 50 places or fewer are never cut.
    dest->boxes = nullptr;
  } else if (list->count < list->capacity / 2 && list->capacity > 50) {
    // Give memory back; keep the larger list when that fails.
    auto *smaller = static_cast<RegionBoxList *>(
        ServerRealloc(list, static_cast<long>(sizeof(RegionBoxList) + list->count * sizeof(RegionBox))));
    if (smaller) {
      smaller->capacity = smaller->count;
      dest->boxes = smaller;
    }
  }
}

bool IsEmpty(const BoxRegion *r) { return miRegionIsEmpty(r); }

}  // namespace

// The current band must be the last in the list, since its size is taken as count - current and
// merging simply drops it from the end. Rows 0..10 and 10..15 with equal columns become one band
// 0..15. For the first band previous equals current, so the size test fails and no special case is
// needed.
int miRegionCoalesce(BoxRegion *region, int previous, int current) {
  RegionBox *box = RegionListBoxes(region->boxes);
  int count = region->boxes->count;
  int n = count - current;
  if (n == 0 || current - previous != n) return current;
  if (box[previous].y2 != box[current].y1) return current;
  for (int i = 0; i < n; ++i) {
    if (box[previous + i].x1 != box[current + i].x1 || box[previous + i].x2 != box[current + i].x2) return current;
  }
  int16_t y2 = box[current].y2;
  for (int i = previous; i < current; ++i) box[i].y2 = y2;
  region->boxes->count -= n;
  return previous;
}

// Sweeps downwards, splitting rows into strips covered by one input or by both. With r1 at rows
// 0..10 and r2 at 3..6 and 8..12, rows 0..3 and 6..8 belong to r1 alone, 3..6 and 8..10 go to
// bandProc, and 10..12 are left over for r2. The keepOnly flags decide whether strips covered by a
// single input are output.
void miRegionBandCombine(BoxRegion *dest, const BoxRegion *r1, const BoxRegion *r2, RegionBandProc bandProc,
                         bool keepOnly1, bool keepOnly2, bool *overlap) {
  InputBoxes a, b;
  ReadInput(r1, &a);
  ReadInput(r2, &b);
  // Writing into an input's own list would overwrite boxes not yet read.
  RegionBoxList *setAside = nullptr;
  if ((dest == r1 || dest == r2) && dest->boxes && dest->boxes->capacity != 0) {
    setAside = dest->boxes;
    dest->boxes = &miRegionEmptyList;
  }
  // A dest without a list starts from the shared empty one, which is never written to; the reserve
  // below replaces it with an own list.
  if (!dest->boxes) {
    dest->boxes = &miRegionEmptyList;
  } else if (dest->boxes->capacity != 0) {
    dest->boxes->count = 0;
  }
  // This is only a starting guess at the size; the append helpers grow the list when a result
  // needs more.
  int wanted = 2 * std::max(a.count, b.count);
  if (dest->boxes->capacity < wanted) miRegionReserve(dest, wanted);

  int i1 = 0, i2 = 0;
  // From here on ybot is the bottom of the last strip handled, and clamping tops to it keeps rows
  // from being output twice.
  int ybot = std::min(a.box[0].y1, b.box[0].y1);
  int prev = 0;
  while (i1 < a.count && i2 < b.count) {
    int e1 = BandEnd(a, i1), e2 = BandEnd(b, i2);
    int r1y1 = a.box[i1].y1, r2y1 = b.box[i2].y1;
    int ytop;
    if (r1y1 < r2y1) {
      if (keepOnly1) {
        int top = std::max(r1y1, ybot), bottom = std::min<int>(a.box[i1].y2, r2y1);
        // The strip is empty when the other input's next band starts exactly where its last one
        // ended.
        if (top != bottom) AppendClippedBand(dest, a.box + i1, a.box + e1, top, bottom, &prev);
      }
      ytop = r2y1;
    } else if (r2y1 < r1y1) {
      if (keepOnly2) {
        int top = std::max(r2y1, ybot), bottom = std::min<int>(b.box[i2].y2, r1y1);
        if (top != bottom) AppendClippedBand(dest, b.box + i2, b.box + e2, top, bottom, &prev);
      }
      ytop = r1y1;
    } else {
      ytop = r1y1;
    }
    ybot = std::min(a.box[i1].y2, b.box[i2].y2);
    // Bands that share no rows give ybot <= ytop; then only the upper one is passed below.
    if (ybot > ytop) {
      int cur = dest->boxes->count;
      bandProc(dest, a.box + i1, a.box + e1, b.box + i2, b.box + e2, ytop, ybot, overlap);
      if (dest->boxes->count != cur) prev = miRegionCoalesce(dest, prev, cur);
    }
    // Only a band that ends at ybot is finished, both when they end together; a longer one stays
    // for its remaining rows.
    if (a.box[i1].y2 == ybot) i1 = e1;
    if (b.box[i2].y2 == ybot) i2 = e2;
  }

  const InputBoxes *rest = nullptr;
  int at = 0;
  if (i1 < a.count && keepOnly1) {
    rest = &a;
    at = i1;
  } else if (i2 < b.count && keepOnly2) {
    rest = &b;
    at = i2;
  }
  // The first leftover band may be partly used, so it is clipped and may merge with the output.
  // The bands after it are copied unchanged: within their input they were already coalesced.
  if (rest) {
    int end = BandEnd(*rest, at);
    AppendClippedBand(dest, rest->box + at, rest->box + end, std::max<int>(rest->box[at].y1, ybot),
                      rest->box[at].y2, &prev);
    int n = rest->count - end;
    if (n > 0) {
      if (dest->boxes->count + n > dest->boxes->capacity) miRegionReserve(dest, n);
      std::memcpy(RegionListBoxes(dest->boxes) + dest->boxes->count, rest->box + end, n * sizeof(RegionBox));
      dest->boxes->count += n;
    }
  }
  // Until this point the input boxes may still be read from the set-aside list.
  FreeOwnList(setAside);
  FinishResult(dest);
}

// ---- band procedures ------------------------------------------------------

void miRegionIntersectBand(BoxRegion *dest, const RegionBox *a, const RegionBox *aEnd, const RegionBox *b,
                           const RegionBox *bEnd, int ytop, int ybot, bool *) {
  // The box that ends first is passed, or both on a tie. Boxes 0..10 and 12..20 against 5..15 give
  // 5..10 and 12..15.
  while (a != aEnd && b != bEnd) {
    int x1 = std::max(a->x1, b->x1);
    int x2 = std::min(a->x2, b->x2);
    if (x1 < x2) AppendBox(dest, x1, ytop, x2, ybot);
    if (a->x2 == x2) ++a;
    if (b->x2 == x2) ++b;
  }
}

void miRegionUniteBand(BoxRegion *dest, const RegionBox *a, const RegionBox *aEnd, const RegionBox *b,
                       const RegionBox *bEnd, int ytop, int ybot, bool *overlap) {
  // On equal x1 region 2's box comes first.
  auto next = [&]() -> const RegionBox * {
    if (b != bEnd && (a == aEnd || b->x1 <= a->x1)) return b++;
    return a++;
  };
  const RegionBox *first = next();
  int runX1 = first->x1, runX2 = first->x2;
  while (a != aEnd || b != bEnd) {
    const RegionBox *box = next();
    // Touching boxes join the run too, keeping the band's boxes maximal, but only shared pixels
    // count as overlap: 0..5 with 5..9 gives 0..9 without setting the flag.
    if (box->x1 <= runX2) {
      if (box->x1 < runX2) *overlap = true;
      runX2 = std::max<int>(runX2, box->x2);
    } else {
      AppendBox(dest, runX1, ytop, runX2, ybot);
      runX1 = box->x1;
      runX2 = box->x2;
    }
  }
  AppendBox(dest, runX1, ytop, runX2, ybot);
}

void miRegionSubtractBand(BoxRegion *dest, const RegionBox *m, const RegionBox *mEnd, const RegionBox *s,
                          const RegionBox *sEnd, int ytop, int ybot, bool *) {
  // The fence is the left edge of what is still undecided in the current minuend box. Taking 5..8
  // and 15..25 from 0..20 outputs 0..5, moves the fence to 8, outputs 8..15, then moves it to 25,
  // past the box.
  int fence = m->x1;
  auto nextMinuend = [&]() {
    if (++m != mEnd) fence = m->x1;
  };
  // After the fence moved to a subtrahend's right edge.
  auto afterSubtrahend = [&]() {
    if (fence >= m->x2) {
      // The subtrahend is not advanced here, as it may also cover part of the next minuend box.
      nextMinuend();
    } else {
      ++s;
    }
  };
  while (m != mEnd && s != sEnd) {
    if (s->x2 <= fence) {
      ++s;
    } else if (s->x1 <= fence) {
      fence = s->x2;
      afterSubtrahend();
    } else if (s->x1 < m->x2) {
      AppendBox(dest, fence, ytop, s->x1, ybot);
      fence = s->x2;
      afterSubtrahend();
    } else {
      if (fence < m->x2) AppendBox(dest, fence, ytop, m->x2, ybot);
      nextMinuend();
    }
  }
  while (m != mEnd) {
    if (fence < m->x2) AppendBox(dest, fence, ytop, m->x2, ybot);
    nextMinuend();
  }
}

// ---- set operations -------------------------------------------------------

bool miRegionIntersect(BoxRegion *dst, const BoxRegion *r1, const BoxRegion *r2) {
  if (IsEmpty(r1) || IsEmpty(r2) || !BoxesOverlap(r1->extents, r2->extents)) {
    miRegionMakeEmpty(dst);
  } else if (!r1->boxes && !r2->boxes) {
    RegionBox box = {std::max(r1->extents.x1, r2->extents.x1), std::max(r1->extents.y1, r2->extents.y1),
                     std::min(r1->extents.x2, r2->extents.x2), std::min(r1->extents.y2, r2->extents.y2)};
    miRegionResetToBox(dst, &box);
  } else if (!r2->boxes && BoxContains(r2->extents, r1->extents)) {
    miRegionAssign(dst, r1);
  } else if ((!r1->boxes && BoxContains(r1->extents, r2->extents)) || r1 == r2) {
    miRegionAssign(dst, r2);
  } else {
    bool overlap = false;
    // Rows covered by only one input cannot be in the intersection, so both keep flags are false.
    miRegionBandCombine(dst, r1, r2, miRegionIntersectBand, false, false, &overlap);
    miRegionRecomputeBounds(dst);
  }
  return true;
}

bool miRegionUnite(BoxRegion *dst, const BoxRegion *r1, const BoxRegion *r2) {
  if (r1 == r2 || IsEmpty(r2)) return miRegionAssign(dst, r1);
  if (IsEmpty(r1)) return miRegionAssign(dst, r2);
  if (!r1->boxes && BoxContains(r1->extents, r2->extents)) return miRegionAssign(dst, r1);
  if (!r2->boxes && BoxContains(r2->extents, r1->extents)) return miRegionAssign(dst, r2);
  // Computed before combining, because dst may be one of the inputs and its extents can be
  // overwritten. A union reaches exactly the outer edges of both inputs, so no rescan of the boxes
  // is needed.
  RegionBox bounds = {std::min(r1->extents.x1, r2->extents.x1), std::min(r1->extents.y1, r2->extents.y1),
                      std::max(r1->extents.x2, r2->extents.x2), std::max(r1->extents.y2, r2->extents.y2)};
  bool overlap = false;
  miRegionBandCombine(dst, r1, r2, miRegionUniteBand, true, true, &overlap);
  dst->extents = bounds;
  return true;
}

bool miRegionSubtract(BoxRegion *dst, const BoxRegion *m, const BoxRegion *s) {
  if (IsEmpty(m) || IsEmpty(s) || !BoxesOverlap(m->extents, s->extents)) return miRegionAssign(dst, m);
  if (m == s) {
    miRegionMakeEmpty(dst);
    return true;
  }
  bool overlap = false;
  // Rows only in the minuend survive whole, while rows only in the subtrahend add nothing.
  miRegionBandCombine(dst, m, s, miRegionSubtractBand, true, false, &overlap);
  miRegionRecomputeBounds(dst);
  return true;
}

bool miRegionComplement(BoxRegion *dst, const BoxRegion *region, const RegionBox *box) {
  if (IsEmpty(region) || !BoxesOverlap(*box, region->extents)) {
    miRegionResetToBox(dst, box);
    return true;
  }
  // The box acts as a minuend without a list of its own, so nothing has to be released. Removing
  // columns 2..5, rows 3..6 from a 10 by 10 box at the origin leaves four boxes: a full-width one
  // above, two beside the hole and one below.
  BoxRegion whole = {*box, nullptr};
  bool overlap = false;
  miRegionBandCombine(dst, &whole, region, miRegionSubtractBand, true, false, &overlap);
  miRegionRecomputeBounds(dst);
  return true;
}
