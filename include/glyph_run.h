// What the glyph drawers of every frame buffer share: the ink box of a run
// of glyphs (every glyph's, in 32 bits), its test against the composite
// clip, the per-row clip masks of one glyph's column, and the walk that
// hands each visible glyph to a layer's row writer, whole or with masks.
#pragma once
#include <cstdint>

#include "font_info.h"
#include "region.h"

// A box in absolute coordinates, x2 and y2 exclusive.
struct GlyphRunBox {
  int32_t x1, y1, x2, y2;
  bool Empty() const { return x1 >= x2 || y1 >= y2; }
};

// The box holding the ink of every glyph of a run whose first origin is
// (x, y); glyphs step by their widths.
GlyphRunBox GlyphRunInk(int x, int y, unsigned count, CharInfo **glyphs);

enum class GlyphClip { Outside, Partly, Inside };
GlyphClip ClassifyGlyphRun(BoxRegion *clip, const GlyphRunBox &box);

// The masks of the column x .. x + width - 1 (width at most 32), rows y ..
// y + height - 1, against banded clip boxes: bit i of masks[r] is set when
// pixel (x + i, y + r) is inside.  0 when nothing is visible, 1 when all
// is (the masks are then not written), 2 otherwise.
int cfbColumnClipMasks(const RegionBox *boxes, int count, int x, int y, int width, int height, uint32_t *masks);

// One visible glyph: where its leftmost ink pixel and top row land, its
// rows, and the clip mask of each row (none when the glyph is whole).
struct GlyphPlacement {
  const CharInfo *glyph;
  int x, top, rows;
  const uint32_t *masks;
  // The first 32 pixels of a row, clipped.
  uint32_t Row(int r) const {
    const uint32_t bits = GlyphRowWord(glyph, r);
    return masks ? bits & masks[r] : bits;
  }
};

using GlyphPlacementProc = void (*)(const GlyphPlacement &glyph, void *data);
// Every glyph of the run that shows through the clip, in order.  When the
// masks cannot be allocated nothing is drawn.
void WalkGlyphRun(BoxRegion *clip, int x, int y, unsigned count, CharInfo **glyphs, GlyphPlacementProc proc,
                  void *data);

template <class Draw>
void DrawGlyphRun(BoxRegion *clip, int x, int y, unsigned count, CharInfo **glyphs, Draw &&draw) {
  WalkGlyphRun(
      clip, x, y, count, glyphs,
      [](const GlyphPlacement &glyph, void *data) { (*static_cast<Draw *>(data))(glyph); },
      const_cast<void *>(static_cast<const void *>(&draw)));
}
