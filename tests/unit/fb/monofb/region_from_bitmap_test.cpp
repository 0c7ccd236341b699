// The region of a bitmap's ones: exactly the set pixels, in banded form with
// equal neighbouring rows merged, single boxes without a list.
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

// Turns bitmaps into regions and checks the boxes against the bits. RegionOf writes the model bits
// into a pixmap, converts it, and records pixmap and region for release in TearDown.
// ExpectRegionOf then verifies box order, coverage and extents. The first tests use fixed shapes
// with known box counts, and the last uses random rows, some repeated, with ones in the padding.
class MonofbRegion : public MonofbBench {
 protected:
  // This override replaces the base version, so the base must be called explicitly for the pixmaps
  // to be released as well.
  void TearDown() override {
    for (BoxRegion *r : regions) miRegionFree(r);
    MonofbBench::TearDown();
  }
  BoxRegion *RegionOf(const RefBits &bits) {
    PixmapRecord *p = NewBitmap(bits.width, bits.height);
    pixmaps.push_back(p);
    WriteBits(p, bits);
    regions.push_back(monofbRegionFromBitmap(p));
    return regions.back();
  }
  // Rows are stored padded to whole words: a width of 40 gives 64 bits per row, so a test can also
  // set the pad bits.
  static RefBits Blank(int w, int h) {
    RefBits r;
    r.width = w, r.height = h, r.rowBits = ((w + 31) / 32) * 32;
    r.px.assign(size_t(r.rowBits) * h, 0);
    return r;
  }
  std::vector<BoxRegion *> regions;
};

// The region holds exactly the ones, its boxes banded, its bands canonical.
void ExpectRegionOf(const BoxRegion *region, const RefBits &bits) {
  // A box count is used only for a non-empty region; with n = 0 no box is read below.
  int n = miRegionIsEmpty(region) ? 0 : miRegionBoxCount(region);
  const RegionBox *boxes = miRegionBoxArray(region);
  // Counts coverage instead of flagging it, so a pixel covered by two boxes gives 2 and fails the
  // comparison with its bit.
  std::vector<uint8_t> covered(size_t(bits.width) * bits.height, 0);
  for (int i = 0; i < n; ++i) {
    const RegionBox &b = boxes[i];
    ASSERT_LT(b.x1, b.x2);
    ASSERT_LT(b.y1, b.y2);
    if (i > 0) {
      const RegionBox &p = boxes[i - 1];
      // Boxes with the same top form one band: they share the bottom and run left to right with a
      // gap of at least one pixel. Touching boxes would have to be one run.
      if (p.y1 == b.y1) {
        ASSERT_EQ(p.y2, b.y2);
        ASSERT_LT(p.x2, b.x1);  // runs are maximal
      } else {
        ASSERT_LE(p.y2, b.y1);
      }
    }
    for (int y = b.y1; y < b.y2; ++y)
      for (int x = b.x1; x < b.x2; ++x) ++covered[size_t(y) * bits.width + x];
  }
  for (int y = 0; y < bits.height; ++y)
    for (int x = 0; x < bits.width; ++x) ASSERT_EQ(covered[size_t(y) * bits.width + x], bits.Get(x, y)) << x << "," << y;
  if (n == 0) {
    EXPECT_EQ(region->extents.x1, 0);
    EXPECT_EQ(region->extents.x2, 0);
    return;
  }
  // The horizontal extents can come from any band, so all boxes are scanned; the vertical ones
  // follow from the first and last box because bands run downwards.
  int x1 = INT32_MAX, x2 = INT32_MIN;
  for (int i = 0; i < n; ++i) x1 = std::min<int>(x1, boxes[i].x1), x2 = std::max<int>(x2, boxes[i].x2);
  EXPECT_EQ(region->extents.x1, x1);
  EXPECT_EQ(region->extents.x2, x2);
  EXPECT_EQ(region->extents.y1, boxes[0].y1);
  EXPECT_EQ(region->extents.y2, boxes[n - 1].y2);
}

