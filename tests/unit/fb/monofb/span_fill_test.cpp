// The 1-bit span painters and area painters against a per-pixel model: every
// fill style through the validator's choice, rotated and unrotated patterns
// with their pattern origins, all sixteen functions for tiles, a clip of
// several boxes, the word edges, and plane 0 switched off.
#include <algorithm>
#include <functional>

#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

// Compares the span and area painters with a model that computes the new value of each pixel
// separately. A test sets up a GC, validates it, builds the expected bitmap with Expect from the
// untouched destination, then calls Paint and compares. Paint goes through the GC's ops, so the
// painter picked by validation is tested along with the drawing. Mod maps screen coordinates to
// pattern coordinates and stays non-negative left of or above the pattern origin. The area
// painters are called directly with boxes and have no GC.
int Mod(int a, int b) { return ((a % b) + b) % b; }

// Covers pixels x up to but not including x + w on row y; a width of 0 covers nothing.
struct Span {
  int x, y, w;
};

class MonofbSpanFill : public MonofbBench {
 protected:
  // Random spans over a 100 x 40 bitmap, some reaching past its edges, plus
  // the word-edge cases.
  std::vector<Span> Spans() {
    // In order: the last bit of a word, a run over a word boundary, two whole words without
    // partial ends, a full row, a run cut at the left edge, one cut at the right edge, and an
    // empty one.
    std::vector<Span> s = {{31, 0, 1}, {30, 1, 4}, {32, 2, 64}, {0, 3, 100}, {-5, 4, 20}, {90, 5, 30}, {7, 6, 0}};
    // Starts run from -5 to 104 and widths from 0 to 69. Rows repeat, so spans may overlap.
    for (int i = 0; i < 40; ++i) s.push_back({int(rng() % 110) - 5, int(rng() % 40), int(rng() % 70)});
    return s;
  }
  // Three bands. The middle one, rows 12 to 21, has two boxes with columns 43 to 49 left out
  // between them, so a span there is split in two.
  const std::vector<WireRectangle> clip = {{0, 0, 100, 12}, {3, 12, 40, 10}, {50, 12, 45, 10}, {0, 22, 97, 18}};
  bool Visible(int x, int y) const {
    for (const WireRectangle &r : clip)
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  }

  void Paint(GCRecord *gc, PixmapRecord *dst, const std::vector<Span> &spans) {
    std::vector<ScreenPoint> points;
    std::vector<int32_t> widths;
    for (const Span &s : spans) {
      points.push_back({int16_t(s.x), int16_t(s.y)});
      widths.push_back(s.w);
    }
    gc->ops->PaintSpans(&dst->drawable, gc, int(spans.size()), points.data(), widths.data(), false);
  }

  // The model: f(x, y, old bit) -> new bit for every visible pixel of the spans.
  template <typename F>
  RefBits Expect(PixmapRecord *dst, const std::vector<Span> &spans, F f) {
    RefBits r = ReadBits(dst);
    for (const Span &s : spans)
      for (int x = s.x; x < s.x + s.w; ++x)
        if (x >= 0 && x < r.width && s.y < r.height && Visible(x, s.y)) r.Set(x, s.y, f(x, s.y, r.Get(x, s.y)));
    return r;
  }

  PixmapRecord *Pattern(int w, int h) { return Random(w, h); }
};

TEST_F(MonofbSpanFill, SolidSpansSetClearOrInvertByTheReducedOp) {
  for (unsigned f = 0; f < 16; ++f)
    for (uint32_t fg : {0u, 1u}) {
      PixmapRecord *dst = Random(100, 40);
      GCRecord *gc = NewGC();
      gc->function = uint8_t(f);
      gc->foreground = fg;
      ClipTo(gc, clip);
      Validate(gc, &dst->drawable);
      const uint8_t rop = monofbSimplifyRop(f, fg);
      // Kept in a variable because Spans draws random numbers: a second call would give the
      // painter other spans than the model.
      std::vector<Span> spans = Spans();
      RefBits want = Expect(dst, spans, [&](int, int, int d) { return RopBit(rop, 0, d); });
      Paint(gc, dst, spans);
      ASSERT_TRUE(ReadBits(dst) == want) << "function " << f << " fg " << fg;
    }
}

TEST_F(MonofbSpanFill, WordEdgesTouchOnlyTheirBits) {
  PixmapRecord *dst = Keep(NewBitmap(128, 3));
  GCRecord *gc = NewGC();
  Validate(gc, &dst->drawable);
  Paint(gc, dst, {{31, 0, 1}, {30, 1, 4}, {32, 2, 64}});
  // A row of 128 pixels is four words, so row y starts at w[4 * y]. The span on row 1 covers
  // pixels 30 to 33: the top two bits of w[4] and the low two of w[5].
  auto *w = static_cast<uint32_t *>(dst->pixels);
  EXPECT_EQ(w[0], 0x80000000u);
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[4], 0xC0000000u);
  EXPECT_EQ(w[5], 0x3u);
  EXPECT_EQ(w[8], 0u);
  EXPECT_EQ(w[9], ~0u);
  EXPECT_EQ(w[10], ~0u);
  EXPECT_EQ(w[11], 0u);
}

