// Banked tiled fills against a per-pixel model at several bank sizes: tiles
// rotated into one word per row, and tiles of any width (odd, wide and 3
// pixels wide) with positive and negative pattern origins, as boxes and as
// spans, copied and merged under every raster op with several plane masks.
#include <gtest/gtest.h>

#include <random>

#include "banked_screen.h"
#include "cfb.h"
#include "mi_gc.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// A stride of 1000 does not divide the bank sizes, so bank ends fall inside rows: the first 4 KiB
// bank ends at 4096 = 4 * 1000 + 96, before column 96 of row 4.
constexpr int Stride = 1000, Rows = 100;

// An 8-bit pixmap of random bytes with a lookup that repeats it in both directions. Coordinates
// are relative to the tile's corner and may be negative: at width 5, x = -7 gives (-2 + 5) % 5 =
// 3. Callers subtract the pattern origin themselves.
struct Tile {
  TestPixmap pixmap;
  Tile(ScreenRecord *screen, int width, int height, std::mt19937 &rng) : pixmap(screen, width, height, 8) {
    for (auto &w : pixmap.words) w = uint32_t(rng());
  }
  uint8_t At(int x, int y) const {
    const PixmapRecord &p = pixmap.pixmap;
    const int w = p.drawable.width, h = p.drawable.height;
    return static_cast<const uint8_t *>(p.pixels)[((y % h + h) % h) * p.stride + ((x % w + w) % w)];
  }
};

// The banks of the screen: a call of boxes that overlap and go back up the
// screen selects each of them at most once.
int Banks(size_t bank) { return int((size_t(Stride) * Rows - 1) / bank) + 1; }

// Includes a one-pixel column, a two-pixel box inside a single four-byte word, and a box that
// reaches the last column and row. Several overlap, so the model must paint them in list order and
// as often as the filler does.
std::vector<RegionBox> TestBoxes() {
  return {{0, 0, 17, 90}, {3, 20, 20, 75}, {1, 1, 2, 99}, {5, 40, 7, 60}, {100, 10, 999, 80}, {996, 0, 1000, 100}};
}

// The raster ops include ones that ignore the tile (clear, invert, set) and ones that combine it
// with the destination, with a full mask and one that keeps the upper four bits.
TEST(Vga256TileFill, OneWordTilesMatchTheModel) {
  std::mt19937 rng(21);
  for (size_t bank : BankSizes)
    for (unsigned rop : {0u, 1u, 3u, 6u, 7u, 10u, 12u, 15u})
      for (uint8_t pm : {uint8_t(0xFF), uint8_t(0x0F)}) {
        BankedScreen s(bank, Stride, Rows);
        std::vector<uint8_t> model = RandomBytes(size_t(Stride) * Rows, rng);
        s.Load(model);
        // Four 8-bit pixels fill exactly one 32-bit word per row, the form the word fillers
        // expect, so the tile can serve as the rotated pixmap directly. No origin is applied, and
        // the model reads it at plain screen coordinates.
        Tile tile(&s.screen, 4, 3, rng);
        TestGC t(&s.screen, {{0, 0, Stride, Rows}});
        t.SetRop(rop, 0, pm);
        t.gc.fillStyle = FillTiled;
        t.priv.rotatedPixmap = &tile.pixmap.pixmap;
        // The copy procedures suit only a plain copy with every plane enabled. Copy under mask
        // 0x0F has to keep destination bits and goes through the general ones.
        const bool copy = rop == GXcopy && pm == 0xFF;
        std::vector<RegionBox> boxes = TestBoxes();
        (copy ? vga256FillBoxesWordTileCopy : vga256FillBoxesWordTileGeneral)(&s.root->drawable, &t.gc,
                                                                             int(boxes.size()), boxes.data());
        // Checked before the spans are drawn, so only the box call counts. For 100000 bytes the
        // bound is 25 banks of 4 KiB or 2 of 64 KiB.
        EXPECT_LE(s.BankSwitches(), Banks(bank)) << "bank " << bank;
        for (const RegionBox &b : boxes)
          for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x) {
              uint8_t &p = model[size_t(y) * Stride + x];
              p = RopByte(rop, tile.At(x, y), p, pm);
            }
        // The span at row 65 runs from column 10 to 909 and crosses the 64 KiB bank end at 65 *
        // 1000 + 536. The three-pixel spans end on a word boundary (columns 1 to 3) or just past
        // one (2 to 4).
        std::vector<WirePoint> points = {{1, 3}, {2, 5}, {998, 64}, {10, 65}, {3, 97}};
        std::vector<int32_t> widths = {3, 3, 2, 900, 5};
        (copy ? vga256PaintSpansWordTileCopy : vga256PaintSpansWordTileGeneral)(
            &s.root->drawable, &t.gc, int(points.size()), points.data(), widths.data(), true);
        for (size_t i = 0; i < points.size(); ++i)
          for (int x = points[i].x; x < points[i].x + widths[i]; ++x) {
            uint8_t &p = model[size_t(points[i].y) * Stride + x];
            p = RopByte(rop, tile.At(x, points[i].y), p, pm);
          }
        ASSERT_EQ(s.Memory(), model) << "bank " << bank << " rop " << rop << " pm " << int(pm);
        EXPECT_TRUE(s.GuardsIntact());
      }
}

