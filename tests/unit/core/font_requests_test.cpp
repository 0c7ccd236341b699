// The font requests against fonts made by the test: the font path (set,
// get, the default, refused elements), opening by name and by alias,
// sharing and closing, QueryFont and QueryTextExtents against the files'
// metrics, and ListFonts and ListFontsWithInfo patterns and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client.h"
#include "core/font_internal.h"
#include "core/request_capture.h"
#include "core/font_bench.h"
#include "core/test_fonts.h"
#include "dispatch.h"
#include "fonts.h"
#include "gc.h"
#include "options.h"
#include "resource.h"
#include "x_protocol.h"

namespace {

using test_fonts::Font;
using font_bench::Card16Then;
using font_bench::Counted;
using FontRequests = font_bench::FontBench;

// The reversed order set first differs from the default, so a refused request that fell back to
// the default instead of leaving the path alone would show up in the loop below.
TEST_F(FontRequests, SetFontPathRoundTripsAndRefusesWhatNoElementTypeServes) {
  EXPECT_EQ(Path(), (std::vector<std::string>{dir.path, "built-ins"}));
  ASSERT_EQ(SetPath({"built-ins", dir.path}), 0);
  EXPECT_EQ(Path(), (std::vector<std::string>{"built-ins", dir.path}));
  // badIndex counts from zero and is expected in errorValue. In the third case two good elements
  // come before the empty name, so the index is 2.
  struct Case {
    std::vector<std::string> path;
    uint32_t badIndex;
  } refused[] = {
      {{dir.path, "tcp/localhost:7100"}, 1},  // no font server in this build
      {{"/nonexistent/fonts"}, 0},
      {{dir.path, "built-ins", ""}, 2},
      {{"TCP/not/a/directory"}, 0},
  };
  for (const Case &c : refused) {
    EXPECT_EQ(SetPath(c.path), ErrorBadValue) << c.path.back();
    EXPECT_EQ(client.record.errorValue, c.badIndex) << c.path.back();
    EXPECT_EQ(Path(), (std::vector<std::string>{"built-ins", dir.path})) << "the old path stays";
  }
  // The order flips back from built-ins first to the directory first, which shows that the default
  // was really installed and the last path was not just kept.
  ASSERT_EQ(SetPath({}), 0);
  EXPECT_EQ(Path(), (std::vector<std::string>{dir.path, "built-ins"})) << "an empty list installs the default";
}

// A return of -1 means that no type accepts the name. The numbers depend on the order of
// registration, so the test compares against the type of a plain directory instead of fixed
// values.
TEST_F(FontRequests, ElementNamesPickTheirTypesCaseSensitively) {
  const int local = FontPathTypeOfName("/usr/share/fonts/X11/misc");
  ASSERT_GE(local, 0);
  EXPECT_EQ(FontPathTypeOfName("tcp/localhost:7100"), -1);
  // Upper case "TCP/" does not match the font server prefix and is taken as a directory name, and
  // so is a name with a drive letter.
  EXPECT_EQ(FontPathTypeOfName("TCP/localhost:7100"), local);
  EXPECT_EQ(FontPathTypeOfName("C:/FONTS/MISC"), local);
  EXPECT_GE(FontPathTypeOfName("built-ins"), 0);
  EXPECT_NE(FontPathTypeOfName("built-ins"), local);
  EXPECT_NE(FontPathTypeOfName("catalogue:/etc/fonts"), local);
}

// The same pointer afterwards means the element was carried over into the new path. The count must
// still be 1: the reference of the new path replaces that of the old one, and a missed release
// would leave 2.
TEST_F(FontRequests, SettingTheSamePathAgainKeepsItsElements) {
  FontPathEntry *first = FontPath[0];
  ASSERT_EQ(SetPath({dir.path, "built-ins"}), 0);
  EXPECT_EQ(FontPath[0], first);
  EXPECT_EQ(first->refCount, 1);
}

// The body is a count of strings, a pad and then the strings, each after its length byte. In the
// first case the byte says 20 but 3 bytes follow. In the second, 1 + 7 bytes fill two words
// exactly, so the second string has no length byte to read.
TEST_F(FontRequests, SetFontPathLengthsMustHoldTheStringsExactly) {
  // One string that runs past the request.
  EXPECT_EQ(Request(HandleSetFontPath, OpSetFontPath, 0, Card16Then(1, 0, std::string(1, char(20)) + "abc")),
            ErrorBadLength);
  // Two strings announced, one given, which fills the request.
  EXPECT_EQ(Request(HandleSetFontPath, OpSetFontPath, 0, Card16Then(2, 0, Counted({"abcdefg"}))), ErrorBadLength);
  // Four words left over.
  EXPECT_EQ(Request(HandleSetFontPath, OpSetFontPath, 0, Card16Then(1, 0, Counted({"built-ins"}) + "..........")),
            ErrorBadLength);
  // One check after all the refusals is enough, since a path installed by any of them would still
  // be in place here.
  EXPECT_EQ(Path(), (std::vector<std::string>{dir.path, "built-ins"}));
}

TEST_F(FontRequests, ADefaultPathElementTooLongForItsLengthByteIsRefused) {
  // The default path is one string split at commas. An element's length has to fit in a byte, at
  // most 255, and 300 does not. The good directory in front must not be installed by itself.
  const std::string path = dir.path + "," + std::string(300, 'x');
  EXPECT_EQ(UseDefaultFontPath(path.c_str()), ErrorBadValue);
  EXPECT_EQ(Path(), (std::vector<std::string>{dir.path, "built-ins"}));
}

// Errors arrive in two ways. A name refused before the lookup is the handler's return value, while
// a failed lookup is sent as an error packet and the handler returns 0, because a lookup may end
// after the handler has returned.
TEST_F(FontRequests, OpenFontFollowsAliasesAndRefusesBadNames) {
  const Font prop = test_fonts::Proportional();
  int packet = 0;
  ASSERT_EQ(Open(Id(1), prop.name, &packet), 0);
  EXPECT_EQ(packet, 0);
  ASSERT_NE(FontOf(Id(1)), nullptr);
  ASSERT_EQ(Open(Id(2), "CHAIN1", &packet), 0);
  EXPECT_EQ(packet, 0) << "alias of an alias, names in any case";
  EXPECT_EQ(FontOf(Id(2)), FontOf(Id(1))) << "the same font, shared";
  // The two long names sit on either side of the length limit: 256 characters are refused at once,
  // while 255 pass that check and fail in the lookup as an unknown name.
  struct Case {
    std::string name;
    int handlerError, packetError;
  } bad[] = {
      {"loopa", 0, ErrorBadName},  // aliases of each other: given up after 20 steps
      {"no-such-font", 0, ErrorBadName},
      {"", ErrorBadName, 0},
      {std::string(256, 'a'), ErrorBadName, 0},
      {std::string(255, 'a'), 0, ErrorBadName},
  };
  // Each case gets an ID of its own, clear of the two opened above, so ErrorBadIDChoice cannot
  // hide the error under test.
  uint32_t id = 10;
  for (const Case &c : bad) {
    EXPECT_EQ(Open(Id(id), c.name, &packet), c.handlerError) << c.name.size();
    EXPECT_EQ(packet, c.packetError) << c.name.size();
    if (packet) {
      // The packet is copied out because the output is a plain byte buffer. It must name the
      // request and the font ID the client asked for.
      WireError e;
      std::memcpy(&e, client.output.data(), 32);
      EXPECT_EQ(e.majorOpcode, OpOpenFont);
      EXPECT_EQ(e.resourceId, Id(id));
    }
    EXPECT_EQ(FontOf(Id(id)), nullptr);
    id++;
  }
  // This ID lies outside the range given to the client, so it is refused although the font name is
  // good.
  EXPECT_EQ(Open(0x7FFFFFF, prop.name), ErrorBadIDChoice);
  EXPECT_EQ(Open(Id(1), prop.name), ErrorBadIDChoice) << "an ID in use";
}

TEST_F(FontRequests, ACachedFontIsSharedAndLivesUntilItsLastClose) {
  const Font cell = test_fonts::Cells(8);
  ASSERT_EQ(Open(Id(1), cell.name), 0);
  ASSERT_EQ(Open(Id(2), cell.name), 0);
  FontRecord *font = FontOf(Id(1));
  ASSERT_EQ(FontOf(Id(2)), font);
  // Both IDs hold the one record, so the count is 2. Closing an ID gives back one reference, and
  // closing the same ID again must fail without touching the count.
  EXPECT_EQ(FontReferenceCount(font), 2);
  // The body is the ID with its low byte first: 0x12345678 is sent as 78 56 34 12.
  auto close = [&](uint32_t id) { return Request(HandleCloseFont, OpCloseFont, 0, {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)}); };
  EXPECT_EQ(close(Id(1)), 0);
  EXPECT_EQ(FontReferenceCount(font), 1);
  EXPECT_EQ(close(Id(1)), ErrorBadFont);
  EXPECT_EQ(client.record.errorValue, Id(1));
  // This drops the last reference, so the font pointer must not be read from here on. The font
  // opened next is checked for presence and not compared with the old address, which could be
  // handed out again.
  EXPECT_EQ(close(Id(2)), 0);
  // Opened again from the path (the name cache forgot it).
  ASSERT_EQ(Open(Id(3), cell.name), 0);
  EXPECT_NE(FontOf(Id(3)), nullptr);
}

