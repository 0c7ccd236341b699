// PEX font files: name patterns, the font directory, reading fixture files
// field by field, hostile counts and names refused without overrunning or
// over-allocating, and the cache of loaded infos that listing reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "allocator.h"
#include "atoms.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/pex_test_screen.h"
#include "options.h"

namespace pex_test {
namespace {

TEST(PexFontNames, PatternsMatchInLowerCase) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"r*m?n", "roman", true},     {"r*m?n", "romans", false}, {"*", "roman_m", true},
      {"*", "", true},              {"?oman_m", "roman_m", true}, {"?oman_m", "oman_m", false},
      {"roman", "roman", true},     {"roman", "roma", false},   {"a*b*c", "axxbyyc", true},
      {"a*b*c", "acb", false},      {"ab*ba", "aba", false},    {"ab*ba", "abba", true},
      {"**", "x", true},            {"*m*", "roman_m", true},   {"*q*", "roman_m", false},
      {"r*?", "r", false},          {"roman*", "roman", true},
  };
  for (const Case &c : cases) {
    // The pattern is lowered and split before the match, and the names in the table are in lower
    // case already. "ab*ba" fails on "aba" because the parts around the star may not share the b:
    // 2 + 2 characters need a name of at least 4.
    std::string lower = PEXLowerLatin1(c.pattern);
    EXPECT_EQ(miMatchFontPattern(c.name, lower, miSplitFontPattern(lower)), c.match) << c.pattern << " " << c.name;
  }
  // Latin-1 capitals lie 0x20 below their small letters, so 0xc0 becomes 0xe0 and 0xde becomes
  // 0xfe; 0xd7 is the multiplication sign and stays.
  EXPECT_EQ(PEXLowerLatin1("ROMAN_M\xc0\xd7\xde"), "roman_m\xe0\xd7\xfe");
  std::string stem;
  // The suffix has to be ".pho" exactly, dot and case included, while the stem comes back in lower
  // case.
  EXPECT_TRUE(ddStripPhoSuffix("Roman_M.pho", &stem));
  EXPECT_EQ(stem, "roman_m");
  EXPECT_FALSE(ddStripPhoSuffix("roman.PHO", &stem));
  EXPECT_FALSE(ddStripPhoSuffix("pho", &stem));
}

TEST(PexFontDirectory, TheProgramsOwnFolderUnlessTheEnvironmentNamesOne) {
  // The font file state and the program directory are global, so both are put back at the end for
  // the tests that run later.
  PEXFontFileState saved = PEXFontFiles;
  const char *program = ProgramDirectory;
  unsetenv("PEX_FONTPATH");
  // Makes the next call work the directory out again; otherwise a path from an earlier test could
  // come back.
  PEXFontFiles.directoryKnown = false;
  ProgramDirectory = "/opt/corvane/bin/";
  EXPECT_EQ(miGetPEXFontDirectory(), "/opt/corvane/bin/fonts/PEX");
  // Worked out once: later changes are not seen.
  setenv("PEX_FONTPATH", "/elsewhere", 1);
  EXPECT_EQ(miGetPEXFontDirectory(), "/opt/corvane/bin/fonts/PEX");
  PEXFontFiles.directoryKnown = false;
  EXPECT_EQ(miGetPEXFontDirectory(), "/elsewhere");
  unsetenv("PEX_FONTPATH");
  ProgramDirectory = program;
  PEXFontFiles = saved;
}

class PexFontFiles : public PexTestScreen {
 protected:
  // Loads a font file written from the fixture: the loader's result.
  int Load(const FixtureFont &font, ddPEXFontInfo *info, const char *file = "probe.pho") {
    fonts.Write(file, font.Bytes());
    std::string name(file);
    return miLoadPEXFontFile(name.substr(0, name.find('.')), info);
  }
};

