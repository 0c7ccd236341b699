// Text extents and alignment against hand-worked values with the fixture
// default font, the generated Roman fonts measured the same way, and the
// references text-font entries hold on fonts through CloseFont.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace pex_test {
namespace {

constexpr uint8_t OpenFont = 88, CloseFont = 89;

struct Extent {
  float llx, lly, urx, ury, cx, cy;
};

// Strings of one 8-bit encoding each, in the server's byte order.
std::vector<uint8_t> Strings(const std::vector<std::string> &texts, uint16_t characterSet = 1) {
  std::vector<uint8_t> out;
  for (const std::string &text : texts) {
    uint8_t head[12] = {};
    PEXStore32(head, 1);
    PEXStore16(head + 4, characterSet);
    PEXStore16(head + 10, uint16_t(text.size()));
    out.insert(out.end(), head, head + 12);
    out.insert(out.end(), text.begin(), text.end());
    out.resize(PEXPadded(out.size()), 0);
  }
  return out;
}

std::vector<Extent> Measure(const ddTextFontEntry &entry, std::vector<uint8_t> strings, uint32_t count,
                            ddTextAttributes attributes = {0, 1, 0, 100, {0, 0}}) {
  PEXReplyBuffer *reply = PEXStartReply();
  uint32_t bad = 0;
  EXPECT_EQ(ddCheckTextStrings(strings.data(), strings.size(), count, &bad), 0);
  EXPECT_EQ(ddQueryTextExtents(entry, attributes, strings.data(), strings.size(), count, reply), 0);
  std::vector<Extent> extents(reply->dataLength / sizeof(Extent));
  std::memcpy(extents.data(), reply->data + PEXReplyHeaderSize, extents.size() * sizeof(Extent));
  return extents;
}

void ExpectExtent(const Extent &e, Extent want, const char *what) {
  EXPECT_FLOAT_EQ(e.llx, want.llx) << what;
  EXPECT_FLOAT_EQ(e.lly, want.lly) << what;
  EXPECT_FLOAT_EQ(e.urx, want.urx) << what;
  EXPECT_FLOAT_EQ(e.ury, want.ury) << what;
  EXPECT_FLOAT_EQ(e.cx, want.cx) << what;
  EXPECT_FLOAT_EQ(e.cy, want.cy) << what;
}

class PexText : public PexTestScreen {};

TEST_F(PexText, ExtentsOfTheFixtureFont) {
  const ddTextFontEntry &entry = ddDefaultTextFontEntry();
  // One glyph of advance 70 in path 0, alignment Normal: top 100, bottom -25.
  auto e = Measure(entry, Strings({"A"}), 1);
  ASSERT_EQ(e.size(), 1u);
  ExpectExtent(e[0], {0, -25, 70, 100, 70, 0}, "A");
  // Height 50 halves everything; expansion 2 doubles the advance.
  ExpectExtent(Measure(entry, Strings({"A"}), 1, {0, 2, 0, 50, {0, 0}})[0], {0, -12.5f, 70, 50, 70, 0}, "scaled");
  // Half and Centre: the middle at x 0, 50 font units at y 0.
  ExpectExtent(Measure(entry, Strings({"A"}), 1, {0, 1, 0, 100, {3, 2}})[0], {-35, -75, 35, 50, 35, 0}, "half");
  // Codes beyond the first and last glyph measure as glyph 42 (advance 60);
  // spacing 0.1 puts 10 units between characters.
  ExpectExtent(Measure(entry, Strings({"\x0a" "B"}), 1, {0, 1, 0.1f, 100, {0, 0}})[0],
               {0, -25, 130, 100, 130, 0}, "defaults");
  // Path 1 (left): Normal aligns on the right end.
  ExpectExtent(Measure(entry, Strings({"AA"}), 1, {1, 1, 0, 100, {0, 0}})[0], {-140, -25, 0, 100, -140, 0}, "left");
  // Path 3 (down): the width centred, Normal aligns on the top.
  ExpectExtent(Measure(entry, Strings({"A"}), 1, {3, 1, 0, 100, {0, 0}})[0], {-35, -125, 35, 0, 0, -125}, "down");
  // Alignments outside their ranges count as Normal.
  ExpectExtent(Measure(entry, Strings({"A"}), 1, {0, 1, 0, 100, {9, 7}})[0], {0, -25, 70, 100, 70, 0}, "beyond");
  // Two strings, in order; a string of character set 0 is measured with set 1
  // and written back as 1.
  auto strings = Strings({"A", "AA"}, 0);
  auto two = Measure(entry, strings, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_FLOAT_EQ(two[1].urx, 140);
  std::vector<uint8_t> again = strings;
  PEXReplyBuffer *reply = PEXStartReply();
  ASSERT_EQ(ddQueryTextExtents(entry, {0, 1, 0, 100, {0, 0}}, again.data(), again.size(), 2, reply), 0);
  EXPECT_EQ(PEXLoad16(again.data() + 4), 1);
}

TEST_F(PexText, AFontWithoutSlot42SkipsWhatItCannotDraw) {
  FixtureFont small;
  small.slots = 40;
  small.glyphs[33] = Square(50);
  fonts.Write("small.pho", small.Bytes());
  auto *font = static_cast<ddPEXFont *>(ServerAllocZeroed(sizeof(ddPEXFont)));
  ASSERT_EQ(ddOpenPEXFont(5, "small", font), 0);
  EXPECT_EQ(ddGlyphForCode(font->fontInfo, 39), nullptr);
  ddTextFontEntry entry = {};
  ddSetTextFontEntry(&entry, 1, &font);
  auto e = Measure(entry, Strings({"zz"}), 1);
  ExpectExtent(e[0], {0, 0, 0, 0, 0, 0}, "only skipped characters");
  ddReleaseTextFontEntry(&entry);
  ddFreePEXFont(font);
}

TEST_F(PexText, StringsAreCheckedBeforeTheyAreMeasured) {
  std::vector<uint8_t> strings = Strings({"AB"});
  uint32_t bad = 0;
  EXPECT_EQ(ddCheckTextStrings(strings.data(), strings.size(), 2, &bad), ErrorBadLength);
  EXPECT_EQ(ddCheckTextStrings(strings.data(), strings.size() - 1, 1, &bad), ErrorBadLength);
  PEXStore32(strings.data(), UINT32_MAX);
  EXPECT_EQ(ddCheckTextStrings(strings.data(), strings.size(), 1, &bad), ErrorBadLength);
  strings = Strings({"AB"});
  strings[6] = 3;  // a width of no size
  EXPECT_EQ(ddCheckTextStrings(strings.data(), strings.size(), 1, &bad), ErrorBadValue);
  EXPECT_EQ(bad, 3u);
}

// The fonts the build writes beside the program (the unit tests run from a
// folder beside it).
std::string GeneratedFontDirectory() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? size_t(n) : 0);
  return path.substr(0, path.rfind('/')) + "/../fonts/PEX";
}