TEST_F(MonofbSpanFill, StipplesRotatedOrNotFollowThePatternOrigin) {
  // 8 and 32 divide a word, so these stipples can be padded and rotated to the origin in advance;
  // 5 and 37 cannot and must be looked up by pattern position.
  for (int width : {8, 32, 5, 37}) {
    for (uint32_t fg : {0u, 1u}) {
      for (unsigned f : {GXcopy, GXxor, GXnoop}) {
        PixmapRecord *dst = Random(100, 40), *stipple = Pattern(width, 3);
        GCRecord *gc = NewGC();
        gc->fillStyle = FillStippled;
        gc->stipple = stipple;
        // The GC's reference to the stipple. It is given back below by BenchFreePixmap, after the
        // GC's pointer has been cleared.
        ++stipple->refCount;
        gc->function = uint8_t(f);
        gc->foreground = fg;
        // Moves the pattern 3 right and 2 up, hence x - 3 and y + 2 in the model. With width 8,
        // pixel (0, 0) shows stipple pixel (5, 2).
        gc->patternOrigin = {3, -2};
        ClipTo(gc, clip);
        Validate(gc, &dst->drawable);
        RefBits pat = ReadBits(stipple);
        const uint8_t rop = monofbSimplifyRop(f, fg);
        std::vector<Span> spans = Spans();
        // Ones in the stipple apply the reduced op; zeros leave the destination bit alone.
        RefBits want = Expect(dst, spans, [&](int x, int y, int d) {
          return pat.Get(Mod(x - 3, width), Mod(y + 2, 3)) ? RopBit(rop, 0, d) : d;
        });
        Paint(gc, dst, spans);
        ASSERT_TRUE(ReadBits(dst) == want) << "width " << width << " fg " << fg << " function " << f;
        gc->stipple = nullptr;
        BenchFreePixmap(stipple);
      }
    }
  }
}

TEST_F(MonofbSpanFill, TilesAndOpaqueStipplesApplyEveryFunction) {
  // 16 divides a word, 3 and 40 do not; 40 is also wider than one word.
  for (int width : {16, 3, 40}) {
    for (unsigned f = 0; f < 16; ++f) {
      for (int style : {int(FillTiled), int(FillOpaqueStippled)}) {
        PixmapRecord *dst = Random(100, 40), *pattern = Pattern(width, width == 3 ? 3 : 5);
        GCRecord *gc = NewGC();
        gc->fillStyle = unsigned(style);
        gc->function = uint8_t(f);
        gc->foreground = 1;
        gc->background = 0;
        // Odd function codes run with foreground 0 and background 1, so opaque stipples are tested
        // in both polarities.
        if (f & 1) std::swap(gc->foreground, gc->background);
        if (style == FillTiled) {
          // The flag says which member of tile is in use, so it changes together with the pixmap
          // pointer, and goes back to pixel before the pixmap is released.
          gc->tileHoldsPixel = 0;
          gc->tile.pixmap = pattern;
        } else {
          gc->stipple = pattern;
        }
        ++pattern->refCount;
        gc->patternOrigin = {1, 0};
        ClipTo(gc, clip);
        Validate(gc, &dst->drawable);
        RefBits pat = ReadBits(pattern);
        const int h = pattern->drawable.height;
        std::vector<Span> spans = Spans();
        RefBits want = Expect(dst, spans, [&](int x, int y, int d) {
          int s = pat.Get(Mod(x - 1, width), Mod(y, h));
          // An opaque stipple paints both kinds of pattern bits: ones become the foreground and
          // zeros the background. A tile supplies its bit directly.
          if (style == FillOpaqueStippled) s = s ? int(gc->foreground & 1) : int(gc->background & 1);
          return RopBit(f, s, d);
        });
        Paint(gc, dst, spans);
        ASSERT_TRUE(ReadBits(dst) == want) << "width " << width << " function " << f << " style " << style;
        if (style == FillTiled) {
          gc->tileHoldsPixel = 1;
          gc->tile.pixel = 0;
        } else {
          gc->stipple = nullptr;
        }
        BenchFreePixmap(pattern);
      }
    }
  }
}

TEST_F(MonofbSpanFill, ThreeByThreeTileWithOriginOneTakesColumnTwoFirst) {
  PixmapRecord *dst = Keep(NewBitmap(8, 1)), *tile = Keep(NewBitmap(3, 3));
  *static_cast<uint32_t *>(tile->pixels) = 0x4;  // only tile pixel (2, 0)
  GCRecord *gc = NewGC();
  gc->fillStyle = FillTiled;
  gc->tileHoldsPixel = 0;
  gc->tile.pixmap = tile;
  // Screen column x shows tile column (x - 1) modulo 3, so column 0 shows tile column 2, the one
  // that is set. Pixels 0, 3 and 6 give 1 + 8 + 64 = 0x49.
  gc->patternOrigin = {1, 0};
  Validate(gc, &dst->drawable);
  Paint(gc, dst, {{0, 0, 8}});
  EXPECT_EQ(*static_cast<uint32_t *>(dst->pixels), 0x49u);  // pixels 0, 3, 6
  gc->tileHoldsPixel = 1;
}

