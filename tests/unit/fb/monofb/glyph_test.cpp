// Glyphs in depth-1 drawables against the glyphs of the test fonts: poly
// glyphs that set, clear and invert under every clip, terminal-font image
// text (glyph bits or their inverse over whole cells) at every bit offset,
// the image glyphs, and a plane mask without bit 0 drawing nothing.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/test_fonts.h"
#include "font_library.h"
#include "mi_drawing.h"
#include "monofb_fixture.h"

using namespace monofb_test;

namespace {

using test_fonts::Font;

// Draws text into one random-filled bitmap and compares the whole bitmap, row padding included,
// with a per-pixel model built from the test font. A test picks font and GC state with Use, then
// calls Expect, which sets the clip, validates, fills the bitmap, predicts and draws. The same
// rectangle list feeds both the GC's clip and the model, and an empty list means no client clip in
// both. The last test has no model: it compares two drawing routines with each other.
constexpr int Width = 150, Height = 40;

// The bitmap and GC belong to the bench, which frees them at tear-down. One of each serves a whole
// test, so GC state left by one Use or clip carries over until the next call replaces it.
class MonofbGlyphs : public MonofbBench {
 protected:
  test_fonts::Directory dir;
  std::unique_ptr<test_fonts::LibraryBench> fonts;
  PixmapRecord *bitmap = nullptr;
  GCRecord *gc = nullptr;

  // The bench must be set up first: it zeroes the screen and installs the record size that
  // NewBitmap depends on.
  void SetUp() override {
    MonofbBench::SetUp();
    fonts = std::make_unique<test_fonts::LibraryBench>(dir.path);
    bitmap = Keep(NewBitmap(Width, Height));
    gc = NewGC();
  }
  // The GC still points at a font of the library while the bench frees it, so the library goes
  // last.
  void TearDown() override {
    MonofbBench::TearDown();
    fonts.reset();
  }
  // The fields are written directly, so Change has to report them; they take effect at the next
  // Validate, which Expect runs.
  void Use(const Font &f, unsigned function, int foreground, int background, uint32_t planeMask = ~0u) {
    gc->font = fonts->Open(f.name);
    ASSERT_NE(gc->font, nullptr);
    gc->function = uint8_t(function);
    gc->foreground = uint32_t(foreground);
    gc->background = uint32_t(background);
    gc->planeMask = planeMask;
    Change(gc, GCFunction | GCForeground | GCBackground | GCPlaneMask | GCFont);
  }
  // ClipTo reports the clip change itself, while the ClipNone path has to do so here. The lists go
  // in as unsorted because the boxes of one list can start on different rows.
  void SetClip(const std::vector<WireRectangle> &clip) {
    if (!clip.empty()) return ClipTo(gc, clip, RectanglesUnsorted);
    gc->funcs->ReplaceClip(gc, ClipNone, nullptr, 0);
    Change(gc, GCClipMask);
  }
  // The bounds test comes first because RefBits does not check its indexes. It also keeps the
  // model's padding, columns 150 to 159 of a 160-bit row, as it was, so a stray write there fails
  // the comparison.
  static bool InClip(const std::vector<WireRectangle> &clip, int x, int y) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return false;
    if (clip.empty()) return true;
    for (const WireRectangle &r : clip)
      if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
  }
  // Text through the GC's text operation on random bits, against the model.
  void Expect(const Font &f, const std::vector<int> &codes, int x, int y, bool image,
              const std::vector<WireRectangle> &clip = {}) {
    // The clip must be set before Validate, which acts on pending changes, and the model must be
    // read after the random fill and before the drawing call.
    SetClip(clip);
    Validate(gc, &bitmap->drawable);
    Randomize(bitmap, rng);
    RefBits model = ReadBits(bitmap);
    // At depth 1 only bit 0 of the plane mask counts; without it the model stays equal to the
    // random bits.
    const bool drawsAll = gc->planeMask & 1;
    test_fonts::ForEachTextPixel(f, codes, x, y, image, [&](int px, int py, bool foreground) {
      if (!drawsAll || !InClip(clip, px, py)) return;
      const int source = foreground ? int(gc->foreground & 1) : int(gc->background & 1);
      // Image text stores the colour bit itself. Poly text combines it with the model's current
      // bit: with foreground 1, GXandInverted gives 0 over either value, and GXxor turns 1 into 0
      // and 0 into 1.
      model.Set(px, py, image ? source : RopBit(gc->function, int(gc->foreground & 1), model.Get(px, py)));
    });
    std::vector<uint8_t> characters(codes.begin(), codes.end());
    if (image)
      gc->ops->ImageText8(&bitmap->drawable, gc, x, y, int(characters.size()), characters.data());
    else
      gc->ops->PolyText8(&bitmap->drawable, gc, x, y, int(characters.size()), characters.data());
    EXPECT_TRUE(ReadBits(bitmap) == model) << f.name << " at " << x << "," << y << " clip boxes " << clip.size();
  }
};

