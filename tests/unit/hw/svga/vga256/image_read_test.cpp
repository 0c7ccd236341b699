// Reading the banked screen back and copying within it, at several bank
// sizes: GetSpans, GetImage in both formats under plane masks (and from
// pixmaps wider than 16 bits), plane copies into bitmaps under every raster
// op, WriteSpans, backing-store save and restore, and window moves.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "banked_screen.h"
#include "privates.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// With 1000-byte rows a 4 KiB bank ends inside a row: byte 4096 is x 96 of row 4. The 100,000
// bytes of screen also exceed one 64 KiB window.
constexpr int Stride = 1000, Rows = 100;

// Couples a screen with a copy of the bytes loaded into it. Drawing changes only the video memory,
// so `pixels` and At() keep giving the contents from before the call under test. At() checks no
// range: an x of 1000 or more reads from the next row.
struct Loaded {
  BankedScreen s;
  std::vector<uint8_t> pixels;
  Loaded(size_t bank, std::mt19937 &rng) : s(bank, Stride, Rows), pixels(RandomBytes(size_t(Stride) * Rows, rng)) {
    s.Load(pixels);
    s.screen.rootDepth = 8;
  }
  uint8_t At(int x, int y) const { return pixels[size_t(y) * Stride + x]; }
};

TEST(Vga256ImageRead, GetSpansPacksEachSpanFromAWordBoundary) {
  std::mt19937 rng(31);
  for (size_t bank : BankSizes) {
    Loaded l(bank, rng);
    // The four spans cover different cases: a short one, one that runs off the right edge (998 + 7
    // > 1000), a long one over bytes 32000 to 32998 that crosses 32768, a multiple of 4 KiB, and a
    // single pixel.
    WirePoint points[] = {{3, 65}, {998, 4}, {0, 32}, {500, 99}};
    int widths[] = {2, 7, 999, 1};
    std::vector<uint8_t> buffer(2000, 0xEE);
    vga256GetSpans(&l.s.root->drawable, 1000, points, widths, 4, buffer.data());
    EXPECT_EQ(buffer[0], l.At(3, 65));
    EXPECT_EQ(buffer[1], l.At(4, 65));
    EXPECT_EQ(buffer[2], 0xEE) << "bytes the span does not cover are kept";
    EXPECT_EQ(buffer[4], l.At(998, 4));
    EXPECT_EQ(buffer[5], l.At(999, 4));
    EXPECT_EQ(buffer[6], 0xEE) << "a span is cut at the row's end";
    // The third span starts at byte 8 because the second was cut to 2 bytes before being padded to
    // 4. Its requested width of 7 would have taken 8 bytes and put this one at 12.
    for (int x = 0; x < 999; ++x) ASSERT_EQ(buffer[8 + x], l.At(x, 32)) << x;
    // 999 bytes are padded to 1000, so the last span follows at 8 + 1000.
    EXPECT_EQ(buffer[8 + 1000], l.At(500, 99));
    // The buffer starts out nonzero so that the zeros expected in bytes 1 to 3 must have been
    // written by the call.
    uint8_t one[4] = {1, 2, 3, 4};
    WirePoint corner[] = {{999, 98}};
    int width[] = {1};
    vga256GetSpans(&l.s.root->drawable, 1, corner, width, 1, one);
    EXPECT_EQ(one[0], l.At(999, 98));
    EXPECT_EQ(one[1] | one[2] | one[3], 0) << "a single pixel comes widened to a word";
  }
}