// Offsets in the reply: minimum bounds at 8, maximum bounds at 24, the character range from 40,
// the property count at 46 and the number of character infos at 56. From 60 come properties of 8
// bytes each, then infos of 12. Within an info, left bearing, right bearing, width, ascent and
// descent follow at steps of two bytes.
TEST_F(FontRequests, QueryFontGivesTheFilesMetrics) {
  const Font prop = test_fonts::Proportional();
  ASSERT_EQ(Open(Id(1), prop.name), 0);
  const uint32_t id = Id(1);
  ASSERT_EQ(Request(HandleQueryFont, OpQueryFont, 0, {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)}), 0);
  ASSERT_GE(client.output.size(), 60u);
  EXPECT_EQ(client.output.size(), 32 + 4 * size_t(client.OutputCard32(4)));
  EXPECT_EQ(client.OutputCard16(40), ' ') << "first column";
  EXPECT_EQ(client.OutputCard16(42), '|') << "last column";
  EXPECT_EQ(client.OutputCard16(44), '?') << "default character";
  // Bytes 49 and 50 are the first and last row. Both are 0 because the font has a single row of
  // characters.
  EXPECT_EQ(client.output[49], 0);
  EXPECT_EQ(client.output[50], 0);
  EXPECT_EQ(Out16(52), prop.ascent);
  EXPECT_EQ(Out16(54), prop.descent);
  const int properties = client.OutputCard16(46);
  const uint32_t infos = client.OutputCard32(56);
  // The infos cover the whole range without gaps: 124 - 32 + 1 = 93.
  ASSERT_EQ(infos, uint32_t('|' - ' ' + 1));
  ASSERT_EQ(client.output.size(), 60 + 8 * size_t(properties) + 12 * size_t(infos));
  int maxAscent = 0, minLeft = 0;
  for (const test_fonts::Glyph &g : prop.glyphs) {
    // Infos are indexed from the first column, so 'f', code 102, is number 70 and starts 840 bytes
    // after the properties.
    const size_t at = 60 + 8 * size_t(properties) + 12 * size_t(g.code - ' ');
    SCOPED_TRACE(g.code);
    EXPECT_EQ(Out16(at + 4), g.advance);
    // A glyph without ink has just its advance compared, and it takes no part in the expected
    // bounds.
    if (g.Width() == 0) continue;
    EXPECT_EQ(Out16(at), g.LeftBearing());
    EXPECT_EQ(Out16(at + 2), g.RightBearing());
    EXPECT_EQ(Out16(at + 6), g.Ascent());
    EXPECT_EQ(Out16(at + 8), g.Descent());
    maxAscent = std::max(maxAscent, g.Ascent());
    // minLeft starts at 0, so the comparison below relies on the font's smallest left bearing
    // being zero or negative.
    minLeft = std::min(minLeft, g.LeftBearing());
  }
  EXPECT_EQ(Out16(24 + 6), maxAscent) << "maximum bounds: ascent";
  EXPECT_EQ(Out16(8), minLeft) << "minimum bounds: left bearing";
}