// The third list makes bands with different boxes: two in rows 0 to 3, three in rows 4 to 33, and
// two again below. The terminal test picks this list by its index, so the order matters.
const std::vector<std::vector<WireRectangle>> Clips = {
    {},
    {{6, 8, 23, 6}},
    {{0, 0, 7, Height}, {11, 0, 3, Height}, {19, 4, 40, 30}},
    {{45, 0, 50, Height}},
};

TEST_F(MonofbGlyphs, PolyGlyphsSetClearAndInvertUnderEveryClip) {
  const Font prop = test_fonts::Proportional();
  struct Op {
    unsigned function;
    int foreground;
  } ops[] = {{GXcopy, 1}, {GXcopy, 0}, {GXxor, 1}, {GXor, 1}, {GXandInverted, 1}};
  // On one bit these pairs come down to three effects: copy 1 and or 1 set, copy 0 and andInverted
  // 1 clear, xor 1 inverts.
  for (const Op &op : ops) {
    Use(prop, op.function, op.foreground, 0);
    for (const auto &clip : Clips) {
      Expect(prop, test_fonts::Codes("fAz.W|g?"), 3, 15, false, clip);
      Expect(prop, test_fonts::Codes("zf"), 30, 12, false, clip);
    }
    // Only 12 columns and 2 rows remain from this origin, so here the bitmap's own edges do the
    // clipping.
    Expect(prop, test_fonts::Codes("WAW|"), Width - 12, Height - 2, false);
  }
}

TEST_F(MonofbGlyphs, TerminalCellsReplaceTheirBitsAtEveryOffset) {
  for (int w : {4, 5, 6, 8, 9, 32}) {
    const Font cells = test_fonts::Cells(w);
    for (int inverse = 0; inverse < 2; inverse++) {
      Use(cells, GXcopy, !inverse, inverse);
      std::vector<int> codes;
      // The codes stay between 'A' and 'h'; for w 4 they begin E, H, K.
      for (int i = 0; i < 9; i++) codes.push_back('A' + (i * 3 + w) % 40);
      // Against 32-bit words these starts are bit 0, bit 1, the last bit, bit 1 of the next word,
      // and bit 28.
      for (int x : {0, 1, 31, 33, 60}) {
        Expect(cells, codes, x, 12, true);
        Expect(cells, codes, x, 20, true, Clips[2]);  // cut: the general image glyphs
      }
    }
  }
}

TEST_F(MonofbGlyphs, ImageGlyphsFillTheirBoxThenDrawTheGlyphs) {
  const Font prop = test_fonts::Proportional();
  // The background is the opposite of the foreground, so a box left unfilled or a glyph missing
  // from it shows in both rounds.
  for (int foreground = 0; foreground < 2; foreground++) {
    Use(prop, GXxor, foreground, !foreground);  // image text ignores the function
    for (const auto &clip : Clips) {
      Expect(prop, test_fonts::Codes("|fAz.g"), 4, 16, true, clip);
      Expect(prop, test_fonts::Codes("zWf"), Width - 20, Height - 3, true, clip);
    }
  }
}

TEST_F(MonofbGlyphs, APlaneMaskWithoutBitZeroDrawsNothing) {
  const Font prop = test_fonts::Proportional();
  Use(prop, GXcopy, 1, 0, 0xFE);
  Expect(prop, test_fonts::Codes("AWg"), 3, 15, false);
  const Font cells = test_fonts::Cells(8);
  Use(cells, GXcopy, 1, 0, 0xFE);
  Expect(cells, test_fonts::Codes("AWg"), 3, 15, true);
}

TEST_F(MonofbGlyphs, GlyphCodeAndGenericCodeAgree) {
  const Font prop = test_fonts::Proportional();
  Use(prop, GXcopy, 1, 0);
  // The generic code borrows the screen's scratch GC of depth 1.
  screen.scratchGCs[0] = NewGC();
  screen.freeScratchGCs = 0;
  for (const auto &clip : Clips) {
    SetClip(clip);
    Validate(gc, &bitmap->drawable);
    std::vector<uint8_t> text = {'f', 'A', 'z', '.', 'W', '|', 'g'};
    std::vector<CharInfo *> glyphs(text.size());
    // The array is first sized for one glyph per character, then cut to the number the font
    // returned.
    glyphs.resize(FontGlyphsOf(gc->font, text.size(), text.data(), GlyphEncoding::Linear8, glyphs.data()));
    std::vector<RefBits> results;
    for (auto draw : {gc->ops->DrawGlyphs, miDrawGlyphsViaBitmap}) {
      // A new generator with the same seed gives both routines the same starting bits; the bench's
      // own rng would move on between them.
      std::mt19937 same(5);
      Randomize(bitmap, same);
      draw(&bitmap->drawable, gc, 5, 18, unsigned(glyphs.size()), glyphs.data(), nullptr);
      results.push_back(ReadBits(bitmap));
    }
    EXPECT_TRUE(results[0] == results[1]) << "clip boxes " << clip.size();
  }
  // The bench still owns this GC and deletes it at tear-down, so the screen must not keep the
  // pointer.
  screen.scratchGCs[0] = nullptr;
}

}  // namespace