TEST_F(PexText, TheGeneratedRomanFonts) {
  setenv("PEX_FONTPATH", GeneratedFontDirectory().c_str(), 1);
  PEXFontFiles.directoryKnown = false;
  struct Opened {
    ddPEXFont *font = static_cast<ddPEXFont *>(ServerAllocZeroed(sizeof(ddPEXFont)));
    ~Opened() { ddFreePEXFont(font); }
  } mono, proportional;
  ASSERT_EQ(ddOpenPEXFont(7, "Roman_M", mono.font), 0) << GeneratedFontDirectory();
  ASSERT_EQ(ddOpenPEXFont(5, "ROMAN", proportional.font), 0);
  for (ddPEXFont *font : {mono.font, proportional.font}) {
    const ddPEXFontInfo *info = font->fontInfo;
    EXPECT_EQ(info->numGlyphs, 128u);
    EXPECT_EQ(info->firstGlyph, 33u);
    EXPECT_EQ(info->allExist, 1);
    for (uint32_t code = 0; code < 32; code++) EXPECT_EQ(info->glyphs[code], nullptr) << code;
    // 'H' stands on the baseline and reaches the cap line.
    const miVertexListSet &h = info->glyphs['H']->strokes;
    float low = 1e9f, high = -1e9f;
    for (uint32_t s = 0; s < h.numLists; s++)
      for (uint32_t i = 0; i < h.lists[s].numPoints; i++) {
        auto *p = reinterpret_cast<const ddCoord2D *>(h.lists[s].points) + i;
        low = std::min(low, p->y), high = std::max(high, p->y);
      }
    EXPECT_FLOAT_EQ(low, 0);
    EXPECT_FLOAT_EQ(high, 100);
  }
  EXPECT_STREQ(mono.font->fontInfo->name, "Roman_M");
  ddTextFontEntry entry = {};
  ddPEXFont *both[] = {mono.font, proportional.font};
  ddSetTextFontEntry(&entry, 2, both);
  // Monospaced: "Wi" as wide as "ii"; proportional: "W" wider than "i".
  auto m = Measure(entry, Strings({"Wi", "ii"}), 2);
  EXPECT_FLOAT_EQ(m[0].urx, m[1].urx);
  EXPECT_FLOAT_EQ(m[0].urx, 2 * mono.font->fontInfo->glyphs['W']->advance);
  auto p = Measure(entry, Strings({"W", "i"}, 2), 2);
  EXPECT_GT(p[0].urx, 2 * p[1].urx);
  EXPECT_FLOAT_EQ(p[0].lly, proportional.font->fontInfo->bottom);
  ddReleaseTextFontEntry(&entry);
}

TEST_F(PexText, EntriesHoldTheirFontsThroughCloseFont) {
  TestClient &c = client(0);
  uint32_t id = c.Id(7);
  ASSERT_EQ(Pex(c, OpenFont, Body(c).Card32(id).Card32(7).Card32(0x616d6f72).Card32(0x006d5f6e)), 0);  // "roman_m"
  auto *font = static_cast<ddPEXFont *>(FindResourceByType(id, PEX.fontType));
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font, PEX.defaultFont);
  ddTextFontEntry entry = {};
  ddPEXFont *fonts2[] = {font, PEX.defaultFont};
  ddSetTextFontEntry(&entry, 2, fonts2);
  EXPECT_EQ(font->fontInfo->refCount, 1u);
  EXPECT_EQ(entry.fonts[1], nullptr);  // the default font is no counted reference
  EXPECT_EQ(ddTextFontOf(entry, 1), PEX.defaultFont);
  EXPECT_EQ(PEX.defaultFont->fontInfo->refCount, 0u);
  ASSERT_EQ(Pex(c, CloseFont, Body(c).Card32(id)), 0);
  EXPECT_EQ(FindResourceByType(id, PEX.fontType), nullptr);
  // Still measurable through the entry, then freed with its last reference.
  EXPECT_EQ(font->id, PEXAlreadyFreed);
  EXPECT_FLOAT_EQ(Measure(entry, Strings({"A"}), 1)[0].urx, 70);
  ddReleaseTextFontEntry(&entry);
  EXPECT_EQ(entry.numFonts, 1u);
  // Closing twice: the second finds no font.
  EXPECT_EQ(Pex(c, CloseFont, Body(c).Card32(id)), PEXErrorCode(PEXFontError));
  EXPECT_EQ(c.record.errorValue, id);
}

}  // namespace
}  // namespace pex_test