// Box and span fills differ in clipping here. Boxes are painted whole, even where they leave the
// GC's clip, because the box filler takes boxes as already clipped. Spans are cut by the clip, and
// the model tests each of their pixels against it.
TEST(Vga256TileFill, TilesOfAnyWidthMatchTheModel) {
  std::mt19937 rng(23);
  struct Origin {
    int x, y;
  };
  for (size_t bank : BankSizes)
    for (int width : {3, 5, 8, 12, 17})
      for (Origin o : {Origin{1, 2}, Origin{-7, -3}})
        for (unsigned rop : {3u, 13u})
          for (uint8_t pm : {uint8_t(0xFF), uint8_t(0xF0)}) {
            BankedScreen s(bank, Stride, Rows);
            std::vector<uint8_t> model = RandomBytes(size_t(Stride) * Rows, rng);
            s.Load(model);
            Tile tile(&s.screen, width, 1 + width % 4, rng);
            TestGC t(&s.screen, {{0, 0, 600, 50}, {0, 50, Stride, Rows}});
            t.SetRop(rop, 0, pm);
            t.gc.fillStyle = FillTiled;
            t.gc.tileHoldsPixel = 0;
            t.gc.tile.pixmap = &tile.pixmap.pixmap;
            t.gc.patternOrigin = {int16_t(o.x), int16_t(o.y)};
            DrawableHeader window = s.root->drawable;
            window.x = 2;
            window.y = 1;
            // The tile hangs from the window's corner plus the pattern origin, while boxes and
            // spans are already in screen coordinates. For origin (-7, -3) and the window at (2,
            // 1) the tile's corner is at (-5, -2).
            const int xr = window.x + o.x, yr = window.y + o.y;
            std::vector<RegionBox> boxes = TestBoxes();
            vga256FillBoxesAnyTile(&window, &t.gc, int(boxes.size()), boxes.data());
            EXPECT_LE(s.BankSwitches(), Banks(bank)) << "bank " << bank;
            for (const RegionBox &b : boxes)
              for (int y = b.y1; y < b.y2; ++y)
                for (int x = b.x1; x < b.x2; ++x) {
                  uint8_t &p = model[size_t(y) * Stride + x];
                  p = RopByte(rop, tile.At(x - xr, y - yr), p, pm);
                }
            // The span at (598, 30) is ten pixels wide, but the first clip box ends at column 600,
            // so just columns 598 and 599 are painted. Row 65 lies in the second box, which has
            // the full width.
            std::vector<WirePoint> points = {{1, 3}, {598, 30}, {990, 64}, {10, 65}, {3, 97}};
            std::vector<int32_t> widths = {3, 10, 10, 900, 5};
            vga256PaintSpansAnyTile(&window, &t.gc, int(points.size()), points.data(), widths.data(), true);
            for (size_t i = 0; i < points.size(); ++i)
              for (int x = points[i].x; x < points[i].x + widths[i]; ++x)
                if (InRegion({{0, 0, 600, 50}, {0, 50, Stride, Rows}}, x, points[i].y)) {
                  uint8_t &p = model[size_t(points[i].y) * Stride + x];
                  p = RopByte(rop, tile.At(x - xr, points[i].y - yr), p, pm);
                }
            ASSERT_EQ(s.Memory(), model) << "bank " << bank << " width " << width << " rop " << rop;
            EXPECT_TRUE(s.GuardsIntact());
          }
}

