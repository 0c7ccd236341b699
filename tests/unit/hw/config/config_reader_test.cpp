// The configuration reader's tokens, numbers, push-back and error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "allocator.h"
#include "config_reader.h"

namespace {

// Loads short texts into the configuration reader and checks the tokens it returns. Most tests use
// ScanAll, which reads to the end of the file and records the text and number values beside each
// token. Others call the reader step by step to test push-back, keyword lookup and string
// ownership. Keyword tables map lower-case words to token numbers and end with a -1 entry. The
// error report tests run in a child process, because reporting an error exits.
const ConfigKeyword Keywords[] = {{ConfigEndSection, "endsection"}, {1040, "fontpath"}, {1092, "-hsync"},
                                  {7, "e3"},                        {-1, nullptr}};
// The same word as in Keywords with another number, so a result shows which table was used.
const ConfigKeyword Other[] = {{5, "endsection"}, {-1, nullptr}};

struct Scanned {
  int token;
  std::string text;  // a word's lower-cased text or a string's contents
  int32_t integer;
  double floating;
};

class ConfigReaderTest : public ConfigTest {
 protected:
  // Values are collected right after each token, before the next one is read. They are read for
  // tokens of any kind, so a test should look just at the field that fits the token.
  std::vector<Scanned> ScanAll(const std::string &text, const ConfigKeyword *table = Keywords) {
    Load(text);
    std::vector<Scanned> tokens;
    for (int t; (t = NextConfigToken(table)) != ConfigEndOfFile;)
      tokens.push_back({t, ConfigText(), ConfigInteger(), ConfigFloat()});
    return tokens;
  }
};

TEST_F(ConfigReaderTest, KeywordsIgnoreCase) {
  auto tokens = ScanAll("FontPath fontpath\tFONTPATH\n");
  ASSERT_EQ(tokens.size(), 3u);
  for (auto &t : tokens) EXPECT_EQ(t.token, 1040);
}

TEST_F(ConfigReaderTest, DashesAndCommasSplitOnlyBeforeNonLetters) {
  auto tokens = ScanAll("-hsync -5 ,abc ,5 -x");
  // "-hsync" and "-x" stay whole, as does ",abc", because a letter follows the sign. In "-5" and
  // ",5" the sign becomes a token of its own and the number stays positive.
  std::vector<int> expected = {1092, ConfigDash, ConfigNumber, ConfigUnknownWord, ConfigComma, ConfigNumber,
                               ConfigUnknownWord};
  ASSERT_EQ(tokens.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(tokens[i].token, expected[i]) << i;
  EXPECT_EQ(tokens[3].text, ",abc");
  EXPECT_EQ(tokens[2].integer, 5);
}

TEST_F(ConfigReaderTest, NumbersTakeTheirBaseFromThePrefix) {
  // The integer follows the prefix while the float is read as decimal: "010" gives 8 and 10. Octal
  // stops at a wrong digit, so "09" gives 0 and 9. Large values keep their low 32 bits: 4294967297
  // is 2^32 + 1 and gives 1. "800x600" is a single token worth 800, its tail being swallowed.
  struct Case {
    const char *text;
    int32_t integer;
    double floating;
  } cases[] = {{"0x1F", 31, 0},     {"0X1F", 31, 0},  {"010", 8, 10},       {"017", 15, 17},
               {"09", 0, 9},        {"12x5", 12, 12}, {"31.5", 31, 31.5},   {"800x600", 800, 800},
               {"0xfffffffF", -1, 0}, {"4294967297", 1, 4294967297.0}, {"7", 7, 7}};
  for (const Case &c : cases) {
    auto tokens = ScanAll(c.text);
    ASSERT_EQ(tokens.size(), 1u) << c.text;
    EXPECT_EQ(tokens[0].token, ConfigNumber) << c.text;
    EXPECT_EQ(tokens[0].integer, c.integer) << c.text;
    EXPECT_DOUBLE_EQ(tokens[0].floating, c.floating) << c.text;
  }
}

TEST_F(ConfigReaderTest, ExponentIsAWordOfItsOwn) {
  // The number ends before the e, so the value is 1.5 and not 1500, and "e3" is looked up as a
  // keyword.
  auto tokens = ScanAll("1.5e3");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_DOUBLE_EQ(tokens[0].floating, 1.5);
  EXPECT_EQ(tokens[1].token, 7);
}

TEST_F(ConfigReaderTest, CommentsStartOnlyAfterABlank) {
  // The # inside "a#b" belongs to the word. The fontpath within the comment must not turn up as a
  // token; the one on the last line must.
  auto tokens = ScanAll("a#b c # comment fontpath\n#whole line\n  fontpath");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text, "a#b");
  EXPECT_EQ(tokens[1].text, "c");
  EXPECT_EQ(tokens[2].token, 1040);
}

TEST_F(ConfigReaderTest, StringsKeepCaseAndEndAtTheLineEnd) {
  // The unclosed string ends with its line, so fontpath on the next line is read as a keyword
  // again. An empty pair of quotes still gives a string token.
  auto tokens = ScanAll("\"Mixed Case\" \"open\nfontpath \"\"");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].token, ConfigString);
  EXPECT_EQ(tokens[0].text, "Mixed Case");
  EXPECT_EQ(tokens[1].text, "open");
  EXPECT_EQ(tokens[2].token, 1040);
  EXPECT_EQ(tokens[3].token, ConfigString);
  EXPECT_EQ(tokens[3].text, "");
}

