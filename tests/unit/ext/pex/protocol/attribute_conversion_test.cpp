// The walks over colour specifiers, pipeline-context value lists,
// lookup-table entries and the search-context, pick-device and pick-measure
// lists for byte-swapped clients: where each structure ends, which words
// are converted, and steering values read in the server's form in the reply
// direction (converted in place before they are read in the request
// direction).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "byte_swap.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/protocol/attribute_conversion.h"
#include "ext/pex/protocol/float_conversion.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/search_pick_conversion.h"

namespace {

const PEXConvertProcs Swapping = {PEXSwap2, PEXSwap4, PEXSwapFloat};

// A word of a structure: a 32-bit value or float, two 16-bit values, or
// bytes no conversion touches.
struct Word {
  uint32_t value;
  char kind;  // 'l', 's', 'b'
};
Word L(uint32_t v) { return {v, 'l'}; }
Word F(float v) { return {std::bit_cast<uint32_t>(v), 'l'}; }
Word S(uint16_t first, uint16_t second) { return {uint32_t(first) | uint32_t(second) << 16, 's'}; }
Word B(uint32_t v) { return {v, 'b'}; }

// The words in the server's order, or as a swapped client sends them.
std::vector<uint8_t> Words(const std::vector<Word> &words, bool swapped) {
  std::vector<uint8_t> bytes(4 * words.size());
  for (size_t i = 0; i < words.size(); i++) {
    uint32_t v = words[i].value;
    if (swapped && words[i].kind == 'l') v = Swap32(v);
    if (swapped && words[i].kind == 's') v = uint32_t(Swap16(uint16_t(v))) | uint32_t(Swap16(uint16_t(v >> 16))) << 16;
    PEXStore32(bytes.data() + 4 * i, v);
  }
  return bytes;
}

using Walk = void (*)(PEXConvertCursor &, PEXDirection);

struct Case {
  const char *what;
  Walk walk;
  std::vector<Word> words;  // in server form
  uint64_t end;             // where the walk stops
};

void PcItems2And3(PEXConvertCursor &c, PEXDirection d) {
  uint32_t mask[2] = {0xC, 0};
  PEXConvertPCAttributes(c, mask, d);
}
void PcLightState(PEXConvertCursor &c, PEXDirection d) {
  uint32_t mask[2] = {0, 1u << (55 - 32)};
  PEXConvertPCAttributes(c, mask, d);
}
void PcLevelCurves(PEXConvertCursor &c, PEXDirection d) {
  uint32_t mask[2] = {0, 1u << 31};
  PEXConvertPCAttributes(c, mask, d);
}
void TwoFontEntries(PEXConvertCursor &c, PEXDirection d) { PEXConvertLutEntries(c, PEXTextFontLUT, 2, d); }
void PatternOfTwoCells(PEXConvertCursor &c, PEXDirection d) { PEXConvertLutEntries(c, PEXPatternLUT, 1, d); }
void NoSuchTable(PEXConvertCursor &c, PEXDirection d) { PEXConvertLutEntries(c, 13, 5, d); }
// Position, distance, a start path of two references, a normal list of one pair.
void SearchContextList(PEXConvertCursor &c, PEXDirection d) { PEXConvertSearchContextAttributes(c, 0x33, d); }
// A pick path of two entries, a data record of 5 bytes, the echo volume.
void PickDeviceList(PEXConvertCursor &c, PEXDirection d) { PEXConvertPickDeviceAttributes(c, 0xA2, d); }

const Case Cases[] = {
    {"an Rgb8 colour converts only its type", PEXConvertColourSpecifier, {S(5, 0), B(0x04030201)}, 8},
    {"items 2 and 3: item 3 starts 16 bytes in", PcItems2And3, {S(1, 0), F(0.5f), F(1.0f), F(2.0f), L(7)}, 20},
    {"a light state of three indices takes 12 bytes", PcLightState, {L(3), S(1, 2), S(3, 0), L(9)}, 12},
    {"level curves of two levels take 40 bytes", PcLevelCurves,
     {S(4, 36), F(1), F(2), F(3), F(4), F(5), F(6), S(2, 0), F(0.25f), F(0.5f), L(9)}, 40},
    {"text-font entries of two fonts and one font", TwoFontEntries, {L(2), L(0x100), L(0x200), L(1), L(0x300)}, 20},
    {"a pattern's two cells after its type, width and height", PatternOfTwoCells,
     {S(0, 2), S(1, 0), S(7, 0), S(8, 0), L(9)}, 16},
    {"no table type 13", NoSuchTable, {L(1), L(2)}, 0},
    {"a search context's position, distance, start path and normal list", SearchContextList,
     {F(1), F(2), F(3), F(0.5f), L(2), L(0x10), L(1), L(0x11), L(2), L(1), L(0x20), L(0x21), L(9)}, 48},
    {"a pick device's path, data record and echo volume", PickDeviceList,
     {L(2), L(0x10), L(1), L(7), L(0x11), L(2), L(8), L(5), B(0x04030201), B(0x05), S(1, 2), F(0.25f), S(3, 4),
      F(0.5f), B(1), L(9)},
     60},
};

TEST(PexAttributeConversion, StructuresEndWhereTheyShouldInBothDirections) {
  for (const Case &k : Cases) {
    for (PEXDirection direction : {PEXDirection::Request, PEXDirection::Reply}) {
      bool request = direction == PEXDirection::Request;
      std::vector<uint8_t> bytes = Words(k.words, request);
      PEXConvertCursor cursor(Swapping, bytes.data(), bytes.size());
      k.walk(cursor, direction);
      EXPECT_TRUE(cursor.ok()) << k.what;
      EXPECT_EQ(cursor.at(), k.end) << k.what;
      // What the walk passed is now in the other form; the rest is kept.
      std::vector<uint8_t> converted = Words(k.words, !request);
      std::vector<uint8_t> original = Words(k.words, request);
      for (size_t w = 0; w < k.words.size(); w++) {
        const std::vector<uint8_t> &want = w * 4 >= k.end ? original : converted;
        EXPECT_EQ(std::memcmp(bytes.data() + 4 * w, want.data() + 4 * w, 4), 0) << k.what << " word " << w;
      }
    }
  }
}

TEST(PexAttributeConversion, CountsPastTheEndStopTheWalk) {
  // A light state claiming 2^30 indices, a pattern of 65535 x 65535 cells
  // of 12 bytes, and items whose values are missing.
  std::vector<uint8_t> lights = Words({L(0x40000000), L(0)}, false);
  PEXConvertCursor a(Swapping, lights.data(), lights.size());
  PcLightState(a, PEXDirection::Reply);
  EXPECT_FALSE(a.ok());
  std::vector<uint8_t> pattern = Words({S(1, 65535), S(65535, 0), L(0)}, false);
  PEXConvertCursor b(Swapping, pattern.data(), pattern.size());
  PEXConvertLutEntries(b, PEXPatternLUT, 1, PEXDirection::Reply);
  EXPECT_FALSE(b.ok());
  std::vector<uint8_t> colour = Words({S(1, 0), L(0)}, false);
  PEXConvertCursor c(Swapping, colour.data(), colour.size());
  PcItems2And3(c, PEXDirection::Reply);
  EXPECT_FALSE(c.ok());
}

TEST(PexAttributeConversion, PathsAndDataRecordsOf256OrMoreAreWalkedWhole) {
  // A pick path of 256 entries, then a data record of 300 bytes, then the
  // value of bit 8: every count is a full 32-bit value.
  std::vector<Word> words = {L(256)};
  for (int i = 0; i < 3 * 256; i++) words.push_back(L(uint32_t(i)));
  words.push_back(L(300));
  for (int i = 0; i < 75; i++) words.push_back(B(0x01010101));
  words.push_back(L(0x12345678));
  std::vector<uint8_t> bytes = Words(words, true);
  PEXConvertCursor cursor(Swapping, bytes.data(), bytes.size());
  PEXConvertRequestPickDeviceAttributes(cursor, 0x122);
  ASSERT_TRUE(cursor.ok());
  EXPECT_EQ(cursor.at(), bytes.size());
  EXPECT_EQ(PEXLoad32(bytes.data() + bytes.size() - 4), 0x12345678u);
  EXPECT_EQ(PEXLoad32(bytes.data() + 4 * 768), 767u);
  // A pick measure's path (replies only) takes its full count too.
  std::vector<uint8_t> measure(4 * (2 + 3 * 300));
  PEXStore32(measure.data(), 1);
  PEXStore32(measure.data() + 4, 300);
  PEXConvertCursor m(Swapping, measure.data(), measure.size());
  PEXConvertReplyPickMeasureAttributes(m, 3);
  EXPECT_TRUE(m.ok());
  EXPECT_EQ(m.at(), measure.size());
  EXPECT_EQ(PEXLoad32(measure.data() + 4), Swap32(300));
  // Counts the list cannot hold stop the walk.
  for (uint32_t count : {0x40000000u, 0xFFFFFFFFu}) {
    for (uint32_t mask : {0x2u, 0x20u}) {
      std::vector<uint8_t> claim = Words({L(count), L(0), L(0)}, false);
      PEXConvertCursor c(Swapping, claim.data(), claim.size());
      PEXConvertReplyPickDeviceAttributes(c, mask);
      EXPECT_FALSE(c.ok()) << count << " " << mask;
    }
  }
}

TEST(PexAttributeConversion, ColourTypesOutside0To6StopEveryListWithColorType) {
  // A marker colour of type 9 before a marker index: nothing after it is
  // read as anything, in either direction.
  std::vector<Word> words = {S(9, 0), L(7)};
  for (PEXDirection direction : {PEXDirection::Request, PEXDirection::Reply}) {
    std::vector<uint8_t> original = Words(words, direction == PEXDirection::Request);
    std::vector<uint8_t> bytes = original;
    PEXConvertCursor cursor(Swapping, bytes.data(), bytes.size());
    PcItems2And3(cursor, direction);
    EXPECT_FALSE(cursor.ok());
    EXPECT_EQ(cursor.error(), PEXErrorCode(PEXColorTypeError));
    EXPECT_EQ(std::memcmp(bytes.data() + 4, original.data() + 4, 4), 0);
  }
  // A pattern of type 7 and a colour-table entry of type -1.
  std::vector<uint8_t> pattern = Words({S(7, 1), S(1, 0), L(5)}, false);
  PEXConvertCursor p(Swapping, pattern.data(), pattern.size());
  PEXConvertLutEntries(p, PEXPatternLUT, 1, PEXDirection::Reply);
  EXPECT_EQ(p.error(), PEXErrorCode(PEXColorTypeError));
  std::vector<uint8_t> colour = Words({S(0xFFFF, 0), L(5)}, false);
  PEXConvertCursor k(Swapping, colour.data(), colour.size());
  PEXConvertLutEntries(k, PEXColourLUT, 1, PEXDirection::Reply);
  EXPECT_FALSE(k.ok());
  EXPECT_EQ(k.error(), PEXErrorCode(PEXColorTypeError));
  // A walk that runs out is BadLength.
  std::vector<uint8_t> shortColour = Words({S(1, 0), L(0)}, false);
  PEXConvertCursor s(Swapping, shortColour.data(), shortColour.size());
  PEXConvertColourSpecifier(s, PEXDirection::Reply);
  EXPECT_EQ(s.error(), ErrorBadLength);
}

}  // namespace
