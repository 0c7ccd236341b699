// Text on the banked 8-bit screen against the glyphs of the test fonts, with
// rows and glyph rows that cross bank ends (4, 16 and 64 KiB windows and a
// stride that is no power of two): the glyph procedures for the copy and
// other raster ops, the fill through a bitmap, and terminal-font image text
// in its default and narrow forms, each checked against a per-pixel model,
// against one another and for stores outside the window.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "address_model.h"
#include "bank.h"
#include "banked_screen.h"
#include "cfb.h"
#include "core/test_fonts.h"
#include "font_library.h"
#include "vga256.h"

namespace vga256_test {
namespace {

using test_fonts::Font;

constexpr uint8_t Foreground = 0xC5, Background = 0x3A;

struct Case {
  size_t bank;
  int stride, height;
};
// 1000-byte rows put bank ends inside rows; 1024-byte rows are what the
// narrow speed-up is granted for.
const Case Cases[] = {{0x1000, 1000, 40}, {0x4000, 1000, 40}, {0x10000, 1000, 80}, {0x1000, 1024, 40}};

class BankedGlyphs : public ::testing::TestWithParam<Case> {
 protected:
  test_fonts::Directory dir;
  std::unique_ptr<test_fonts::LibraryBench> fonts;
  std::unique_ptr<BankedScreen> s;
  std::mt19937 rng{2024};