TEST(Vga256ImageRead, ZImagesKeepOnlyTheMaskedPlanes) {
  std::mt19937 rng(32);
  for (size_t bank : BankSizes)
    for (uint32_t pm : {0xFFu, 0x0Fu, 0x81u}) {
      Loaded l(bank, rng);
      // A copy of the root's header with its own origin stands in for a window. GetImage takes
      // coordinates relative to it, so (950, 3) reads the screen from (960, 8).
      DrawableHeader window = l.s.root->drawable;
      window.x = 10;
      window.y = 5;
      const int w = 37, h = 80;
      // Rows of 37 pixels are padded to 40 bytes, the step used again when comparing.
      std::vector<uint8_t> buffer(size_t(40) * h, 0x77);
      vga256GetImage(&window, 950, 3, w, h, 2, pm, buffer.data());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(buffer[size_t(y) * 40 + x], l.At(960 + x - 10 + 10, 8 + y) & pm);
      EXPECT_TRUE(l.s.GuardsIntact());
    }
}

TEST(Vga256ImageRead, XYImagesTakeOneBitOfEachPixel) {
  std::mt19937 rng(33);
  for (size_t bank : BankSizes)
    for (uint32_t plane : {0x80u, 0x01u, 0x10u}) {
      Loaded l(bank, rng);
      // 70 pixels at one bit each need 9 bytes, padded to 12 for whole 32-bit words.
      const int w = 70, h = 90, rowBytes = 12;
      std::vector<uint8_t> buffer(size_t(rowBytes) * h, 0);
      vga256GetImage(&l.s.root->drawable, 925, 5, w, h, 1, plane, buffer.data());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The leftmost pixel is the lowest bit of its byte: x = 9 is bit 1 of byte 1.
          const int bit = (buffer[size_t(y) * rowBytes + x / 8] >> (x % 8)) & 1;
          ASSERT_EQ(bit, (l.At(925 + x, 5 + y) & plane) ? 1 : 0) << x << "," << y;
        }
    }
}

// A signed 16-bit coordinate ends at 32767. The first case has its right edge beyond that at
// 40000, and so does the second, which starts at 7000 but is itself 33000 wide.
TEST(Vga256ImageRead, PixmapsWiderThanSixteenBitsReadBackWhole) {
  std::mt19937 rng(38);
  Loaded l(0x1000, rng);
  TestPixmap wide(&l.s.screen, 40000, 2, 8);
  const std::vector<uint8_t> pixels = RandomBytes(size_t(wide.pixmap.stride) * 2, rng);
  std::memcpy(wide.Bytes(), pixels.data(), pixels.size());
  struct Case {
    int x, width;
    uint32_t planeMask;
  };
  for (const Case c : {Case{0, 40000, 0xFF}, Case{7000, 33000, 0x3C}}) {
    const int rowBytes = (c.width + 3) / 4 * 4;
    std::vector<uint8_t> buffer(size_t(rowBytes) * 2, 0x77);
    vga256GetImage(&wide.pixmap.drawable, c.x, 0, c.width, 2, 2, c.planeMask, buffer.data());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(buffer[size_t(y) * rowBytes + x], pixels[size_t(y) * wide.pixmap.stride + c.x + x] & c.planeMask)
            << c.x << " " << x << "," << y;
  }
}

TEST(Vga256ImageRead, PlaneCopiesIntoBitmapsMergeUnderEveryRasterOp) {
  std::mt19937 rng(34);
  for (unsigned rop = 0; rop < 16; ++rop) {
    Loaded l(0x1000, rng);
    TestPixmap bitmap(&l.s.screen, 100, 20, 1);
    for (auto &word : bitmap.words) word = uint32_t(rng());
    std::vector<uint32_t> before = bitmap.words;
    // The wide box covers bits 3 to 89 of a row: part of the first word, all of the second and
    // part of the third. The other box is a single pixel wide.
    RegionBox boxes[] = {{3, 0, 90, 10}, {40, 10, 41, 20}};
    BoxRegion *region = RegionOf({boxes[0], boxes[1]});
    const int n = miRegionBoxCount(region);
    // The call pairs each source point with a region box by index, so the points are built from
    // the region's own box list, not from `boxes`, whose order or division the region need not
    // share.
    std::vector<WirePoint> points;
    for (int i = 0; i < n; ++i) {
      const RegionBox &b = miRegionBoxArray(region)[i];
      points.push_back({int16_t(b.x1 + 900), int16_t(b.y1 + 35)});
    }
    vga256CopyPlaneToBitmap(&l.s.root->drawable, &bitmap.pixmap.drawable, int(rop), region, points.data(), 0xFF, 0x4);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x) {
        // 100 bits take four 32-bit words per row.
        const int index = y * 4 + x / 32;
        const int old = (before[index] >> (x % 32)) & 1, now = (bitmap.words[index] >> (x % 32)) & 1;
        int expected = old;
        if (InRegion({boxes[0], boxes[1]}, x, y)) {
          // Plane 0x4 is bit 2 of the pixel. The raster op then works on single bits, so xor of a
          // set source bit with a set old bit gives 0.
          const int s = (l.At(x + 900, y + 35) >> 2) & 1;
          expected = RopByte(rop, uint8_t(s), uint8_t(old), 1);
        }
        ASSERT_EQ(now, expected) << "rop " << rop << " at " << x << "," << y;
      }
    miRegionFree(region);
  }
}