TEST_F(FontRequests, QueryFontOfAGCAndOfAFontWithOneShapeForAllCharacters) {
  const Font solid = test_fonts::Solid();
  ASSERT_EQ(Open(Id(1), solid.name), 0);
  GCRecord gc{};
  gc.font = FontOf(Id(1));
  // QueryFont accepts the ID of a GC and answers for the font in it. This GC lives on the stack,
  // so its ID has to leave the resource table before the test returns.
  ASSERT_TRUE(AddResource(Id(2), ResourceTypeGC, &gc));
  const uint32_t id = Id(2);
  ASSERT_EQ(Request(HandleQueryFont, OpQueryFont, 0, {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)}), 0);
  EXPECT_EQ(client.OutputCard32(56), 0u) << "every ink bound agrees: no character infos";
  EXPECT_EQ(Out16(8 + 4), 5) << "minimum width";
  ReleaseResourceOfType(Id(2), ResourceTypeGC, true);
  // This ID names neither a font nor a GC.
  const uint32_t none = Id(9);
  EXPECT_EQ(Request(HandleQueryFont, OpQueryFont, 0, {uint8_t(none), uint8_t(none >> 8), uint8_t(none >> 16), uint8_t(none >> 24)}), ErrorBadFont);
  EXPECT_EQ(client.record.errorValue, none);
}

