// Copies onto and within the banked screen through the GC: CopyArea between
// windows (overlapping) and from pixmaps under raster ops, client images put
// in Z and bitmap formats, CopyPlane in every depth pairing, and stippled
// fills, against a per-pixel model at several bank sizes.
#include <gtest/gtest.h>

#include <random>

#include "banked_screen.h"
#include "cfb.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// Draws copies, images, plane expansions and stippled fills on a one-window screen, and repeats
// each in the model with plain loops. A test sets up its GC, calls the drawing procedure, applies
// the same operation to the model through At() and compares the whole screen, so stray pixels
// count as failures too. Where several operations share one screen, their target areas are kept
// apart. The first test also puts a limit on the number of bank switches.
constexpr int Stride = 1000, Rows = 100;

// Uses the defaults of ModelScreen: one window and a clip covering the whole screen.
struct Screen : ModelScreen {
  Screen(size_t bank, std::mt19937 &rng) : ModelScreen(bank, Stride, Rows, rng) {}
};

TEST(Vga256Copy, OverlappingWindowCopiesMoveThePixels) {
  std::mt19937 rng(51);
  for (size_t bank : BankSizes)
    for (int dx : {-3, 0, 5})
      for (int dy : {-9, 0, 4}) {
        Screen c(bank, rng);
        // The areas overlap, so the expected pixels must come from the state before the copy.
        const std::vector<uint8_t> before = c.model;
        vga256CopyArea(&c.s.root->drawable, &c.s.root->drawable, &c.t.gc, 100, 20, 700, 60, 100 + dx, 20 + dy);
        // Through one window each bank of the source and of the destination
        // is selected once: the rows go through a buffer that holds them all.
        auto banks = [bank](int x, int y) {
          // Counts the banks from the area's first byte to its last. At 4 KiB the source at 100,20
          // runs from byte 20100 in bank 4 to byte 79799 in bank 19, which makes 16.
          return int((size_t(y + 59) * Stride + x + 699) / bank - (size_t(y) * Stride + x) / bank) + 1;
        };
        // Loading the random pixels adds nothing to the count, so it covers the copy alone.
        EXPECT_LE(c.s.BankSwitches(), banks(100, 20) + banks(100 + dx, 20 + dy)) << bank << " " << dx << "," << dy;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 700; ++x) c.At(100 + dx + x, 20 + dy + y) = before[size_t(20 + y) * Stride + 100 + x];
        ASSERT_EQ(c.s.Memory(), c.model) << bank << " " << dx << "," << dy;
      }
}

TEST(Vga256Copy, PixmapsCopyAndPutUnderEveryRasterOp) {
  std::mt19937 rng(52);
  for (size_t bank : BankSizes)
    for (unsigned rop = 0; rop < 16; ++rop) {
      Screen c(bank, rng);
      // The mask is partial for even functions, where planes 0, 2, 5 and 7 must keep their old
      // bits.
      const uint8_t pm = rop & 1 ? 0xFF : 0x5A;
      c.t.SetRop(rop, 0, pm);
      TestPixmap source(&c.s.screen, 300, 70, 8);
      for (auto &w : source.words) w = uint32_t(rng());
      vga256CopyArea(&source.pixmap.drawable, &c.s.root->drawable, &c.t.gc, 5, 3, 290, 60, 690, 30);
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 290; ++x) {
          if (690 + x >= Stride || 30 + y >= Rows) continue;
          uint8_t &p = c.At(690 + x, 30 + y);
          p = RopByte(rop, source.Bytes()[size_t(3 + y) * source.pixmap.stride + 5 + x], p, pm);
        }
      std::vector<uint8_t> image = RandomBytes(size_t(40) * 50, rng);
      // The image is 37 pixels wide but its rows are 40 bytes apart, padded to a multiple of four;
      // the model steps by 40 for that reason.
      cfb8PutImage(&c.s.root->drawable, &c.t.gc, 8, 10, 40, 37, 50, 0, 2, image.data());
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 37; ++x) {
          uint8_t &p = c.At(10 + x, 40 + y);
          p = RopByte(rop, image[size_t(y) * 40 + x], p, pm);
        }
      ASSERT_EQ(c.s.Memory(), c.model) << bank << " rop " << rop;
      EXPECT_TRUE(c.s.GuardsIntact());
    }
}

