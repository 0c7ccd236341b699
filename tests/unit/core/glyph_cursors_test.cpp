// Glyph cursors made from the test fonts on a colour frame-buffer screen:
// the image drawn from the glyph against the font file's rows, the metrics
// rule for bearings left of the origin and ink right of it, the all-ones
// mask without a mask font, the image shared by equal glyph cursors and its
// reference counts, an inkless glyph, and the refused characters and fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/font_bench.h"
#include "cursor.h"
#include "fb/cfb/cfb_test_screen.h"
#include "font_library.h"

namespace {

using test_fonts::Font;

int Prepared = 0, Released = 0;

class GlyphCursors : public font_bench::FontBench {
 protected:
  void SetUp() override {
    FontBench::SetUp();
    ASSERT_TRUE(frameBuffer.prepared);
    frameBuffer.screen.PrepareCursor = [](ScreenRecord *, CursorRecord *) { return ++Prepared > 0; };
    frameBuffer.screen.ReleaseCursorImage = [](ScreenRecord *, CursorRecord *) { return ++Released > 0; };
    Prepared = Released = 0;
    ASSERT_EQ(Open(Id(1), prop.name), 0);
    ASSERT_EQ(Open(Id(2), test_fonts::Cells(8).name), 0);
  }
  ErrorReport Make(uint32_t font, unsigned c, uint32_t maskFont, unsigned maskChar, CursorRecord **cursor,
                   const CursorColours &colours = {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF}) {
    *cursor = nullptr;
    return MakeGlyphCursor(font, c, maskFont, maskChar, colours, cursor);
  }
  static bool Bit(const uint8_t *bitmap, int width, int x, int y) {
    return (bitmap[y * CursorBitmapRowBytes(width) + x / 8] >> (x % 8)) & 1;
  }
  // The bitmap against the glyph's rows placed at the image's hot spot less
  // the glyph's own offset from the origin; the pad bits are clear.
  static void ExpectGlyph(const CursorBits &bits, const uint8_t *bitmap, const test_fonts::Glyph &g) {
    const int left = bits.hotX + g.LeftBearing(), top = bits.hotY - g.Ascent();
    for (int y = 0; y < bits.height; y++)
      for (int x = 0; x < int(CursorBitmapRowBytes(bits.width)) * 8; x++) {
        const int gx = x - left, gy = y - top;
        const bool ink = x < bits.width && gy >= 0 && gy < g.Height() && gx >= 0 && gx < g.Width() &&
                         g.rows[size_t(gy)][size_t(gx)] == '#';
        ASSERT_EQ(Bit(bitmap, bits.width, x, y), ink) << char(g.code) << " at " << x << "," << y;
      }
  }
  Font prop = test_fonts::Proportional();
  cfb_test::Screen<8> frameBuffer;
};

TEST_F(GlyphCursors, TheImageIsTheGlyphWithItsOriginAsTheHotSpot) {
  struct Case {
    char c;
    int width, height, hotX, hotY;
  } cases[] = {
      {'A', 5, 7, 0, 7},
      {'g', 5, 9, 0, 6},   // below the baseline: the hot spot is the origin
      {'f', 6, 10, 1, 8},  // ink left of the origin
      {'|', 2, 14, 0, 10}, // a positive left bearing widens the image, hot x 0
      {'z', 4, 5, 3, 5},   // ink mostly left of the origin
  };
  for (const Case &c : cases) {
    CursorRecord *cursor;
    ASSERT_EQ(Make(Id(1), uint8_t(c.c), 0, 0, &cursor).error, 0) << c.c;
    const CursorBits &bits = *cursor->bits;
    EXPECT_EQ(bits.width, c.width) << c.c;
    EXPECT_EQ(bits.height, c.height) << c.c;
    EXPECT_EQ(bits.hotX, c.hotX) << c.c;
    EXPECT_EQ(bits.hotY, c.hotY) << c.c;
    ExpectGlyph(bits, bits.source, *prop.Find(c.c));
    // Without a mask font the mask is every pixel of the image.
    for (int y = 0; y < bits.height; y++)
      for (int x = 0; x < int(CursorBitmapRowBytes(bits.width)) * 8; x++)
        ASSERT_EQ(Bit(bits.mask, bits.width, x, y), x < bits.width) << c.c << " at " << x << "," << y;
    ReleaseCursor(cursor, 0);
  }
  EXPECT_EQ(Prepared, 5);
  EXPECT_EQ(Released, 5);
}

TEST_F(GlyphCursors, EqualGlyphCursorsShareOneImageUntilTheLastGoes) {
  FontRecord *font = FontOf(Id(1));
  const int fontReferences = FontReferenceCount(font);
  CursorRecord *black, *red, *other;
  ASSERT_EQ(Make(Id(1), 'A', Id(1), 'W', &black).error, 0);
  ASSERT_EQ(Make(Id(1), 'A', Id(1), 'W', &red, {0xFFFF, 0, 0, 0, 0, 0}).error, 0);
  ASSERT_EQ(Make(Id(1), 'A', Id(1), '?', &other).error, 0);
  EXPECT_EQ(black->bits, red->bits);
  EXPECT_NE(other->bits, black->bits);
  EXPECT_EQ(black->bits->refCount, 2);
  EXPECT_EQ(red->foreRed, 0xFFFF);
  EXPECT_EQ(SharedGlyphImageCount(), 2);
  EXPECT_EQ(FontReferenceCount(font), fontReferences + 2);
  // With a mask font the image takes the mask glyph's size and hot spot.
  EXPECT_EQ(black->bits->width, 9);
  EXPECT_EQ(black->bits->height, 7);
  ExpectGlyph(*black->bits, black->bits->mask, *prop.Find('W'));
  ReleaseCursor(black, 0);
  EXPECT_EQ(red->bits->refCount, 1);
  EXPECT_EQ(SharedGlyphImageCount(), 2);
  ReleaseCursor(red, 0);
  ReleaseCursor(other, 0);
  EXPECT_EQ(SharedGlyphImageCount(), 0);
  EXPECT_EQ(FontReferenceCount(font), fontReferences);
  // Glyphs of two fonts are one block with the cursor, never shared.
  CursorRecord *mixed;
  ASSERT_EQ(Make(Id(1), 'A', Id(2), 'A', &mixed).error, 0);
  EXPECT_EQ(mixed->bits->refCount, -1);
  EXPECT_EQ(SharedGlyphImageCount(), 0);
  ReleaseCursor(mixed, 0);
}

TEST_F(GlyphCursors, AnInklessGlyphGivesAnEmptyCursor) {
  CursorRecord *cursor;
  ASSERT_EQ(Make(Id(1), ' ', 0, 0, &cursor).error, 0);
  const CursorBits &bits = *cursor->bits;
  EXPECT_EQ(bits.width, 1);
  EXPECT_EQ(bits.height, 1);
  EXPECT_FALSE(Bit(bits.mask, 1, 0, 0));
  ReleaseCursor(cursor, 0);
}

TEST_F(GlyphCursors, MissingFontsAndCharactersAreRefusedWithTheirValues) {
  struct Case {
    uint32_t font;
    unsigned c;
    uint32_t maskFont;
    unsigned maskChar;
    int error;
    uint32_t value;
  } cases[] = {
      {Id(9), 'A', 0, 0, ErrorBadFont, Id(9)},
      {Id(1), 'A', Id(9), 'A', ErrorBadFont, Id(9)},
      {Id(1), 0x141, 0, 0, ErrorBadValue, 0x141},  // beyond the font's columns
      {Id(1), 'A', Id(2), 0x200, ErrorBadValue, 0x200},
  };
  for (const Case &c : cases) {
    CursorRecord *cursor;
    EXPECT_EQ(Make(c.font, c.c, c.maskFont, c.maskChar, &cursor), (ErrorReport{c.error, c.value})) << c.c;
    EXPECT_EQ(cursor, nullptr);
  }
  EXPECT_EQ(Prepared, 0);
  EXPECT_EQ(SharedGlyphImageCount(), 0);
}

}  // namespace