TEST(Vga256ImageRead, WrittenSpansMergeUnderTheRasterOpAndPlaneMask) {
  std::mt19937 rng(35);
  // The clip leaves a gap from 300 to 400 in the top rows and only x 100 to 199 at the bottom, so
  // one span may be drawn in two pieces or not at all.
  const std::vector<RegionBox> clip = {{0, 0, 300, 30}, {400, 0, 1000, 30}, {0, 30, 1000, 70}, {100, 70, 200, 100}};
  for (size_t bank : BankSizes)
    for (unsigned rop : {3u, 6u, 9u, 14u})
      for (uint8_t pm : {uint8_t(0xFF), uint8_t(0x3C)})
        for (bool sorted : {true, false}) {
          Loaded l(bank, rng);
          std::vector<uint8_t> model = l.pixels;
          TestGC t(&l.s.screen, clip);
          t.SetRop(rop, 0, pm);
          std::vector<WirePoint> points;
          std::vector<int32_t> widths;
          for (int y = 0; y < Rows; y += 3) {
            points.push_back({int16_t(rng() % 990), int16_t(sorted ? y : Rows - 1 - y)});
            widths.push_back(int32_t(1 + rng() % 700));
          }
          // The loop's last span lies on row 99 when sorted and on row 0 otherwise, and this one
          // repeats that row. The rows therefore stay in order, and spans may overlap, which the
          // model handles by merging them in list order.
          points.push_back({int16_t(250), int16_t(sorted ? Rows - 1 : 0)});
          widths.push_back(50);  // ends exactly at a clip box's left edge on row 0
          std::vector<uint8_t> source;
          for (int32_t w : widths) {
            std::vector<uint8_t> row = RandomBytes(size_t((w + 3) / 4 * 4), rng);
            source.insert(source.end(), row.begin(), row.end());
          }
          size_t at = 0;
          for (size_t i = 0; i < points.size(); ++i) {
            for (int k = 0; k < widths[i]; ++k) {
              const int x = points[i].x + k, y = points[i].y;
              if (x < Stride && InRegion(clip, x, y)) {
                uint8_t &p = model[size_t(y) * Stride + x];
                p = RopByte(rop, source[at + k], p, pm);
              }
            }
            // The source advances by the full padded width even if the span was clipped or ran
            // past the row's end. GetSpans differs here, as it packs the widths after cutting.
            at += size_t((widths[i] + 3) / 4 * 4);
          }
          vga256WriteSpans(&l.s.root->drawable, &t.gc, source.data(), points.data(), widths.data(),
                           int(points.size()), sorted);
          ASSERT_EQ(l.s.Memory(), model) << "bank " << bank << " rop " << rop << " sorted " << sorted;
          EXPECT_TRUE(l.s.GuardsIntact());
        }
}