TEST_F(ConfigReaderTest, BytesAboveAsciiAndControlCharactersAreWordCharacters) {
  // Only the blank separates words here; form feed and vertical tab do not. ASCII letters are
  // lowered while the high bytes stay as they are.
  auto tokens = ScanAll("\xC4\xD6X\fY \vz");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "\xC4\xD6x\fy");
  EXPECT_EQ(tokens[1].text, "\vz");
}

TEST_F(ConfigReaderTest, EndOfFileStaysTheEnd) {
  Load("fontpath");
  EXPECT_EQ(NextConfigToken(Keywords), 1040);
  for (int i = 0; i < 3; i++) EXPECT_EQ(NextConfigToken(Keywords), ConfigEndOfFile);
  // Push-back has no effect once the end is reached: the next read gives the end again, not the
  // keyword.
  PushBackConfigToken(1040);
  EXPECT_EQ(NextConfigToken(Keywords), ConfigEndOfFile);
}

TEST_F(ConfigReaderTest, AHandedBackWordIsLookedUpInTheNextTable) {
  // Push-back returns the word, not its token number. The same EndSection is unknown without a
  // table, ConfigEndSection in Keywords and 5 in Other. Numbers and strings come back with their
  // values.
  Load("EndSection 12 \"s\"");
  int token = NextConfigToken(nullptr);
  EXPECT_EQ(token, ConfigUnknownWord);
  PushBackConfigToken(token);
  EXPECT_EQ(NextConfigToken(Keywords), ConfigEndSection);
  PushBackConfigToken(ConfigEndSection);
  EXPECT_EQ(NextConfigToken(Other), 5);
  EXPECT_EQ(NextConfigToken(Other), ConfigNumber);
  PushBackConfigToken(ConfigNumber);
  EXPECT_EQ(NextConfigToken(Other), ConfigNumber);
  EXPECT_EQ(ConfigInteger(), 12);
  EXPECT_EQ(NextConfigToken(Other), ConfigString);
  PushBackConfigToken(ConfigString);
  EXPECT_EQ(NextConfigToken(nullptr), ConfigString);
  // The caller owns the returned string and must free it with ServerFree.
  char *s = TakeConfigString();
  EXPECT_STREQ(s, "s");
  ServerFree(s);
}

TEST_F(ConfigReaderTest, OverlongLinesAreReadInCountedPieces) {
  std::string word(3000, 'a');
  auto tokens = ScanAll(word + "\nfontpath\n");
  ASSERT_EQ(tokens.size(), 4u);
  // A piece holds at most 1022 characters of the word, and 3000 = 1022 + 1022 + 956.
  EXPECT_EQ(tokens[0].text.size(), 1022u);
  EXPECT_EQ(tokens[1].text.size(), 1022u);
  EXPECT_EQ(tokens[2].text.size(), 956u);
  EXPECT_EQ(tokens[3].token, 1040);
  // The three pieces count as three lines, and the fontpath line makes four.
  EXPECT_EQ(ActiveConfigReader->lineNumber, 4);
}

TEST_F(ConfigReaderTest, NulBytesEndALinesText) {
  // The length is passed explicitly because a constructor from a plain literal would stop at the
  // NUL. The 25 bytes are 8 + 1 + 6 + 1 + 8 + 1, and "hidden" is skipped up to its newline.
  auto tokens = ScanAll(std::string("fontpath\0hidden\nfontpath\n", 25));
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1].token, 1040);
}

TEST_F(ConfigReaderTest, NumberTextsParseAsTheReaderDoes) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {{"017", 15}, {"0x1F", 31}, {"09", 0}, {"12x5", 12}, {"0x", 0}, {"", 0}, {"2147483648", INT32_MIN}};
  for (const Case &c : cases) EXPECT_EQ(ParseConfigNumber(c.text), c.value) << c.text;
}

TEST_F(ConfigReaderTest, KeywordLookupOfStringsIgnoresCase) {
  Load("\"FontPATH\" \"nothing\"");
  ASSERT_EQ(NextConfigToken(nullptr), ConfigString);
  // The lookup works on the current token's text, so a quoted string can be matched against a
  // table after it was read.
  EXPECT_EQ(LookupConfigKeyword(Keywords), 1040);
  ASSERT_EQ(NextConfigToken(nullptr), ConfigString);
  EXPECT_EQ(LookupConfigKeyword(Keywords), ConfigUnknownWord);
  EXPECT_STREQ(ConfigTokenName(Keywords, 1040), "fontpath");
  EXPECT_STREQ(ConfigTokenName(Keywords, 99), "unknown");
  EXPECT_EQ(DriverIndexForToken(1010), 0);
  // -1 means that the token names no driver.
  EXPECT_EQ(DriverIndexForToken(1013), -1);
}

TEST_F(ConfigReaderTest, ErrorReportShowsTheLineAndCaretsUnderTheToken) {
  EXPECT_EXIT(
      {
        Load("first line\n\t\tbad word\n");
        NextConfigToken(nullptr);
        NextConfigToken(nullptr);
        NextConfigToken(nullptr);
        ReportConfigError("the message");
      },
      ::testing::ExitedWithCode(255),
      "^\nConfig Error: test\\.cfg:2\n\n\t\tbad word\n                \\^\\^\\^\\^\nthe message\n$");
}

// Unlike a word, a number does not include the character that ended it: "123" gets three carets
// and the comma none.
TEST_F(ConfigReaderTest, CaretsCoverANumberWithoutItsTerminator) {
  EXPECT_EXIT(
      {
        Load("  123,x\n");
        NextConfigToken(nullptr);
        ReportConfigError("m");
      },
      ::testing::ExitedWithCode(255), "\n  123,x\n  \\^\\^\\^\nm\n$");
}

}  // namespace