TEST_F(MonofbSpanFill, PlaneZeroOffDrawsNothingInAnyStyle) {
  for (int style : {int(FillSolid), int(FillTiled), int(FillStippled), int(FillOpaqueStippled)}) {
    // One width that divides a word and one that does not, to reach both kinds of pattern
    // handling.
    for (int width : {8, 5}) {
      PixmapRecord *dst = Keep(NewBitmap(64, 4)), *pattern = Pattern(width, 2);
      GCRecord *gc = NewGC();
      // Bit 0 is clear, and a depth-1 drawable has no other plane, so the remaining mask bits must
      // not cause drawing.
      gc->planeMask = 0xFE;
      gc->fillStyle = unsigned(style);
      gc->stipple = pattern;
      gc->tileHoldsPixel = style != FillTiled;
      if (style == FillTiled) gc->tile.pixmap = pattern;
      Validate(gc, &dst->drawable);
      Paint(gc, dst, {{0, 0, 64}, {3, 2, 40}});
      RefBits bits = ReadBits(dst);
      // The bitmap starts blank, so a single one is enough to show that something was painted.
      EXPECT_EQ(std::count(bits.px.begin(), bits.px.end(), 1), 0) << "style " << style;
      gc->stipple = nullptr;
      gc->tileHoldsPixel = 1;
    }
  }
}

TEST_F(MonofbSpanFill, StippleInvertTwiceRestores) {
  PixmapRecord *dst = Random(100, 40), *stipple = Pattern(16, 4);
  GCRecord *gc = NewGC();
  gc->fillStyle = FillStippled;
  gc->function = GXinvert;
  gc->stipple = stipple;
  Validate(gc, &dst->drawable);
  // Pins the validator's choice, since a painter for another op could not be undone by repeating
  // it.
  EXPECT_EQ(gc->ops->PaintSpans, monofbPaintSpansStippleInvert);
  RefBits before = ReadBits(dst);
  std::vector<Span> spans = Spans();
  Paint(gc, dst, spans);
  // The same spans again: even where they overlap, a pixel is flipped an even number of times in
  // total.
  Paint(gc, dst, spans);
  EXPECT_TRUE(ReadBits(dst) == before);
  gc->stipple = nullptr;
}

// Area painters: boxes already clipped, the pattern row following y.
TEST_F(MonofbSpanFill, AreaPaintersFollowThePatternRowOfEachDestinationRow) {
  // The second box is two pixels wide, columns 31 and 32, and so has one bit in each of two words.
  // The others mix partial and whole words.
  const std::vector<RegionBox> boxes = {{0, 5, 70, 9}, {31, 10, 33, 30}, {2, 31, 99, 40}};
  // One word wide, so the painters can use a row as it is; the model reads it at x & 31 and y % 4,
  // without an origin.
  PixmapRecord *pattern = Pattern(32, 4);
  RefBits pat = ReadBits(pattern);
  struct Painter {
    monofbFillAreaProc proc;
    // Handed to the painter as its raster op. It matters for the general tile painter; the
    // painters with a fixed effect get 0.
    int rop;
    std::function<int(int, int)> f;  // (pattern bit, old) -> new
  };
  const std::vector<Painter> painters = {
      {monofbFillAreaSet, 0, [](int, int) { return 1; }},
      {monofbFillAreaClear, 0, [](int, int) { return 0; }},
      {monofbFillAreaInvert, 0, [](int, int d) { return 1 - d; }},
      {monofbFillAreaStippleSet, 0, [](int p, int d) { return p ? 1 : d; }},
      {monofbFillAreaStippleClear, 0, [](int p, int d) { return p ? 0 : d; }},
      {monofbFillAreaStippleInvert, 0, [](int p, int d) { return p ? 1 - d : d; }},
      {monofbFillAreaTileCopy, 0, [](int p, int) { return p; }},
      {monofbFillAreaTileGeneral, GXnand, [](int p, int d) { return RopBit(GXnand, p, d); }},
      {monofbFillAreaTileGeneral, GXorReverse, [](int p, int d) { return RopBit(GXorReverse, p, d); }},
  };
  for (const Painter &painter : painters) {
    PixmapRecord *dst = Random(100, 40);
    RefBits want = ReadBits(dst);
    for (const RegionBox &b : boxes)
      for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) want.Set(x, y, painter.f(pat.Get(x & 31, y % 4), want.Get(x, y)));
    // The painter takes a mutable box pointer, so a copy keeps the boxes unchanged for the next
    // painter.
    std::vector<RegionBox> copy = boxes;
    painter.proc(&dst->drawable, int(copy.size()), copy.data(), painter.rop, pattern);
    ASSERT_TRUE(ReadBits(dst) == want) << "painter " << (&painter - painters.data());
  }
}

}  // namespace
