// Text in the colour frame buffer at 8, 16 and 32 bits per pixel, against
// the glyphs of the test fonts: PolyText and ImageText through validated
// GCs (the glyph code, the 8-bit any-op and terminal paths, the generic
// fallbacks for wide fonts, patterned fills and partial plane masks) at the
// clip's edges and across several boxes, each compared with a per-pixel
// model and with the generic procedures drawing the same glyphs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cfb.h"
#include "cfb_test_screen.h"
#include "core/test_fonts.h"
#include "font_library.h"
#include "gc.h"
#include "mi_drawing.h"
#include "privates.h"

namespace cfb_test {
namespace {

using test_fonts::Font;

// Typed tests take types, not numbers, so the pixel size is wrapped in one; the fixture reads it
// back as T::value.
template <int N>
struct Bpp {
  static constexpr int value = N;
};

// Model indexes its pixels by Width, so the target pixmap must be created with exactly these
// sizes.
constexpr int Width = 160, Height = 40;
// The bytes of each colour all differ, so a wrong byte or half shows at every depth: the pixels
// are 0x3D and 0x78 at 8 bits, 0x5C3D and 0x5678 at 16.
const uint32_t Foreground = 0x9A7B5C3D, Background = 0x12345678;

// Fixture that draws text through a validated GC and compares the whole pixmap with a model
// computed pixel by pixel. A test calls Use for the font and Set for the drawing values, then
// Expect, which sets the clip, validates, draws and compares.
template <class T>
class Glyphs : public ::testing::Test {
 protected:
  static constexpr int PSZ = T::value;
  test_fonts::Directory dir;
  Screen<PSZ> s;
  std::unique_ptr<test_fonts::LibraryBench> fonts;
  PixmapRecord *target = nullptr;
  GCRecord *gc = nullptr;

  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    fonts = std::make_unique<test_fonts::LibraryBench>(dir.path);
    target = s.screen.CreatePixmap(&s.screen, Width, Height, PSZ);
    ASSERT_NE(target, nullptr);
    gc = NewScratchGC(&s.screen, PSZ);
    ASSERT_NE(gc, nullptr);
  }
  // The GC holds a font of the library, so it is released before the library closes.
  void TearDown() override {
    ReleaseGC(gc, 0);
    s.screen.FreePixmap(target);
    fonts.reset();
  }