// With no plane enabled even a copy may not change a bit. The screen starts as zeros and the tile
// is random, so a stray write would show in the comparison.
TEST(Vga256TileFill, SpansWithANoPlaneMaskDrawNothing) {
  std::mt19937 rng(2);
  BankedScreen s(0x1000, Stride, Rows);
  Tile tile(&s.screen, 5, 2, rng);
  TestGC t(&s.screen, {{0, 0, Stride, Rows}});
  t.SetRop(GXcopy, 0, 0);
  t.gc.tile.pixmap = &tile.pixmap.pixmap;
  WirePoint p[] = {{0, 0}};
  int32_t w[] = {500};
  vga256PaintSpansAnyTile(&s.root->drawable, &t.gc, 1, p, w, true);
  EXPECT_EQ(s.Memory(), std::vector<uint8_t>(size_t(Stride) * Rows, 0));
}

}  // namespace

namespace {

// Validation rotates a narrow tile to the pattern origin; the rectangle
// fill and the span fill it picks then draw the tile where the model has it.
TEST(Vga256TileFill, ValidatedTilesLineUpWithThePatternOrigin) {
  // Widths 1, 2 and 4 repeat evenly in a four-byte word and should be rotated by validation, while
  // width 5 should not. Drawing through gc.ops then tests the procedures that validation chose
  // along with the alignment.
  std::mt19937 rng(24);
  for (int width : {1, 2, 4, 5})
    for (unsigned rop : {3u, 6u}) {
      BankedScreen s(0x1000, Stride, Rows);
      std::vector<uint8_t> model(size_t(Stride) * Rows, 0);
      PixmapRecord *tile = cfb8CreatePixmap(&s.screen, width, 3, 8);
      ASSERT_NE(tile, nullptr);
      // Fills whole rows of the tile, padding included. The lookup below stays under the width, so
      // padding bytes that reach the screen count as errors.
      for (int i = 0; i < tile->stride * 3; ++i) static_cast<uint8_t *>(tile->pixels)[i] = uint8_t(rng());
      auto at = [&](int x, int y) {
        return static_cast<uint8_t *>(tile->pixels)[((y % 3) + 3) % 3 * tile->stride + ((x % width) + width) % width];
      };
      TestGC t(&s.screen, {{0, 0, Stride, Rows}});
      // The clip that TestGC installed is taken out so that creation and validation set up the
      // GC's private state themselves. It is put back at the end, after that state has been freed.
      t.priv.compositeClip = nullptr;
      t.priv.flags = 0;
      ASSERT_TRUE(vga256CreateGC(&t.gc));
      t.gc.function = uint8_t(rop);
      t.gc.fillStyle = FillTiled;
      t.gc.tileHoldsPixel = 0;
      t.gc.tile.pixmap = tile;
      t.gc.patternOrigin = {3, -2};
      s.root->drawable.serialNumber = 9;
      // The fields above were written directly, so validation is told that everything changed.
      vga256ValidateGC(&t.gc, GCAllBits, &s.root->drawable);
      EXPECT_EQ(t.priv.rotatedPixmap != nullptr, width != 5);
      WireRectangle rect = {5, 60, 300, 30};
      t.gc.ops->PolyFillRectangle(&s.root->drawable, &t.gc, 1, &rect);
      // The second span starts at column 1017, beyond the 1000-pixel row, and clipping must drop
      // it. Unclipped, its first byte would land at 5 * 1000 + 1017 = 6017, which is column 17 of
      // row 6.
      WirePoint points[] = {{1, 2}, {1017, 5}};
      int32_t widths[] = {3, 9};
      t.gc.ops->PaintSpans(&s.root->drawable, &t.gc, 2, points, widths, true);
      // Origin (3, -2) turns into x - 3 and y + 2: at width 4, screen pixel (5, 60) takes tile
      // column 2 and row 62 % 3 = 2.
      auto paint = [&](int x, int y) {
        uint8_t &p = model[size_t(y) * Stride + x];
        p = RopByte(rop, at(x - 3, y + 2), p, 0xFF);
      };
      for (int y = 60; y < 90; ++y)
        for (int x = 5; x < 305; ++x) paint(x, y);
      for (int x = 1; x < 4; ++x) paint(x, 2);
      for (int x = 1017; x < 1026 && x < Stride; ++x) paint(x, 5);
      ASSERT_EQ(s.Memory(), model) << "width " << width << " rop " << rop;
      // The tile is freed last, since the GC refers to it and the model's lookup reads its pixels.
      miFreeGCState(&t.gc);
      t.priv.compositeClip = &t.clip;
      cfb8FreePixmap(tile);
    }
}

}  // namespace
