// The colour name database: parsing, messages for bad lines, lookups that
// ignore case, and reading the file only once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "colour_database.h"
#include "options.h"

namespace {

// Feeds small colour files to the database loader and checks the messages printed and the colours
// found. The fixture points ColorDatabasePath at a file in a fresh temporary directory; a test
// writes the text, loads it while capturing stderr, and then looks names up. The loaded database
// is global and kept between loads, so it is forgotten before and after each test.
class ColourDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-rgb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    base = dir + "/rgb";
    savedPath = ColorDatabasePath;
    // The global keeps a pointer into base, so base must not change until TearDown has restored
    // the saved path.
    ColorDatabasePath = base.c_str();
    ForgetColorDatabase();
  }
  void TearDown() override {
    ForgetColorDatabase();
    ColorDatabasePath = savedPath;
    std::remove((base + ".txt").c_str());
    rmdir(dir.c_str());
  }
  void Write(const std::string &text) { std::ofstream(base + ".txt") << text; }
  // Loads and returns what was printed.
  std::string Load(int expected = 1) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadColorDatabase(), expected);
    return testing::internal::GetCapturedStderr();
  }
  bool Lookup(const char *name, uint16_t rgb[3]) {
    return LookupColorByName(nullptr, name, int(std::string(name).size()), &rgb[0], &rgb[1], &rgb[2]) == 1;
  }
  std::string dir, base;
  const char *savedPath;
};

TEST_F(ColourDatabaseTest, ComponentsAreScaledTo16Bits) {
  Write("255 250 250\t\tsnow\n  0   0 128 navy\n");
  EXPECT_EQ(Load(), "");
  uint16_t rgb[3];
  ASSERT_TRUE(Lookup("snow", rgb));
  EXPECT_EQ(rgb[0], 65535);
  // Each 8-bit component is multiplied by 257, which maps 255 to 65535 exactly and 250 to 64250.
  EXPECT_EQ(rgb[1], 64250);
  EXPECT_EQ(rgb[2], 64250);
  ASSERT_TRUE(Lookup("navy", rgb));
  EXPECT_EQ(rgb[2], 128 * 257);
}

TEST_F(ColourDatabaseTest, NamesIgnoreCaseButNotBlanks) {
  Write("173 216 230 light blue\n");
  Load();
  uint16_t rgb[3];
  for (const char *name : {"light blue", "Light Blue", "LIGHT BLUE"}) EXPECT_TRUE(Lookup(name, rgb)) << name;
  EXPECT_FALSE(Lookup("lightblue", rgb));
  // Equal pointers show that both spellings reach the same entry, not two entries with equal
  // colours.
  EXPECT_EQ(FindColorName("LiGhT bLuE", 10, false), FindColorName("light blue", 10, false));
}

TEST_F(ColourDatabaseTest, BadLinesAreReportedWithTheirNumbers) {
  Write("! a comment\n# another\n\n256 0 0 toored\n-1 0 0 negative\nnot a colour\n1 2 3 fine\n");
  std::string file = base + ".txt";
  EXPECT_EQ(Load(), "Syntax Error: " + file + ":3\n" +
                        "Value for \"toored\" out of range: " + file + ":4\n" +
                        "Value for \"negative\" out of range: " + file + ":5\n" +
                        "Syntax Error: " + file + ":6\n");
  uint16_t rgb[3];
  EXPECT_FALSE(Lookup("toored", rgb));
  EXPECT_FALSE(Lookup("negative", rgb));
  EXPECT_TRUE(Lookup("fine", rgb));
}

TEST_F(ColourDatabaseTest, ALaterLineOverwritesAnEarlierName) {
  Write("1 1 1 grey\n2 2 2 GREY\n");
  Load();
  uint16_t rgb[3];
  ASSERT_TRUE(Lookup("grey", rgb));
  // The names differ only in case, so the second line replaces the first: 2 * 257 is 514.
  EXPECT_EQ(rgb[0], 2 * 257);
}

TEST_F(ColourDatabaseTest, TheFileIsReadOnlyOnce) {
  Write("1 1 1 first\n");
  Load();
  Write("2 2 2 second\n");
  // The load still reports success, but the rewritten file is not parsed.
  EXPECT_EQ(Load(), "");
  uint16_t rgb[3];
  EXPECT_TRUE(Lookup("first", rgb));
  EXPECT_FALSE(Lookup("second", rgb));
}

TEST_F(ColourDatabaseTest, AMissingFileIsReportedAndTriedAgain) {
  // A failed open must not count as loaded, or the second load would skip the file.
  EXPECT_EQ(Load(0), "Couldn't open RGB_DB '" + base + "'\n");
  Write("1 2 3 late\n");
  Load();
  uint16_t rgb[3];
  EXPECT_TRUE(Lookup("late", rgb));
}

TEST_F(ColourDatabaseTest, HashSpreadsNamesOverTheBuckets) {
  EXPECT_EQ(ColourNameBucket(""), 0u);
  // A single character hashes to its own code, reduced to the number of buckets.
  EXPECT_EQ(ColourNameBucket("a"), unsigned('a') % ColourBuckets);
  // The result picks a bucket, so it must stay below ColourBuckets even for a name long enough to
  // overflow the hash.
  for (const char *name : {"snow", "a very long colour name that overflows the hash"})
    EXPECT_LT(ColourNameBucket(name), unsigned(ColourBuckets));
}

}  // namespace
