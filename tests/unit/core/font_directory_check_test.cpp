// The check of a local font directory before the font library reads it:
// fonts.dir and fonts.alias, and the files fonts.dir names as the library
// reads its columns, must be regular files or absent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "font_directory_check.h"

namespace {

class FontDirectoryCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fontdircheckXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    Write("real.pcf", "font");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  void Write(const std::string &name, const std::string &bytes) {
    std::FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The check's answer and the file it names ("" when it passes).
  std::string Check(const std::string &element) {
    std::string offending;
    return FontDirectoryFilesAreRegular(element.c_str(), &offending) ? "" : offending;
  }
  std::string dir;
};

TEST_F(FontDirectoryCheckTest, FilesNamedByFontsDirAreReadAsTheLibraryReadsThem) {
  const std::string longName(1023, 'x');
  const struct {
    std::string fontsDir;
    std::string offending;  // relative to the directory; "" passes
  } cases[] = {
      {"2\nreal.pcf -a-b\nmissing.pcf -a-c\n", ""},
      {"1\r\nreal.pcf -a-b\r\n", ""},
      {"1\npipe -a-b\n", "pipe"},
      {"1\n\t real.pcf   -a-b\n\n  pipe\t-a-c", "pipe"},
      {"1\r\npipe -a-b\r\n", "pipe"},
      {"1 pipe -a-b\n", "pipe"},
      {"1\nsub -a-b\n", "sub"},
      {"1\nsub/../pipe -a-b\n", "sub/../pipe"},
      // The library keeps a name up to its first NUL.
      {std::string("1\npipe\0.pcf -a-b\n", 17), "pipe"},
      // A font name past its field width spills into the next file name.
      {"1\nreal.pcf " + longName + "pipe -a-b\n", "pipe"},
      {"1\nreal.pcf " + longName.substr(1) + "pipe -a-b\n", ""},
      // A file name past its field is cut there; the rest is the font name.
      {"1\n" + longName + "pipe -a-b\n", ""},
      // fonts.dir the library refuses: nothing of it is opened.
      {"x\npipe -a-b\n", ""},
      {"1\nreal.pcf -a-b\npipe", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    Write("fonts.dir", c.fontsDir);
    EXPECT_EQ(Check(dir), c.offending.empty() ? "" : dir + "/" + c.offending) << c.fontsDir;
  }
}

TEST_F(FontDirectoryCheckTest, FontsDirAndFontsAliasMustBeRegularOrAbsent) {
  EXPECT_EQ(Check(dir), "") << "neither file";
  std::rename((dir + "/pipe").c_str(), (dir + "/fonts.dir").c_str());
  EXPECT_EQ(Check(dir + "/"), dir + "/fonts.dir");
  std::rename((dir + "/fonts.dir").c_str(), (dir + "/fonts.alias").c_str());
  Write("fonts.dir", "1\nreal.pcf -a-b\n");
  EXPECT_EQ(Check(dir), dir + "/fonts.alias");
  std::rename((dir + "/fonts.alias").c_str(), (dir + "/pipe").c_str());
  ASSERT_EQ(symlink("sub", (dir + "/fonts.alias").c_str()), 0);
  EXPECT_EQ(Check(dir), dir + "/fonts.alias");
  unlink((dir + "/fonts.alias").c_str());
  Write("fonts.alias", "a -a-b\n");
  EXPECT_EQ(Check(dir), "");
}

TEST_F(FontDirectoryCheckTest, TheDirectoryEndsAtTheFirstColonAsTheLibraryCutsIt) {
  Write("fonts.dir", "1\npipe -a-b\n");
  EXPECT_EQ(Check(dir + ":unscaled"), dir + "/pipe");
  EXPECT_EQ(Check(dir + "/:unscaled"), dir + "/pipe");
  EXPECT_EQ(Check(":" + dir), ":" + dir) << "no directory at all";
}

}  // namespace
