// Splitting comma lists and dropping unusable local font directories,
// among them those holding pipes where the font library reads files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "allocator.h"
#include "config_fixture.h"
#include "config_reader.h"

namespace {

// Checks how a comma-separated font path is cut into entries and which of them ValidateFontPath
// keeps. Validate passes a writable copy and turns the returned string into a std::string, while
// MakeDirectory builds real directories below the fixture's own for the check to look at. Warnings
// go to stderr, so the tests compare that text as well as the resulting path.
class FontPathCheckTest : public ConfigTest {
 protected:
  std::string Validate(const std::string &path) {
    // The function takes a writable character pointer, so it gets a copy and the caller's string
    // stays as it was.
    std::string copy = path;
    char *result = ValidateFontPath(copy.data());
    std::string out = result;
    // The caller owns the result and must return it through ServerFree, after its text has been
    // copied out.
    ServerFree(result);
    return out;
  }
  std::string MakeDirectory(const std::string &name, bool withFontsDir) {
    std::string d = directory + "/" + name;
    mkdir(d.c_str(), 0755);
    // An empty fonts.dir is enough for the directory to count as usable.
    if (withFontsDir) std::fclose(std::fopen((d + "/fonts.dir").c_str(), "w"));
    return d;
  }
};

TEST_F(FontPathCheckTest, NextCommaItemCutsInPlace) {
  // This must be an array, since the commas are overwritten and a string literal can't be written
  // to.
  char text[] = "a,,b";
  char *cursor = text;
  EXPECT_STREQ(NextCommaItem(&cursor), "a");
  EXPECT_STREQ(NextCommaItem(&cursor), "");
  EXPECT_STREQ(NextCommaItem(&cursor), "b");
  // The cursor becomes null with the last item. The next call then returns null, which tells the
  // end of the list from an empty item between two commas.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(NextCommaItem(&cursor), nullptr);
}

TEST_F(FontPathCheckTest, KeepsUsableDirectoriesAndUncheckedEntries) {
  std::string good = MakeDirectory("good", true);
  std::string bare = MakeDirectory("bare", false);
  std::string missing = directory + "/missing";
  testing::internal::CaptureStderr();
  // The missing directory and the one without fonts.dir go. The font server address, the empty
  // entry and the drive path are kept without a check, and the order is unchanged.
  EXPECT_EQ(Validate(good + "," + missing + ",tcp/fs:7100,," + bare + ",c:/fonts"),
            good + ",tcp/fs:7100,,c:/fonts");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: The directory \"" + missing + "\" does not exist.\n"
            "         Entry deleted from font path.\n"
            "Warning: 'fonts.dir' not found (or not valid) in \"" + bare + "\".\n"
            "          Entry deleted from font path.\n"
            "          (Run 'mkfontdir' on \"" + bare + "\").\n");
}

TEST_F(FontPathCheckTest, DropsMissingCataloguesAndRepeatedEntries) {
  std::string good = MakeDirectory("good", true);
  std::string shelf = MakeDirectory("shelf", false);
  std::string missing = directory + "/missing";
  testing::internal::CaptureStderr();
  // A catalogue needs its directory to exist but no fonts.dir in it. Repeats are dropped without a
  // warning, the first one staying in place. Whole entries are compared, so c:/font survives next
  // to c:/fonts.
  EXPECT_EQ(Validate(good + ",catalogue:" + missing + ",catalogue:" + shelf + "," + good +
                     ",c:/fonts,,c:/fonts,c:/font,c:/fonts2,catalogue:" + shelf),
            good + ",catalogue:" + shelf + ",c:/fonts,,c:/font,c:/fonts2");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: The directory \"" + missing + "\" does not exist.\n"
            "         Entry deleted from font path.\n");
}

TEST_F(FontPathCheckTest, DropsDirectoriesWithPipesWhereFontFilesBelong) {
  std::string good = MakeDirectory("good", true);
  std::string alias = MakeDirectory("alias", true);
  std::string listed = MakeDirectory("listed", true);
  // Opening a pipe for reading normally waits for a writer, so a pipe under this name could hold
  // up whoever reads the file.
  mkfifo((alias + "/fonts.alias").c_str(), 0600);
  std::FILE *fontsDir = std::fopen((listed + "/fonts.dir").c_str(), "w");
  // The first line is the number of fonts, the next names a file and its font. Through this entry
  // the check reaches pipe.pcf, although fonts.dir itself is a regular file.
  std::fputs("1\npipe.pcf -misc-pipe-medium-r-normal--13-120-75-75-c-60-iso8859-1\n", fontsDir);
  std::fclose(fontsDir);
  mkfifo((listed + "/pipe.pcf").c_str(), 0600);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Validate(alias + "," + good + "," + listed), good);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: \"" + alias + "/fonts.alias\" is not a regular file.\n"
            "         Entry deleted from font path.\n"
            "Warning: \"" + listed + "/pipe.pcf\" is not a regular file.\n"
            "         Entry deleted from font path.\n");
}

TEST_F(FontPathCheckTest, OnlyBadEntriesGiveTheEmptyPath) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Validate("/no/such/a,/no/such/b"), "");
  // Ends the capture and drops the warnings, whose wording other tests compare.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Validate(""), "");
}

}  // namespace
