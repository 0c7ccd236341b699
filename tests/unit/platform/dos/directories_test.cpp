// The DOS directory search, drives and the working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/directories.h"

namespace {

// Each test gets a fresh temporary directory with five small files, one of them a dot file, and a
// subdirectory. Find runs a whole search, from DosFindFirst through DosFindNext until a nonzero
// result, and returns the names in the order found. The other tests call the search, the pattern
// matcher and the directory and drive functions directly.
class DosDirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dosdirXXXXXX";
    // The call writes the chosen name over the X's, so the pattern has to be a writable array and
    // is copied to dir only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char *name : {"readme.txt", "Setup.EXE", "a.cfg", "b.cfg", ".hidden"}) {
      std::FILE *f = std::fopen((dir + "/" + name).c_str(), "w");
      std::fputs("data", f);
      std::fclose(f);
    }
    mkdir((dir + "/fonts").c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::vector<std::string> Find(const std::string &pattern, uint8_t attributes) {
    std::vector<std::string> names;
    DosFindData find;
    // A nonzero result ends the loop whatever its cause, so an empty list may mean no match or a
    // failed search.
    for (int r = DosFindFirst((dir + "\\" + pattern).c_str(), attributes, &find); r == 0; r = DosFindNext(&find))
      names.push_back(find.name);
    return names;
  }
  std::string dir;
};

using Names = std::vector<std::string>;

TEST_F(DosDirectoriesTest, PatternsAndAttributesChooseTheEntries) {
  // Names come back in byte order, capitals before small letters. With no attributes asked for,
  // the dot file and the subdirectory are left out.
  EXPECT_EQ(Find("*.*", 0), (Names{"Setup.EXE", "a.cfg", "b.cfg", "readme.txt"}));
  EXPECT_EQ(Find("*.cfg", 0), (Names{"a.cfg", "b.cfg"}));
  EXPECT_EQ(Find("?.CFG", 0), (Names{"a.cfg", "b.cfg"}));
  EXPECT_EQ(Find("setup.exe", 0), (Names{"Setup.EXE"}));
  EXPECT_EQ(Find("*", DosAttributeDirectory), (Names{".", "..", "Setup.EXE", "a.cfg", "b.cfg", "fonts", "readme.txt"}));
  EXPECT_EQ(Find("*.*", DosAttributeHidden), (Names{".hidden", "Setup.EXE", "a.cfg", "b.cfg", "readme.txt"}));
  EXPECT_EQ(Find("*.bat", 0), Names{});
}

TEST_F(DosDirectoriesTest, EntriesCarryStatusAndSearchesReportDosErrors) {
  DosFindData find;
  ASSERT_EQ(DosFindFirst((dir + "/readme.txt").c_str(), 0, &find), 0);
  EXPECT_EQ(find.size, 4u);
  EXPECT_TRUE(find.attributes & DosAttributeArchive);
  EXPECT_EQ(DosFindNext(&find), DosErrorNoMoreFiles);
  // A directory without a match and a missing directory give different errors.
  EXPECT_EQ(DosFindFirst((dir + "/*.bat").c_str(), 0, &find), DosErrorNoMoreFiles);
  EXPECT_EQ(DosFindFirst((dir + "/none/*.*").c_str(), 0, &find), DosErrorPathNotFound);
}

TEST_F(DosDirectoriesTest, WildcardMatching) {
  EXPECT_TRUE(DosPatternMatches("*.*", "makefile"));
  EXPECT_TRUE(DosPatternMatches("*", "a.b.c"));
  EXPECT_TRUE(DosPatternMatches("x*y", "xABy"));
  EXPECT_FALSE(DosPatternMatches("x*y", "xABz"));
  EXPECT_FALSE(DosPatternMatches("?", ""));
  EXPECT_TRUE(DosPatternMatches("KEYMAP.??", "keymap.us"));
}

TEST_F(DosDirectoriesTest, WorkingDirectoryAndDrive) {
  char saved[4096];
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end, before TearDown deletes the directory the test moved into.
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  EXPECT_EQ(DosChangeDirectory((dir + "\\fonts").c_str()), 0);
  char cwd[4096];
  ASSERT_TRUE(DosGetWorkingDirectory(cwd, sizeof cwd));
  EXPECT_EQ(std::string(cwd), "c:" + dir + "/fonts");
  char tiny[4];
  // Four bytes cannot hold the path, and the call fails instead of returning a shortened one.
  EXPECT_FALSE(DosGetWorkingDirectory(tiny, sizeof tiny));
  EXPECT_EQ(DosChangeDirectory("no-such-directory"), DosErrorPathNotFound);
  EXPECT_EQ(DosChangeDirectory("D:\\"), DosErrorInvalidDrive);
  EXPECT_EQ(DosGetCurrentDrive(), DosDriveC);
  DosSetCurrentDrive(0);
  EXPECT_EQ(DosGetCurrentDrive(), DosDriveC) << "there is no drive A:";
  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