  // Only records the font in the GC; the text procedures for it are chosen at the next validation.
  FontRecord *Use(const Font &f) {
    FontRecord *font = fonts->Open(f.name);
    EXPECT_NE(font, nullptr) << f.name;
    const uintptr_t value = reinterpret_cast<uintptr_t>(font);
    EXPECT_EQ(ApplyGCValueList(gc, GCFont, &value, true).error, 0);
    return font;
  }
  // The array follows the order of the mask bits, fill style last. Both colours are set again on
  // each call, and whatever the caller leaves out goes back to all planes and a solid fill.
  void Set(unsigned function, uint32_t planeMask = ~0u, unsigned fill = FillSolid) {
    const uint32_t values[] = {function, planeMask, Foreground, Background, fill};
    ASSERT_EQ(ChangeGCValues(gc, GCFunction | GCPlaneMask | GCForeground | GCBackground | GCFillStyle, values).error, 0);
  }
  void Clip(std::vector<WireRectangle> rects) {
    if (rects.empty()) {
      // An empty list means no clip at all, as it does in InClip. Passing zero rectangles on to
      // SetGCClipRectangles would instead clip everything away.
      const uint32_t none = 0;
      ChangeGCValues(gc, GCClipMask, &none);
    } else {
      SetGCClipRectangles(gc, 0, 0, int(rects.size()), rects.data(), OrderingUnsorted);
    }
  }
  static bool InClip(const std::vector<WireRectangle> &rects, int x, int y) {
    // The pixmap's own edges come first, because they cut the text even without a clip. Rectangles
    // exclude their far edges: {6, 8, 23, 6} covers x 6 to 28 and y 8 to 13.
    if (x < 0 || y < 0 || x >= Width || y >= Height) return false;
    if (rects.empty()) return true;
    for (const WireRectangle &r : rects)
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  }
  // The pixels as the model has them after text drawn from (x, y).
  std::vector<uint32_t> Model(const std::vector<uint32_t> &before, const Font &f, const std::vector<int> &codes,
                              int x, int y, bool image, const std::vector<WireRectangle> &clip, unsigned function,
                              uint32_t planeMask) {
    std::vector<uint32_t> model = before;
    test_fonts::ForEachTextPixel(f, codes, x, y, image, [&](int px, int py, bool foreground) {
      if (!InClip(clip, px, py)) return;
      uint32_t &d = model[size_t(py) * Width + px];
      // Image text is modelled as a copy to all planes, whatever function and planeMask were
      // passed, so image tests must keep the GC's plane mask full. The old value is read from the
      // model itself, so a pixel reported twice is merged twice; under GXxor it would cancel out.
      d = image ? Merge<PSZ>(GXcopy, foreground ? Foreground : Background, d, ~0u)
                : Merge<PSZ>(int(function), Foreground, d, planeMask);
    });
    return model;
  }
  // Draws the text through the GC's text operation and compares.
  void Expect(const Font &f, const std::vector<int> &codes, int x, int y, bool image,
              const std::vector<WireRectangle> &clip = {}, unsigned function = GXcopy, uint32_t planeMask = ~0u,
              uint32_t seed = 7) {
    // The function and planeMask arguments reach only the model. The GC must already have the same
    // values from Set, or the comparison fails.
    Clip(clip);
    ValidateGCForDrawable(&target->drawable, gc);
    // Noise under the text shows pixels left undrawn as well as pixels touched outside the clip.
    // It must be in place before the snapshot, which is the model's starting point.
    Randomize<PSZ>(target, seed);
    const std::vector<uint32_t> before = Snapshot<PSZ>(target);
    std::vector<uint8_t> characters(codes.begin(), codes.end());
    if (image)
      gc->ops->ImageText8(&target->drawable, gc, x, y, int(characters.size()), characters.data());
    else
      gc->ops->PolyText8(&target->drawable, gc, x, y, int(characters.size()), characters.data());
    EXPECT_EQ(CountDifferences<PSZ>(target, Model(before, f, codes, x, y, image, clip, function, planeMask)), 0)
        << f.name << " at " << x << "," << y << " image " << image << " clip boxes " << clip.size();
  }
  std::vector<CharInfo *> GlyphsOf(const std::vector<int> &codes) {
    std::vector<uint8_t> characters(codes.begin(), codes.end());
    std::vector<CharInfo *> glyphs(codes.size());
    // The list starts with room for every code and is then cut to the number of glyphs the font
    // returned. The GC must already have its font.
    glyphs.resize(FontGlyphsOf(gc->font, characters.size(), characters.data(), GlyphEncoding::Linear8, glyphs.data()));
    return glyphs;
  }
};

using Depths = ::testing::Types<Bpp<8>, Bpp<16>, Bpp<32>>;
TYPED_TEST_SUITE(Glyphs, Depths);


// Clips that cut the text: one box through its middle, boxes with gaps in
// one band, a box the text only touches, one wholly to its left.
const std::vector<std::vector<WireRectangle>> Clips = {
    {},
    {{6, 8, 23, 6}},
    {{0, 0, 7, Height}, {11, 0, 3, Height}, {19, 4, 40, 30}},
    {{45, 0, 50, Height}},
    {{0, 0, 2, Height}},
};

TYPED_TEST(Glyphs, PolyTextMatchesTheGlyphsUnderEveryClip) {
  const Font prop = test_fonts::Proportional();
  this->Use(prop);
  this->Set(GXcopy);
  for (const auto &clip : Clips) {
    this->Expect(prop, test_fonts::Codes("fAz.W|g?"), 3, 15, false, clip);
    {
      SCOPED_TRACE("ink left of the first origin");
      this->Expect(prop, test_fonts::Codes("zf"), 3, 12, false, clip);
    }
    {
      SCOPED_TRACE("missing characters: the default one");
      // Codes 1 and 0xFF have no glyph in the font, so the default character is expected in their
      // places, between characters that do exist.
      this->Expect(prop, {1, 'A', 0xFF, ' ', 'A'}, 20, 30, false, clip);
    }
  }
  {
    SCOPED_TRACE("off the right and bottom");
    // The origin is 12 pixels from the right edge and the baseline 2 rows from the bottom, so the
    // text runs off both edges at once.
    this->Expect(prop, test_fonts::Codes("WAW|"), Width - 12, Height - 2, false);
  }
  {
    SCOPED_TRACE("far right: nothing");
    // The origin is 67 below the largest signed 16-bit value, and the one on the left 8 above the
    // smallest, so a position that wrapped round could land back in the pixmap. The model rejects
    // every pixel out there, which leaves the noise as the expected result.
    this->Expect(prop, test_fonts::Codes("WWWWWWWWWW"), 32700, 15, false);
  }
  {
    SCOPED_TRACE("far left: nothing");
    this->Expect(prop, test_fonts::Codes("WWWWWWWWWW"), -32760, 15, false);
  }
}

TYPED_TEST(Glyphs, AnItalicGlyphsOverhangIsClippedToo) {
  const Font prop = test_fonts::Proportional();
  this->Use(prop);
  this->Set(GXcopy);
  // The f's ink ends past the z's: a clip ending there must cut it.
  this->Expect(prop, test_fonts::Codes("fz"), 10, 15, false, {{7, 0, 7, Height}});
  // Both clips end before x 14. Here the f stands alone, so no following glyph widens the text's
  // extent and the overhang itself has to trigger the clipping.
  this->Expect(prop, test_fonts::Codes("f"), 10, 15, false, {{0, 0, 14, Height}});
}

TYPED_TEST(Glyphs, OtherRasterOpsPlaneMasksAndFillsMatchTheModel) {
  const Font prop = test_fonts::Proportional();
  this->Use(prop);
  for (unsigned function : {GXxor, GXand, GXor, GXcopyInverted, GXset}) {
    this->Set(function);
    this->Expect(prop, test_fonts::Codes("fAz.Wg"), 3, 15, false, {}, function);
    // Once without a clip and once across three boxes, since validation can choose different code
    // for each.
    this->Expect(prop, test_fonts::Codes("fAz.Wg"), 3, 15, false, Clips[2], function);
  }
  // The mask keeps half of every byte, so it is partial at each of the three depths.
  this->Set(GXcopy, 0x0F0F0F0F);
  this->Expect(prop, test_fonts::Codes("AWg"), 5, 20, false, Clips[1], GXcopy, 0x0F0F0F0F);
}

TYPED_TEST(Glyphs, WideFontsDrawThroughTheGenericCode) {
  const Font wide = test_fonts::Wide();
  this->Use(wide);
  this->Set(GXcopy);
  // Use and Set only mark changes; the table shows the choice for the wide font after this.
  ValidateGCForDrawable(&this->target->drawable, this->gc);
  EXPECT_EQ(this->gc->ops->DrawGlyphs, miDrawGlyphsViaBitmap);
  for (const auto &clip : Clips) {
    this->Expect(wide, test_fonts::Codes("MiM"), 2, 10, false, clip);
    this->Expect(wide, test_fonts::Codes("iMi"), 2, 10, true, clip);
  }
}

TYPED_TEST(Glyphs, ImageTextFillsTheFontsRowsAndDrawsTheGlyphsOnTop) {
  const Font prop = test_fonts::Proportional();
  this->Use(prop);
  this->Set(GXcopy);
  for (const auto &clip : Clips) this->Expect(prop, test_fonts::Codes("|fAz.g"), 4, 16, true, clip);
  // The model still expects plain Foreground on Background here, so any trace of the xor or the
  // tile is a difference.
  this->Set(GXxor, ~0u, FillTiled);  // image text ignores the function and fill
  this->Expect(prop, test_fonts::Codes("Ag|"), 4, 16, true);
  // GXset copies all ones: the text drawn after image text still does.
  this->Set(GXset);
  this->Expect(prop, test_fonts::Codes("Ag|"), 4, 16, true);
  // Must follow the image text directly: had that left its own colour words in the GC, these
  // glyphs would come out in Foreground instead of all ones.
  this->Expect(prop, test_fonts::Codes("Ag|"), 4, 16, false, {}, GXset);
}

TYPED_TEST(Glyphs, TerminalCellsAtEveryOffsetAndLength) {
  for (int w : {4, 5, 6, 7, 8, 9, 12, 16, 32}) {
    const Font cells = test_fonts::Cells(w);
    this->Use(cells);
    this->Set(GXcopy);
    for (int length = 1; length <= 9; length++) {
      std::vector<int> codes;
      // Steps of 7 give neighbouring cells different characters, so swapped or repeated cells
      // show. Width 4 starts with E, L, S.
      for (int i = 0; i < length; i++) codes.push_back('A' + (i * 7 + w) % 50);
      // Starting at x 4 to 7 covers all four byte positions within a 32-bit word at 8 bits per
      // pixel, and both halves at 16.
      for (int offset = 0; offset < 4; offset++) {
        // The seed depends on width and length, so the noise differs from one combination to the
        // next.
        this->Expect(cells, codes, 4 + offset, 12, true, {}, GXcopy, ~0u, uint32_t(w * 100 + length));
        this->Expect(cells, codes, 4 + offset, 12, true, Clips[2], GXcopy, ~0u, uint32_t(w + length));
      }
    }
    // Image text whatever the GC's function and fill, also where the clip
    // cuts it.
    this->Set(GXxor, ~0u, FillTiled);
    this->Expect(cells, test_fonts::Codes("ABCDE"), 5, 12, true);
    this->Expect(cells, test_fonts::Codes("ABCDE"), 5, 12, true, Clips[1]);
  }
}

TYPED_TEST(Glyphs, TheGlyphCodeAndTheGenericCodeDrawTheSamePixels) {
  const Font prop = test_fonts::Proportional();
  this->Use(prop);
  this->Set(GXcopy);
  for (const auto &clip : Clips) {
    this->Clip(clip);
    ValidateGCForDrawable(&this->target->drawable, this->gc);
    std::vector<CharInfo *> glyphs = this->GlyphsOf(test_fonts::Codes("fAz.W|g?z"));
    std::vector<std::vector<uint32_t>> results;
    // The procedures are read after validation, because the table's choice may change with the
    // clip. The order matters: results 0 and 1 are the glyph pair, 2 and 3 the image pair compared
    // below.
    for (auto draw : {this->gc->ops->DrawGlyphs, miDrawGlyphsViaBitmap, this->gc->ops->DrawImageGlyphs,
                      miDrawImageGlyphsGeneric}) {
      // The same seed before each drawing gives all four the same starting pixels; without it the
      // results could not be compared.
      Randomize<TestFixture::PSZ>(this->target, 99);
      // Called directly with glyphs already looked up, so this compares the glyph procedures
      // alone, without the text operations that Expect goes through.
      draw(&this->target->drawable, this->gc, 6, 18, unsigned(glyphs.size()), glyphs.data(), nullptr);
      results.push_back(Snapshot<TestFixture::PSZ>(this->target));
    }
    EXPECT_EQ(results[0], results[1]) << "glyphs, clip boxes " << clip.size();
    EXPECT_EQ(results[2], results[3]) << "image glyphs, clip boxes " << clip.size();
  }
}

}  // namespace
}  // namespace cfb_test