TEST_F(FontRequests, QueryTextExtentsMeasuresTheGlyphs) {
  const Font prop = test_fonts::Proportional();
  ASSERT_EQ(Open(Id(1), prop.name), 0);
  const uint32_t id = Id(1);
  // Characters are two bytes, high byte first. The 1 passed with the request marks an odd length:
  // of the 8 bytes after the ID the last two are padding, which leaves three characters.
  std::vector<uint8_t> body = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24), 0, 'f', 0, '.', 0, 'g', 0, 0};
  ASSERT_EQ(Request(HandleQueryTextExtents, OpQueryTextExtents, 1, body), 0) << "three characters, odd length";
  const test_fonts::Glyph *f = prop.Find('f'), *dot = prop.Find('.'), *g = prop.Find('g');
  EXPECT_EQ(Out16(8), prop.ascent);
  EXPECT_EQ(Out16(10), prop.descent);
  EXPECT_EQ(Out16(12), std::max({f->Ascent(), dot->Ascent(), g->Ascent()}));
  EXPECT_EQ(Out16(14), std::max({f->Descent(), dot->Descent(), g->Descent()}));
  EXPECT_EQ(int32_t(client.OutputCard32(16)), f->advance + dot->advance + g->advance);
  EXPECT_EQ(int32_t(client.OutputCard32(20)), f->LeftBearing());
  // The right edge is where the pen stands after two advances, plus the right bearing of the last
  // glyph.
  EXPECT_EQ(int32_t(client.OutputCard32(24)), f->advance + dot->advance + g->RightBearing());
  // With the ID alone there is no padding to take off, and the odd mark would make the text length
  // negative.
  body.resize(4);
  EXPECT_EQ(Request(HandleQueryTextExtents, OpQueryTextExtents, 1, body), ErrorBadLength)
      << "odd length without characters";
}

TEST_F(FontRequests, ListFontsMatchesPatternsUpToTheLimit) {
  const std::vector<Font> fonts = test_fonts::AllFonts();
  std::vector<std::string> all = List("-corvane-*", 1000);
  for (const Font &f : fonts) EXPECT_NE(std::find(all.begin(), all.end(), f.name), all.end()) << f.name;
  for (const std::string &name : all) EXPECT_EQ(name.rfind("-corvane-", 0), 0u) << name;
  EXPECT_EQ(List("-corvane-*", 3).size(), 3u);
  EXPECT_EQ(List("-corvane-*", 0).size(), 0u);
  EXPECT_EQ(List("", 10).size(), 0u);
  // '?' stands for exactly one character, so the match covers the one-digit cell widths 4 to 9.
  std::vector<std::string> cells = List("-CORVANE-CELL?-*", 100);
  for (int w = 4; w <= 9; w++)
    EXPECT_NE(std::find(cells.begin(), cells.end(), test_fonts::Cells(w).name), cells.end()) << "any case: " << w;
  // "-corvane-cell" is 13 characters long, so the digit is at index 13 and the next dash at 14.
  // The size is tested first to keep both indexes inside the string.
  for (const std::string &name : cells)
    EXPECT_TRUE(name.size() > 14 && name.rfind("-corvane-cell", 0) == 0 && name[13] >= '4' && name[13] <= '9' &&
                name[14] == '-')
        << name;
  EXPECT_EQ(List("corvane-alias", 10), (std::vector<std::string>{"corvane-alias"})) << "an alias lists its own name";
  // An overlong pattern gives an empty list here and not an error.
  EXPECT_EQ(List(std::string(300, '*'), 10).size(), 0u);
  EXPECT_GE(List("*", 65535).size(), fonts.size() + 4) << "every font and alias under a huge limit";
}

TEST_F(FontRequests, ListFontsWithInfoSendsOneReplyPerFontThenAnEmptyOne) {
  const Font cell = test_fonts::Cells(6);
  const std::string pattern = cell.name;
  ASSERT_EQ(Request(HandleListFontsWithInfo, OpListFontsWithInfo, 0, Card16Then(5, uint16_t(pattern.size()), pattern)), 0);
  int finals = 0;
  auto fonts = InfoReplies(&finals);
  EXPECT_EQ(finals, 1);
  // The library offers the font from its bitmap and from its scaler.
  ASSERT_FALSE(fonts.empty());
  for (auto &[name, ascent] : fonts) {
    EXPECT_EQ(name, cell.name);
    EXPECT_EQ(ascent, cell.ascent);
  }
  // The output still starts with the first font's reply. Its maximum bounds begin at 24, and the
  // width is 4 bytes in.
  EXPECT_EQ(Out16(24 + 4), 6) << "maximum width";

  ASSERT_EQ(Request(HandleListFontsWithInfo, OpListFontsWithInfo, 0, Card16Then(2, 1, "*")), 0);
  EXPECT_EQ(InfoReplies(&finals).size(), 2u) << "no more fonts than the limit";
  EXPECT_EQ(finals, 1);
  // A limit of 0 still has to produce the closing reply, or a client would wait for the end of the
  // list forever.
  ASSERT_EQ(Request(HandleListFontsWithInfo, OpListFontsWithInfo, 0, Card16Then(0, 1, "*")), 0);
  EXPECT_EQ(InfoReplies(&finals).size(), 0u);
  EXPECT_EQ(finals, 1);
}

}  // namespace
