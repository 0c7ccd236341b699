// The banked copies against a per-pixel model, on cards with one window
// and with separate read and write windows, at 4, 16 and 64 KiB banks:
// window to window in every overlap direction under a clip of many boxes,
// every raster op with plane masks, window to pixmap, rows wider than the
// one-window copier's buffer, the byte mover at every alignment, and the
// speed-ups the probe installs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bank.h"
#include "banked_screen.h"
#include "cfb.h"
#include "vga256.h"

using namespace vga256_test;

namespace {

// Runs banked copies and checks them byte for byte against a model computed one pixel at a time.
// For copies within the screen, Case::Copy applies the operation to the model and to the emulated
// card, and the test then compares the two; the pixmap test works out its expected bytes itself.
// Each combination builds its own Case, so its bench is torn down, and the globals restored,
// before the next begins. Fixed seeds make a failing combination repeatable. The last two tests
// call the byte mover and the procedure selection directly, with no bench.
constexpr int Stride = 1000, Rows = 100;

// Takes the clip twice over: the constructor gives it to the GC, and Copy needs the same boxes for
// the model, so callers must pass equal lists.
struct Case : ModelScreen {
  Case(size_t bank, Windows windows, std::mt19937 &rng, const std::vector<RegionBox> &clip, int stride = Stride,
       int rows = Rows)
      : ModelScreen(bank, stride, rows, rng, clip, windows) {}
  // The model of a copy within the screen: every destination pixel inside
  // the clip takes the op on the source pixel as it was before the copy.
  void Copy(int sx, int sy, int w, int h, int dx, int dy, unsigned rop, uint8_t pm, const std::vector<RegionBox> &clip) {
    // Source and destination may overlap, so the model reads from a snapshot; otherwise it would
    // pick up pixels it had just changed.
    const std::vector<uint8_t> before = model;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int tx = dx + x, ty = dy + y, fx = sx + x, fy = sy + y;
        if (tx < 0 || ty < 0 || tx >= s.stride || ty >= s.height || fx < 0 || fy < 0 || fx >= s.stride ||
            fy >= s.height || !InRegion(clip, tx, ty))
          continue;
        const size_t at = size_t(ty) * s.stride + tx;
        model[at] = RopByte(rop, before[size_t(fy) * s.stride + fx], before[at], pm);
      }
    vga256CopyArea(&s.root->drawable, &s.root->drawable, &t.gc, sx, sy, w, h, dx, dy);
  }
};

// Three bands with gaps, such as columns 300 to 309 in rows 20 to 49. A copy that ignores the clip
// changes pixels in the gaps.
const std::vector<RegionBox> ManyBoxes = {{0, 0, 1000, 20}, {10, 20, 300, 50}, {310, 20, 700, 50},
                                          {0, 50, 450, 100}, {460, 50, 1000, 100}};

TEST(Vga256Blit, WindowCopiesInEveryDirectionAcrossBanks) {
  std::mt19937 rng(61);
  for (Windows windows : {Windows::One, Windows::ReadAndWrite})
    for (size_t bank : BankSizes)
      for (auto [rop, pm] : {std::pair{3u, uint8_t(0xFF)}, std::pair{6u, uint8_t(0xFF)}, std::pair{7u, uint8_t(0xFF)},
                             std::pair{3u, uint8_t(0x0F)}, std::pair{13u, uint8_t(0xFF)}})
        for (auto [dx, dy] : {std::pair{-7, -9}, std::pair{0, -1}, std::pair{5, -1}, std::pair{-1, 0}, std::pair{1, 0},
                              std::pair{-7, 3}, std::pair{0, 1}, std::pair{5, 3}, std::pair{0, 0}}) {
            Case c(bank, windows, rng, ManyBoxes);
            c.t.SetRop(rop, 0, pm);
            // The moves stay on the screen: the destination spans at most columns 13 to 954 and
            // rows 1 to 92, so only the clip holds pixels back. Moving by 0,0 still matters, since
            // xor then clears the clipped area.
            c.Copy(20, 10, 930, 80, 20 + dx, 10 + dy, rop, pm, ManyBoxes);
            ASSERT_EQ(c.s.Memory(), c.model) << "windows " << int(windows) << " bank " << bank << " rop " << rop
                                             << " pm " << int(pm) << " move " << dx << "," << dy;
            ASSERT_TRUE(c.s.GuardsIntact());
          }
}