  void SetUp() override {
    fonts = std::make_unique<test_fonts::LibraryBench>(dir.path);
    s = std::make_unique<BankedScreen>(GetParam().bank, GetParam().stride, GetParam().height);
  }
  void TearDown() override {
    s.reset();
    fonts.reset();
  }
  std::vector<CharInfo *> GlyphsOf(FontRecord *font, const std::vector<int> &codes) {
    std::vector<uint8_t> characters(codes.begin(), codes.end());
    std::vector<CharInfo *> glyphs(codes.size());
    glyphs.resize(FontGlyphsOf(font, characters.size(), characters.data(), GlyphEncoding::Linear8, glyphs.data()));
    return glyphs;
  }
  // Draws with `draw` on freshly randomized video memory; the model of the
  // pixels afterwards compared with the memory.
  template <class Draw>
  std::vector<uint8_t> Expect(TestGC &t, const Font &f, const std::vector<int> &codes, int x, int y, bool image,
                              const std::vector<RegionBox> &clip, Draw draw) {
    s->Load(RandomBytes(size_t(s->stride) * s->height, rng));
    std::vector<uint8_t> model = s->Memory();
    test_fonts::ForEachTextPixel(f, codes, x, y, image, [&](int px, int py, bool foreground) {
      if (px < 0 || py < 0 || px >= s->stride || py >= s->height || !InRegion(clip, px, py)) return;
      uint8_t &d = model[size_t(py) * s->stride + px];
      d = image ? (foreground ? Foreground : Background) : RopByte(t.gc.function, Foreground, d, uint8_t(t.gc.planeMask));
    });
    draw();
    const std::vector<uint8_t> memory = s->Memory();
    int bad = 0;
    for (size_t i = 0; i < memory.size(); i++) bad += memory[i] != model[i];
    EXPECT_EQ(bad, 0) << f.name << " at " << x << "," << y;
    EXPECT_TRUE(s->GuardsIntact());
    return memory;
  }
};

INSTANTIATE_TEST_SUITE_P(Banks, BankedGlyphs, ::testing::ValuesIn(Cases));

const std::vector<std::vector<RegionBox>> Clips(int stride, int height) {
  const int16_t w = int16_t(stride), h = int16_t(height);
  return {{{0, 0, w, h}}, {{90, 3, 103, 9}}, {{0, 0, 94, h}, {97, 0, 99, h}, {101, 2, w, h}}};
}

TEST_P(BankedGlyphs, GlyphsAcrossBankEndsMatchTheModelForEveryRasterOp) {
  const Font prop = test_fonts::Proportional();
  FontRecord *font = fonts->Open(prop.name);
  ASSERT_NE(font, nullptr);
  const std::vector<int> codes = test_fonts::Codes("fAz.W|g?");
  // Rows 4 and 5 of 1000-byte rows hold the end of the first 4 KiB bank.
  for (const auto &clip : Clips(s->stride, s->height)) {
    for (unsigned function : {GXcopy, GXxor, GXand, GXor, GXinvert}) {
      TestGC t(&s->screen, clip);
      t.gc.font = font;
      t.SetRop(function, Foreground, 0xFF);
      auto glyphs = GlyphsOf(font, codes);
      const int x = 88, y = 12;
      Expect(t, prop, codes, x, y, false, clip, [&] {
        const int before = s->BankSwitches();
        (function == GXcopy ? vga256DrawGlyphs : vga256DrawGlyphsAnyRop)(&s->root->drawable, &t.gc, x, y,
                                                                         unsigned(glyphs.size()), glyphs.data(),
                                                                         nullptr);
        // The run is drawn bank by bank: each bank of the screen once.
        EXPECT_LE(s->BankSwitches() - before, int((size_t(s->stride) * s->height - 1) / s->bankSize) + 1);
      });
    }
  }
}

TEST_P(BankedGlyphs, FillThroughABitmapWritesTheForegroundUnderItsOnes) {
  for (int width : {1, 7, 33, 70}) {
    for (int x : {93, 94, 95, 96}) {
      TestPixmap bitmap(&s->screen, width, 9, 1);
      std::vector<std::vector<int>> bits(9, std::vector<int>(size_t(width)));
      for (int r = 0; r < 9; r++)
        for (int c = 0; c < width; c++) {
          bits[size_t(r)][size_t(c)] = int(rng() & 1);
          if (bits[size_t(r)][size_t(c)]) bitmap.words[size_t(r * bitmap.pixmap.stride / 4 + c / 32)] |= 1u << (c % 32);
        }
      TestGC t(&s->screen, {{0, 0, int16_t(s->stride), int16_t(s->height)}});
      t.SetRop(GXcopy, Foreground, 0xFF);
      s->Load(RandomBytes(size_t(s->stride) * s->height, rng));
      std::vector<uint8_t> model = s->Memory();
      const int y = 2;
      for (int r = 0; r < 9; r++)
        for (int c = 0; c < width; c++)
          if (bits[size_t(r)][size_t(c)]) model[size_t(y + r) * s->stride + x + c] = Foreground;
      // More than the bitmap holds is cut to it.
      vga256FillThroughBitmapSolid(&t.gc, &bitmap.pixmap, &s->root->drawable, width + 5, 12, x, y);
      EXPECT_EQ(s->Memory(), model) << width << " at " << x;
      EXPECT_TRUE(s->GuardsIntact());
    }
  }
}

// Two fills through bitmaps over four banks in a row (as the cursor's mask
// and source passes): the second starts in the bank the first ended in and
// walks back, and both write the foreground under their ones.
TEST(BankedCursorPasses, TheSecondFillThroughABitmapStartsWhereTheFirstEnded) {
  BankedScreen s(0x1000, 1024, 40);
  TestGC t(&s.screen, {{0, 0, 1024, 40}});
  const RegionBox start = {0, 0, 1, 1};
  vga256FillBoxesRop(&s.root->drawable, 1, &start, 0x01, 0, Vga256FillCopy);  // bank 0 shown
  std::vector<uint8_t> model = s.Memory();
  TestPixmap mask(&s.screen, 8, 16, 1), source(&s.screen, 8, 16, 1);
  for (int r = 0; r < 16; r++) {
    mask.words[size_t(r * mask.pixmap.stride / 4)] = 0xFF;
    source.words[size_t(r * source.pixmap.stride / 4)] = 0x3Cu >> (r % 3);
  }
  for (auto [bitmap, colour] : {std::pair{&mask, uint8_t(0x11)}, std::pair{&source, uint8_t(0x22)}}) {
    t.SetRop(GXcopy, colour, 0xFF);
    vga256FillThroughBitmapSolid(&t.gc, &bitmap->pixmap, &s.root->drawable, 8, 16, 100, 0);
    for (int r = 0; r < 16; r++)
      for (int c = 0; c < 8; c++)
        if (bitmap->words[size_t(r * bitmap->pixmap.stride / 4)] & (1u << c))
          model[size_t(r) * 1024 + 100 + c] = colour;
  }
  EXPECT_EQ(s.Memory(), model);
  EXPECT_TRUE(s.GuardsIntact());
  EXPECT_EQ(s.BankSwitches(), 6);  // 0 -> 3, then 3 -> 0
}

TEST_P(BankedGlyphs, TerminalTextDefaultAndNarrowGiveTheModelsPixels) {
  for (int w : {4, 5, 6, 8, 9, 16}) {
    const Font cells = test_fonts::Cells(w);
    FontRecord *font = fonts->Open(cells.name);
    ASSERT_NE(font, nullptr);
    for (int length : {1, 4, 5, 9}) {
      std::vector<int> codes;
      for (int i = 0; i < length; i++) codes.push_back('0' + (i * 5 + w) % 40);
      for (int offset = 0; offset < 4; offset++) {
        const auto clips = Clips(s->stride, s->height);
        for (size_t c = 0; c < clips.size(); c++) {
          TestGC t(&s->screen, clips[c]);
          t.gc.font = font;
          t.gc.ops = &vga256TerminalOps;
          // Image text in a clip it fits ignores the function.
          t.SetRop(c == 0 ? GXxor : GXcopy, Foreground, 0xFF);
          t.gc.background = Background;
          auto glyphs = GlyphsOf(font, codes);
          const int x = 88 + offset, y = 12;
          for (auto draw : {vga256DrawImageGlyphsTerminal, vga256DrawImageGlyphsTerminalNarrow})
            Expect(t, cells, codes, x, y, true, clips[c], [&] {
              draw(&s->root->drawable, &t.gc, x, y, unsigned(glyphs.size()), glyphs.data(), nullptr);
            });
        }
      }
    }
  }
}

TEST(BankRowSplit, RowsAreCutWhereBanksEnd) {
  BankedScreen s(0x1000, 1024, 40);
  DestInVideoMemory = 1;
  // Four rows to a 4 KiB bank, starting in the bank's third row.
  EXPECT_EQ(vga256SplitRowsAtBanks(BankTag() + 2 * 1024 + 8, 11), 4);
  EXPECT_EQ(std::vector<int>(BankRowChunks, BankRowChunks + 5), (std::vector<int>{2, 4, 4, 1, 0}));
  DestInVideoMemory = 0;
  EXPECT_EQ(vga256SplitRowsAtBanks(BankTag(), 11), 1);
  EXPECT_EQ(std::vector<int>(BankRowChunks, BankRowChunks + 2), (std::vector<int>{11, 0}));
}

}  // namespace
}  // namespace vga256_test