TEST(Vga256Copy, PlanesExpandToForegroundAndBackground) {
  std::mt19937 rng(53);
  for (size_t bank : BankSizes)
    for (unsigned rop : {3u, 6u, 11u}) {
      Screen c(bank, rng);
      c.t.SetRop(rop, 0xC3, 0xFF);
      // The background is the complement of the foreground, so under plain copy a wrong choice
      // between them flips every bit of the pixel.
      c.t.gc.background = 0x3C;
      TestPixmap bitmap(&c.s.screen, 100, 30, 1);
      for (auto &w : bitmap.words) w = uint32_t(rng());
      // 100 pixels need four 32-bit words a row, and the leftmost pixel of a word is its lowest
      // bit: x = 33 is bit 1 of the second word.
      auto bit = [&](int x, int y) { return (bitmap.words[size_t(y) * 4 + x / 32] >> (x % 32)) & 1; };
      // Only 50 of the 90 columns fit to the right of x = 950, so the rest must be cut off at the
      // edge and not run into the next row.
      vga256CopyPlane(&bitmap.pixmap.drawable, &c.s.root->drawable, &c.t.gc, 2, 1, 90, 28, 950, 60, 1);
      for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 90 && 950 + x < Stride; ++x) {
          uint8_t &p = c.At(950 + x, 60 + y);
          p = RopByte(rop, bit(2 + x, 1 + y) ? 0xC3 : 0x3C, p, 0xFF);
        }
      // Taken after the first expansion, as the second one reads the screen as it stands now.
      const std::vector<uint8_t> screen = c.model;
      vga256CopyPlane(&c.s.root->drawable, &c.s.root->drawable, &c.t.gc, 0, 0, 200, 40, 500, 50, 0x10);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
          uint8_t &p = c.At(500 + x, 50 + y);
          p = RopByte(rop, (screen[size_t(y) * Stride + x] & 0x10) ? 0xC3 : 0x3C, p, 0xFF);
        }
      ASSERT_EQ(c.s.Memory(), c.model) << bank << " rop " << rop;
    }
}

TEST(Vga256Copy, StippledFillsPaintThroughThePattern) {
  std::mt19937 rng(54);
  for (size_t bank : BankSizes)
    for (unsigned style : {FillStippled, FillOpaqueStippled}) {
      Screen c(bank, rng);
      c.t.SetRop(GXxor, 0x0F, 0xFF);
      c.t.gc.background = 0xF0;
      c.t.gc.fillStyle = style;
      TestPixmap stipple(&c.s.screen, 7, 5, 1);
      for (auto &w : stipple.words) w = uint32_t(rng());
      c.t.gc.stipple = &stipple.pixmap;
      c.t.gc.patternOrigin = {2, -1};
      auto on = [&](int x, int y) {
        // Adding the period before the second remainder keeps the index from going negative left
        // of or above the origin: x = 0 gives -2, then 5. At a width of 7, each stipple row is a
        // single word.
        const int sx = ((x - 2) % 7 + 7) % 7, sy = ((y + 1) % 5 + 5) % 5;
        return (stipple.words[sy] >> sx) & 1;
      };
      WireRectangle rect = {900, 10, 100, 80};
      vga256PolyFillRectangle(&c.s.root->drawable, &c.t.gc, 1, &rect);
      // The spans cover columns 3 to 602 of row 95 and 10 to 16 of row 2, clear of the rectangle
      // in rows 10 to 89. Under xor, a pixel painted twice with the same value would return to its
      // old state.
      WirePoint points[] = {{3, 95}, {10, 2}};
      int32_t widths[] = {600, 7};
      vga256UnnaturalStippleFS(&c.s.root->drawable, &c.t.gc, 2, points, widths, true);
      auto paint = [&](int x, int y) {
        uint8_t &p = c.At(x, y);
        if (on(x, y))
          p ^= 0x0F;
        else if (style == FillOpaqueStippled)
          p ^= 0xF0;
      };
      for (int y = 10; y < 90; ++y)
        for (int x = 900; x < Stride; ++x) paint(x, y);
      for (int x = 3; x < 603; ++x) paint(x, 95);
      for (int x = 10; x < 17; ++x) paint(x, 2);
      ASSERT_EQ(c.s.Memory(), c.model) << bank << " style " << style;
    }
}

}  // namespace