TEST(Vga256ImageRead, BackingSaveAndRestoreRoundTrip) {
  std::mt19937 rng(36);
  for (size_t bank : BankSizes) {
    Loaded l(bank, rng);
    TestPixmap backing(&l.s.screen, 200, 90, 8);
    BoxRegion *region = RegionOf({{0, 0, 150, 40}, {20, 40, 200, 90}});
    // Saving takes the region in pixmap coordinates, and (790, 5) is the screen position of the
    // pixmap's corner.
    vga256BackingSave(&backing.pixmap, region, 790, 5, nullptr);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 200; ++x) {
        if (!InRegion({{0, 0, 150, 40}, {20, 40, 200, 90}}, x, y)) continue;
        ASSERT_EQ(backing.Bytes()[size_t(y) * backing.pixmap.stride + x], l.At(x + 790, y + 5));
      }
    // Clearing the screen means that the pixels found after the restore can only have come from
    // the pixmap. `l.pixels` still holds the old picture.
    l.s.Load(std::vector<uint8_t>(size_t(Stride) * Rows, 0));
    // Restoring takes the region in screen coordinates, hence the shift: {0, 0, 150, 40} becomes
    // {790, 5, 940, 45}.
    miRegionShift(region, 790, 5);
    vga256BackingRestore(&backing.pixmap, region, 790, 5, nullptr);
    std::vector<uint8_t> m = l.s.Memory();
    for (int y = 0; y < Rows; ++y)
      for (int x = 0; x < Stride; ++x) {
        const bool in = InRegion({{790, 5, 940, 45}, {810, 45, 990, 95}}, x, y);
        ASSERT_EQ(m[size_t(y) * Stride + x], in ? l.At(x, y) : 0) << x << "," << y;
      }
    miRegionFree(region);
  }
}

// Old and new places overlap, so the copy direction matters: with dx = 1 and dy = 0, copying left
// to right pixel by pixel would smear column 100 along the row. A dy of 7 moves data 7000 bytes,
// further than a 4 KiB bank reaches.
TEST(Vga256ImageRead, WindowMovesCopyTheVisiblePixels) {
  std::mt19937 rng(37);
  for (size_t bank : BankSizes)
    for (int dx : {-1, 1, 0})
      for (int dy : {0, 7, -5}) {
        Loaded l(bank, rng);
        WindowRecord *window = static_cast<WindowRecord *>(calloc(1, sizeof(WindowRecord)));
        window->drawable = l.s.root->drawable;
        // The window record already holds the new position when the copy is called; the old origin
        // and the old region are passed as arguments.
        window->drawable.x = int16_t(100 + dx);
        window->drawable.y = int16_t(20 + dy);
        RegionBox border = {int16_t(100 + dx), int16_t(20 + dy), int16_t(900 + dx), int16_t(80 + dy)};
        miRegionInitInPlace(&window->borderClip, &border, 1);
        // This global points into `l`, which lives for one round only, so it is reset at the end
        // of the round.
        RootWindows = &l.s.root;
        BoxRegion *old = RegionOf({{100, 20, 900, 80}});
        vga256CopyWindowBits(window, WirePoint{100, 20}, old);
        std::vector<uint8_t> m = l.s.Memory();
        for (int y = 0; y < Rows; ++y)
          for (int x = 0; x < Stride; ++x) {
            // Pixels outside the new box keep their contents, including the strip the window has
            // left. For dx = 1, dy = -5, the pixel at (101, 15) must show what was at (100, 20).
            const bool moved = x >= 100 + dx && x < 900 + dx && y >= 20 + dy && y < 80 + dy;
            ASSERT_EQ(m[size_t(y) * Stride + x], moved ? l.At(x - dx, y - dy) : l.At(x, y))
                << dx << "," << dy << " at " << x << "," << y;
          }
        miRegionFree(old);
        // The region was initialised inside the window record, so its contents are released before
        // the record is freed.
        miRegionRelease(&window->borderClip);
        free(window);
        RootWindows = nullptr;
      }
}

}  // namespace