TEST_F(MonofbRegion, AllZerosGiveAnEmptyRegion) {
  BoxRegion *r = RegionOf(Blank(40, 5));
  EXPECT_TRUE(miRegionIsEmpty(r));
  EXPECT_EQ(r->extents.x1, 0);
  EXPECT_EQ(r->extents.x2, 0);
  EXPECT_EQ(r->extents.y2, 0);
}

TEST_F(MonofbRegion, EqualRowsBecomeOneBox) {
  RefBits bits = Blank(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 2; x < 6; ++x) bits.Set(x, y, 1);
  BoxRegion *r = RegionOf(bits);
  // A region of one rectangle has no box list; the extents themselves are the box.
  EXPECT_EQ(r->boxes, nullptr);
  EXPECT_EQ(r->extents.x1, 2);
  EXPECT_EQ(r->extents.y1, 0);
  EXPECT_EQ(r->extents.x2, 6);
  EXPECT_EQ(r->extents.y2, 10);
}

TEST_F(MonofbRegion, CheckerboardOfTwoByTwoSquaresHasABandPerTwoRows) {
  RefBits bits = Blank(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) bits.Set(x, y, ((x / 2) + (y / 2)) & 1);
  BoxRegion *r = RegionOf(bits);
  ExpectRegionOf(r, bits);
  // Each pair of rows holds 4 squares of ones across 16 pixels, and 8 rows make 4 such bands: 4 x
  // 4 = 16 boxes.
  ASSERT_EQ(miRegionBoxCount(r), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(miRegionBoxArray(r)[i].y2 - miRegionBoxArray(r)[i].y1, 2);
}

TEST_F(MonofbRegion, RandomBitmapsAgainstTheModel) {
  for (int trial = 0; trial < 40; ++trial) {
    int w = 1 + int(rng() % 100), h = 1 + int(rng() % 12);
    RefBits bits = Blank(w, h);
    int density = int(rng() % 4);
    for (int y = 0; y < h; ++y) {
      // Repeat rows now and then, so that bands merge.
      if (y > 0 && rng() % 3 == 0) {
        for (int x = 0; x < w; ++x) bits.Set(x, y, bits.Get(x, y - 1));
        continue;
      }
      // The threshold is density, plus 1 in the first 20 of every 37 columns. At density 3 those
      // columns are solid, giving runs across word edges; at density 0 the other 17 columns are
      // blank.
      for (int x = 0; x < w; ++x) bits.Set(x, y, int(rng() % 4) < density + (x % 37 < 20));
    }
    // Ones in the pad bits are not pixels.
    for (int y = 0; y < h; ++y)
      for (int x = w; x < bits.rowBits; ++x) bits.Set(x, y, 1);
    // The expected bits: a copy with the padding cleared, while the conversion receives the
    // version with ones there.
    RefBits inside = bits;
    for (int y = 0; y < h; ++y)
      for (int x = w; x < bits.rowBits; ++x) inside.Set(x, y, 0);
    BoxRegion *r = RegionOf(bits);
    ExpectRegionOf(r, inside);
    // Canonical: touching bands never hold the same boxes.
    int n = miRegionIsEmpty(r) ? 0 : miRegionBoxCount(r);
    const RegionBox *boxes = miRegionBoxArray(r);
    // band is the first box of the previous band, i that of the current one, and j one past its
    // end. Two bands are compared box by box only if they touch and hold equally many boxes.
    for (int i = 0, band = -1; i < n;) {
      int j = i;
      while (j < n && boxes[j].y1 == boxes[i].y1) ++j;
      if (band >= 0 && boxes[band].y2 == boxes[i].y1 && i - band == j - i) {
        bool same = true;
        for (int k = 0; k < j - i; ++k)
          same &= boxes[band + k].x1 == boxes[i + k].x1 && boxes[band + k].x2 == boxes[i + k].x2;
        EXPECT_FALSE(same) << "trial " << trial;
      }
      band = i;
      i = j;
    }
  }
}

}  // namespace