TEST_F(PexFontFiles, AFileIsReadFieldByField) {
  FixtureFont font;
  font.name = std::string(90, 'N');  // the name field without its zero
  font.top = 110, font.bottom = -30, font.width = 64;
  font.glyphs[65] = Square(64);
  font.glyphs[66] = {40, {}};  // a glyph without strokes
  font.glyphs[90] = {55, {{{1, 2}, {3, 4}}, {{5, 6}}}};
  font.props = {{"FAMILY", "Fixture"}, {std::string(80, 'P'), "x"}};
  ddPEXFontInfo info = {};
  ASSERT_EQ(Load(font, &info), 0);
  // Of the 90 letters 79 are kept, followed by a zero. The property name of 80 letters below is
  // cut to the same length.
  EXPECT_EQ(std::strlen(info.name), 79u);
  EXPECT_FLOAT_EQ(info.top, 110);
  EXPECT_FLOAT_EQ(info.bottom, -30);
  EXPECT_EQ(info.numGlyphs, 128u);
  EXPECT_EQ(info.firstGlyph, 65u);
  EXPECT_EQ(info.lastGlyph, 90u);
  EXPECT_EQ(info.glyphs[64], nullptr);
  // A glyph without strokes still has its record, whereas a code without a glyph, such as 64, has
  // a null slot.
  ASSERT_NE(info.glyphs[66], nullptr);
  EXPECT_EQ(info.glyphs[66]->strokes.numLists, 0u);
  const ddGlyph *z = info.glyphs[90];
  EXPECT_FLOAT_EQ(z->advance, 55);
  // Counted over both strokes, 2 + 1. The second stroke's one point is two floats, hence its 8
  // bytes below.
  EXPECT_EQ(z->numPoints, 3u);
  ASSERT_EQ(z->strokes.numLists, 2u);
  EXPECT_EQ(z->strokes.vertexType, DD_2D_POINT);
  auto *points = reinterpret_cast<const ddCoord2D *>(z->strokes.lists[0].points);
  EXPECT_FLOAT_EQ(points[1].x, 3);
  EXPECT_FLOAT_EQ(points[1].y, 4);
  EXPECT_EQ(z->strokes.lists[1].bytesAllocated, 8u);
  ASSERT_EQ(info.numProps, 2u);
  EXPECT_STREQ(NameOfAtom(info.props[0].name), "FAMILY");
  EXPECT_STREQ(NameOfAtom(info.props[0].value), "Fixture");
  EXPECT_EQ(std::strlen(NameOfAtom(info.props[1].name)), 79u);
  ddCompleteFontInfo(&info);
  EXPECT_EQ(info.allExist, 0);  // codes 67 on have no glyph
  // The default is the number 42 even here, where slot 42 is empty because the first glyph is 65.
  EXPECT_EQ(info.defaultGlyph, 42u);
  ddFreeFontInfoContents(&info);
}

TEST_F(PexFontFiles, HostileFilesFailWithoutOverrunning) {
  const int font = PEXErrorCode(PEXFontError);
  FixtureFont base;
  base.glyphs[42] = Square(60);
  struct Case {
    const char *what;
    void (*change)(FixtureFont &);
    size_t truncate;  // 0: the whole file
    int error;
  } cases[] = {
      {"shorter than the header", nullptr, 100, font},
      {"no glyph slots", [](FixtureFont &f) { f.forcedSlots = 0; }, 0, ErrorBadAlloc},
      {"slots past the file", [](FixtureFont &f) { f.forcedSlots = 0xFFFFFFFF; }, 0, font},
      {"properties past the file", [](FixtureFont &f) { f.forcedProps = 0x7FFFFFFF; }, 0, font},
      {"a negative property count reads none", [](FixtureFont &f) { f.forcedProps = 0xFFFFFFFF; }, 0, 0},
      {"strokes past the file", [](FixtureFont &f) { f.forcedStrokes[42] = 0xFFFFFFFF; }, 0, ErrorBadAlloc},
      {"points past the file", [](FixtureFont &f) { f.forcedPoints[42] = 0x40000000; }, 0, ErrorBadAlloc},
      {"a glyph's data cut short", nullptr, 256 + 12 * 128 + 8, font},
      {"its strokes cut short", nullptr, 256 + 12 * 128 + 12 + 8 + 16, ErrorBadAlloc},
  };
  for (const Case &c : cases) {
    FixtureFont f = base;
    if (c.change) c.change(f);
    std::vector<uint8_t> bytes = f.Bytes();
    // The cut comes after the bytes are built, so the counts in the file still promise more than
    // is there.
    if (c.truncate) bytes.resize(c.truncate);
    fonts.Write("probe.pho", bytes);
    ddPEXFontInfo info = {};
    EXPECT_EQ(miLoadPEXFontFile("probe", &info), c.error) << c.what;
    if (c.error) {
      EXPECT_EQ(info.glyphs, nullptr) << c.what;
    }
    // Runs after failed loads as well, so a failure has to leave an info that can still be freed.
    ddFreeFontInfoContents(&info);
  }
}

