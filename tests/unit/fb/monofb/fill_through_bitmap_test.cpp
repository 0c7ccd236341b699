// Fills through a bitmap: the solid form against a per-pixel model for every
// function and foreground under a clip, and the span form's runs and
// batches handed to the GC's own PaintSpans.
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

struct PaintedSpan {
  int x, y, w;
};
struct PaintCall {
  int count;
  bool sorted;
};
// PaintSpans is a plain function pointer without a context argument, so the recorder writes to
// these lists. SetUp empties them to keep one test's spans out of the next.
std::vector<PaintedSpan> painted;
std::vector<PaintCall> paintCalls;

// Stands in for the GC's PaintSpans. It copies the values out, since the arrays belong to the
// caller, and logs each call separately so that batch sizes can be checked apart from the spans.
void RecordSpans(DrawableHeader *, GCRecord *, int count, ScreenPoint *points, int32_t *widths, bool sorted) {
  paintCalls.push_back({count, sorted});
  for (int i = 0; i < count; ++i) painted.push_back({points[i].x, points[i].y, widths[i]});
}

class MonofbFillThrough : public MonofbBench {
 protected:
  void SetUp() override {
    MonofbBench::SetUp();
    painted.clear();
    paintCalls.clear();
  }
};

TEST_F(MonofbFillThrough, SolidFormSetsClearsOrInvertsUnderTheOnes) {
  // The fill covers columns 5..45 and rows 1..6. The upper box shows its full width, while the
  // lower one cuts it to columns 8..37, trimming both sides.
  const std::vector<WireRectangle> clip = {{0, 0, 60, 3}, {8, 3, 30, 5}};
  for (unsigned f = 0; f < 16; ++f) {
    for (uint32_t fg : {0u, 1u}) {
      // The mask is larger than the 41 by 6 area asked for, so ones beyond that area must have no
      // effect.
      PixmapRecord *dst = Keep(NewBitmap(70, 10)), *mask = Keep(NewBitmap(45, 7));
      Randomize(dst, rng);
      Randomize(mask, rng);
      GCRecord *gc = NewGC();
      gc->function = static_cast<uint8_t>(f);
      gc->foreground = fg;
      ClipTo(gc, clip);
      Validate(gc, &dst->drawable);
      RefBits expected = ReadBits(dst), m = ReadBits(mask);
      int x = 5, y = 1, w = 41, h = 6;
      // Function and foreground together decide the outcome: GXxor inverts with foreground 1 and
      // changes nothing with foreground 0.
      uint8_t reduced = monofbSimplifyRop(f, fg);
      for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
          int tx = x + i, ty = y + j;
          bool visible = false;
          for (const WireRectangle &r : clip)
            visible |= tx >= r.x && tx < r.x + r.width && ty >= r.y && ty < r.y + r.height;
          // The mask is read from its own corner at (i, j), while the clip is tested at the
          // destination position.
          if (visible && m.Get(i, j)) expected.Set(tx, ty, RopBit(reduced, 0, expected.Get(tx, ty)));
        }
      }
      monofbFillThroughBitmapSolid(gc, mask, &dst->drawable, w, h, x, y);
      ASSERT_TRUE(ReadBits(dst) == expected) << "f " << f << " fg " << fg;
    }
  }
}

TEST_F(MonofbFillThrough, SolidFormNeedsPlaneZero) {
  PixmapRecord *dst = Keep(NewBitmap(40, 4)), *mask = Keep(NewBitmap(40, 4));
  Randomize(mask, rng);
  GCRecord *gc = NewGC();
  gc->planeMask = 0x2;
  Validate(gc, &dst->drawable);
  monofbFillThroughBitmapSolid(gc, mask, &dst->drawable, 40, 4, 0, 0);
  RefBits bits = ReadBits(dst);
  // The destination was never randomized, so the test counts on it starting as all zeros and takes
  // a one as proof of drawing.
  EXPECT_EQ(std::count(bits.px.begin(), bits.px.end(), 1), 0);
}

TEST_F(MonofbFillThrough, RunsOfOnesBecomeSpansOfTheGCsPaintSpans) {
  PixmapRecord *dst = Keep(NewBitmap(100, 100)), *mask = Keep(NewBitmap(70, 3));
  RefBits m = ReadBits(mask);
  for (int x = 0; x < 40; ++x) m.Set(x, 0, 1);                  // one run over the width
  for (int x : {0, 31, 32, 33, 50, 63, 64}) m.Set(x, 1, 1);     // runs across word edges
  for (int x = 41; x < 70; ++x) m.Set(x, 2, 1);                 // beyond the width asked for
  WriteBits(mask, m);
  GCRecord *gc = NewGC();
  Validate(gc, &dst->drawable);
  // Replaced after Validate, which chooses the op table and could otherwise undo the change.
  gc->ops->PaintSpans = RecordSpans;
  monofbFillThroughBitmap(gc, mask, &dst->drawable, 40, 3, 7, 20);
  std::vector<std::tuple<int, int, int>> got;
  for (const PaintedSpan &s : painted) got.emplace_back(s.x, s.y, s.w);
  // Everything is shifted by (7, 20). In row 1, columns 31 to 33 join into one run at 38 although
  // a word boundary splits them, and the ones from 50 on lie past the width of 40. Row 2 starts at
  // 41 and gives nothing.
  std::vector<std::tuple<int, int, int>> want = {{7, 20, 40}, {7, 21, 1}, {38, 21, 3}};
  EXPECT_EQ(got, want);
  ASSERT_EQ(paintCalls.size(), 1u);
  EXPECT_TRUE(paintCalls[0].sorted);

  // The whole width: the last row's run closes at the width.
  painted.clear();
  monofbFillThroughBitmap(gc, mask, &dst->drawable, 70, 3, 0, 0);
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back().x, 41);
  EXPECT_EQ(painted.back().w, 29);
}

TEST_F(MonofbFillThrough, SpansArePaintedInBatchesOf128) {
  PixmapRecord *dst = Keep(NewBitmap(100, 400)), *mask = Keep(NewBitmap(8, 300));
  // 0x55 has ones at bits 0, 2, 4 and 6, so each row gives four runs of one pixel. 300 rows make
  // 1200 spans: nine batches of 128 and a last one of 48.
  for (int y = 0; y < 300; ++y) static_cast<uint32_t *>(mask->pixels)[y] = 0x55;
  GCRecord *gc = NewGC();
  Validate(gc, &dst->drawable);
  gc->ops->PaintSpans = RecordSpans;
  monofbFillThroughBitmap(gc, mask, &dst->drawable, 8, 300, 0, 0);
  EXPECT_EQ(painted.size(), 1200u);
  ASSERT_EQ(paintCalls.size(), 10u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(paintCalls[i].count, 128);
  EXPECT_EQ(paintCalls[9].count, 48);
}

}  // namespace
