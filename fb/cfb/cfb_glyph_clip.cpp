// The clipping of glyph runs, shared by the colour, banked and 1-bit glyph
// drawers: a run's ink box and its test against the composite clip, and for
// a run the clip cuts, the per-row masks of each glyph's column.
#include "allocator.h"
#include "cfb.h"
#include "glyph_run.h"

namespace {

constexpr int GlyphWordPixels = 32;

// Bits from..to-1 of a 32-bit row mask (0 <= from <= to <= 32).
uint32_t SpanBits(int from, int to) { return cfbHighBitMasks[from] & ~cfbHighBitMasks[to]; }

bool Contains(const GlyphRunBox &outer, const GlyphRunBox &inner) {
  return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

GlyphRunBox BoxOf(const RegionBox &b) { return {b.x1, b.y1, b.x2, b.y2}; }

bool Fits16(const GlyphRunBox &b) {
  return b.x1 >= INT16_MIN && b.y1 >= INT16_MIN && b.x2 <= INT16_MAX && b.y2 <= INT16_MAX;
}

}  // namespace

GlyphRunBox GlyphRunInk(int x, int y, unsigned count, CharInfo **glyphs) {
  GlyphRunBox box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int32_t at = x;
  for (unsigned i = 0; i < count; i++) {
    const FontCharMetrics &m = glyphs[i]->metrics;
    if (GlyphWidth(glyphs[i]) > 0 && GlyphHeight(glyphs[i]) > 0) {
      if (at + m.leftSideBearing < box.x1) box.x1 = at + m.leftSideBearing;
      if (at + m.rightSideBearing > box.x2) box.x2 = at + m.rightSideBearing;
      if (y - m.ascent < box.y1) box.y1 = y - m.ascent;
      if (y + m.descent > box.y2) box.y2 = y + m.descent;
    }
    at += m.characterWidth;
  }
  return box;
}

GlyphClip ClassifyGlyphRun(BoxRegion *clip, const GlyphRunBox &box) {
  const GlyphRunBox extents = BoxOf(clip->extents);
  if (box.Empty() || box.x2 <= extents.x1 || box.x1 >= extents.x2 || box.y2 <= extents.y1 || box.y1 >= extents.y2)
    return GlyphClip::Outside;
  if (!clip->boxes) return Contains(extents, box) ? GlyphClip::Inside : GlyphClip::Partly;
  // A box past the 16-bit range reaches outside any clip.
  if (!Fits16(box)) return GlyphClip::Partly;
  RegionBox b = {int16_t(box.x1), int16_t(box.y1), int16_t(box.x2), int16_t(box.y2)};
  switch (miRegionTestBox(clip, &b)) {
    case RegionTestOut: return GlyphClip::Outside;
    case RegionTestIn: return GlyphClip::Inside;
    default: return GlyphClip::Partly;
  }
}

int cfbColumnClipMasks(const RegionBox *boxes, int count, int x, int y, int width, int height, uint32_t *masks) {
  const int right = x + width, bottom = y + height;
  int i = 0;
  while (i < count && boxes[i].y2 <= y) i++;
  if (i == count || boxes[i].y1 >= bottom) return 0;
  for (int j = i; j < count && boxes[j].y1 == boxes[i].y1; j++) {
    const RegionBox &b = boxes[j];
    if (b.x1 <= x && b.x2 >= right && b.y1 <= y && b.y2 >= bottom) return 1;
  }
  for (int r = 0; r < height; r++) masks[r] = 0;
  // Band by band down the column: each band's boxes give one mask for its rows.
  while (i < count && boxes[i].y1 < bottom) {
    const int bandTop = boxes[i].y1, bandBottom = boxes[i].y2;
    uint32_t mask = 0;
    for (; i < count && boxes[i].y1 == bandTop; i++) {
      const RegionBox &b = boxes[i];
      if (b.x2 <= x || b.x1 >= right) continue;
      mask |= SpanBits(b.x1 > x ? b.x1 - x : 0, b.x2 < right ? b.x2 - x : width);
    }
    const int from = bandTop > y ? bandTop - y : 0, to = bandBottom < bottom ? bandBottom - y : height;
    for (int r = from; r < to; r++) masks[r] = mask;
  }
  const uint32_t full = SpanBits(0, width);
  bool any = false, all = true;
  for (int r = 0; r < height; r++) {
    any |= masks[r] != 0;
    all &= masks[r] == full;
  }
  return !any ? 0 : all ? 1 : 2;
}

void WalkGlyphRun(BoxRegion *clip, int x, int y, unsigned count, CharInfo **glyphs, GlyphPlacementProc proc,
                  void *data) {
  const GlyphRunBox box = GlyphRunInk(x, y, count, glyphs);
  const GlyphClip fit = ClassifyGlyphRun(clip, box);
  if (fit == GlyphClip::Outside) return;
  const RegionBox *boxes = miRegionBoxArray(clip);
  const int boxCount = miRegionBoxCount(clip);
  int first = 0, tallest = 0;
  uint32_t *masks = nullptr;
  if (fit == GlyphClip::Partly) {
    // The boxes above the run and, in the first band they reach, those left
    // of it play no part.
    while (first < boxCount && boxes[first].y2 <= box.y1) first++;
    if (first == boxCount || boxes[first].y1 >= box.y2) return;
    const int band = boxes[first].y1;
    while (first < boxCount && boxes[first].y1 == band && boxes[first].x2 <= box.x1) first++;
    if (first == boxCount) return;
    // Masks for the tallest glyph drawn, not the font's stated maximum.
    for (unsigned i = 0; i < count; i++)
      if (GlyphHeight(glyphs[i]) > tallest) tallest = GlyphHeight(glyphs[i]);
    masks = static_cast<uint32_t *>(ServerAlloc(long(tallest) * 4));
    if (!masks) return;
  }
  int32_t at = x;
  for (unsigned i = 0; i < count; i++) {
    const CharInfo *glyph = glyphs[i];
    const int w = GlyphWidth(glyph), h = GlyphHeight(glyph);
    const GlyphPlacement place = {glyph, at + glyph->metrics.leftSideBearing, y - glyph->metrics.ascent, h, nullptr};
    at += glyph->metrics.characterWidth;
    if (w <= 0 || h <= 0) continue;
    if (!masks) {
      proc(place, data);
      continue;
    }
    const int columns = w < GlyphWordPixels ? w : GlyphWordPixels;
    switch (cfbColumnClipMasks(boxes + first, boxCount - first, place.x, place.top, columns, h, masks)) {
      case 0: break;
      case 1: proc(place, data); break;
      default: {
        GlyphPlacement masked = place;
        masked.masks = masks;
        proc(masked, data);
      }
    }
  }
  ServerFree(masks);
}