TEST_F(PexFontFiles, NamesFindTheirFilesOrNothing) {
  FixtureFont f;
  f.glyphs[42] = Square(60);
  fonts.Write("Caps.PHO", f.Bytes());
  fonts.Write("MiXeD.pho", f.Bytes());
  ddPEXFontInfo info = {};
  const int font = PEXErrorCode(PEXFontError);
  // The suffix on disk is matched by case and the name before it is not: Caps.PHO is not found,
  // while MiXeD.pho answers to "mIxEd" below.
  EXPECT_EQ(miLoadPEXFontFile("caps", &info), font);
  EXPECT_EQ(miLoadPEXFontFile(std::string(300, 'm'), &info), font);
  // Seven characters with a zero among them. Read as a C string this would name the existing
  // "mixed", so the full length has to count.
  EXPECT_EQ(miLoadPEXFontFile(std::string("mixed\0x", 7), &info), font);
  ASSERT_EQ(miLoadPEXFontFile("mIxEd", &info), 0);
  ddFreeFontInfoContents(&info);
  std::vector<std::string> names;
  ASSERT_TRUE(miListPEXFontFiles("*", 200, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"mixed", "roman_m"}));
  // The names are replaced, not appended to: two before, one now. A limit of 0 succeeds as well,
  // with an empty list.
  ASSERT_TRUE(miListPEXFontFiles("*", 1, &names));
  EXPECT_EQ(names.size(), 1u);
  ASSERT_TRUE(miListPEXFontFiles("*", 0, &names));
  EXPECT_TRUE(names.empty());
  setenv("PEX_FONTPATH", "/nonexistent/pex", 1);
  PEXFontFiles.directoryKnown = false;
  // A directory that does not exist gives false, which tells it apart from a listing that succeeds
  // with no names.
  EXPECT_FALSE(miListPEXFontFiles("*", 10, &names));
}

TEST_F(PexFontFiles, ListingReadsEachFileOnceUntilItChanges) {
  FixtureFont f;
  f.glyphs[65] = Square(60);
  fonts.Write("cached.pho", f.Bytes());
  const ddPEXFontInfo *first = nullptr, *again = nullptr, *changed = nullptr;
  ASSERT_EQ(miCachedFontInfo("cached", &first), 0);
  ASSERT_EQ(miCachedFontInfo("cached", &again), 0);
  // The second call hands out the same info. It stays with the cache, so the test does not free
  // it.
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->firstGlyph, 65u);
  f.glyphs[66] = Square(70);  // a longer file
  fonts.Write("cached.pho", f.Bytes());
  ASSERT_EQ(miCachedFontInfo("cached", &changed), 0);
  EXPECT_EQ(changed->lastGlyph, 66u);
  // The new info took the place of the old entry, so first and again are not used once the file
  // has changed.
  EXPECT_EQ(PEXFontFiles.cache.size(), 1u);
  std::remove((fonts.path() + "/cached.pho").c_str());
  // With the file gone the call fails, although its info had been cached.
  EXPECT_EQ(miCachedFontInfo("cached", &changed), PEXErrorCode(PEXFontError));
  miForgetCachedFontInfos();
  EXPECT_TRUE(PEXFontFiles.cache.empty());
}

}  // namespace
}  // namespace pex_test