TEST(Vga256Blit, WindowToPixmapUnderEveryRasterOp) {
  std::mt19937 rng(62);
  for (Windows windows : {Windows::One, Windows::ReadAndWrite})
    for (size_t bank : BankSizes)
      for (unsigned rop = 0; rop < 16; ++rop) {
        // Odd functions run with all planes and even ones with a partial mask, so both paths are
        // met without doubling the cases.
        const uint8_t pm = rop & 1 ? 0xFF : 0xA5;
        // The clip is in the pixmap's coordinates, since the pixmap is the destination here.
        Case c(bank, windows, rng, {{0, 0, 301, 70}});
        c.t.SetRop(rop, 0, pm);
        TestPixmap p(&c.s.screen, 301, 70, 8);
        std::vector<uint8_t> pixels = RandomBytes(size_t(p.pixmap.stride) * 70, rng);
        std::memcpy(p.Bytes(), pixels.data(), pixels.size());
        // Column 0 of the pixmap lies outside the copy and must keep its bytes; column 1 comes
        // from screen column 655. With 4 KiB banks the boundary at byte 28672 falls inside a
        // copied row, at row 28, column 672.
        vga256CopyArea(&c.s.root->drawable, &p.pixmap.drawable, &c.t.gc, 655, 17, 300, 70, 1, 0);
        for (int y = 0; y < 70; ++y)
          for (int x = 0; x < 301; ++x) {
            uint8_t expected = pixels[size_t(y) * p.pixmap.stride + x];
            if (x >= 1 && y < 70 - 0 && 17 + y < Rows)
              expected = RopByte(rop, c.model[size_t(17 + y) * Stride + 655 + x - 1], expected, pm);
            ASSERT_EQ(p.Bytes()[size_t(y) * p.pixmap.stride + x], expected)
                << "bank " << bank << " rop " << rop << " at " << x << "," << y;
          }
        ASSERT_EQ(c.s.Memory(), c.model) << "the screen is only read";
      }
}

// Rows longer than the one-window copier's 4096-byte buffer go in strips,
// and a stride above 4096 bytes still moves at least one row per chunk.
TEST(Vga256Blit, OneWindowCopiesOfRowsWiderThanTheBuffer) {
  std::mt19937 rng(63);
  const int stride = 5000, rows = 14;
  const std::vector<RegionBox> all = {{0, 0, 5000, 14}};
  // 4 KiB banks are left out, as a 5000-byte row is longer than one. At 16 KiB the copy crosses
  // banks, first at row 3, column 1384; at 64 KiB it stays within bank 0.
  for (size_t bank : {size_t(0x4000), size_t(0x10000)})
    for (auto [dx, dy] : {std::pair{3, 1}, std::pair{-3, -1}, std::pair{0, 2}, std::pair{-2, 0}}) {
      Case c(bank, Windows::One, rng, all, stride, rows);
      c.Copy(10, 3, 4600, 8, 10 + dx, 3 + dy, 3, 0xFF, all);
      ASSERT_EQ(c.s.Memory(), c.model) << "bank " << bank << " move " << dx << "," << dy;
      ASSERT_TRUE(c.s.GuardsIntact());
    }
}

TEST(Vga256Blit, MoveBytesMovesExactlyTheRowsBytesEitherWay) {
  for (int width = 1; width <= 12; ++width)
    for (int from = 0; from < 4; ++from)
      for (int to = 0; to < 4; ++to)
        for (int direction : {1, -1}) {
          std::vector<uint8_t> source(64), destination(64, 0xEE);
          // The 64 values are distinct and none equals the 0xEE fill, so a missed, misplaced or
          // extra byte shows up.
          for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 1);
          std::vector<uint8_t> expected = destination;
          for (int r = 0; r < 2; ++r)
            std::memcpy(&expected[size_t(to + 20 * r)], &source[size_t(from + 24 * r)], size_t(width));
          // Moving backwards starts one past the end of the row.
          uint8_t *s = source.data() + from + (direction == 1 ? 0 : width);
          uint8_t *d = destination.data() + to + (direction == 1 ? 0 : width);
          // The last two arguments lead from where one row ends to where the next starts. For
          // width 5 the source step is 19 forwards, but 29 backwards, because the pointer has come
          // back to the row's left edge.
          vga256MoveBytes(direction, s, d, 2, width, 24 - direction * width, 20 - direction * width);
          ASSERT_EQ(destination, expected) << width << " " << from << " " << to << " " << direction;
        }
}

TEST(Vga256Blit, TheProbeSpeedUpsFollowTheFlagsAndTheWindows) {
  // The globals are changed without a bench to restore them, so the test does it; EXPECT lets it
  // reach the end after a mismatch.
  const int saved = TwoBankWindows;
  TwoBankWindows = 0;
  vga256InstallSpeedUps(0x20);
  EXPECT_EQ(Vga256LowLevelProcs.copyBox, vga256CopyBoxOneWindow);
  EXPECT_EQ(Vga256LowLevelProcs.fillBoxesStipple, vga256FillBoxesWordStippleFast);
  EXPECT_EQ(Vga256LowLevelProcs.fillBoxesOpaqueStipple, vga256FillBoxesWordOpaqueStippleFast);
  TwoBankWindows = 1;
  vga256InstallSpeedUps(0);
  EXPECT_EQ(Vga256LowLevelProcs.copyBox, vga256CopyBoxBanked);
  EXPECT_EQ(Vga256LowLevelProcs.fillBoxesStipple, vga256FillBoxesWordStipple);
  EXPECT_EQ(Vga256LowLevelProcs.fillBoxesOpaqueStipple, vga256FillBoxesWordOpaqueStipple);
  TwoBankWindows = saved;
  vga256InstallSpeedUps(0);
}

}  // namespace
