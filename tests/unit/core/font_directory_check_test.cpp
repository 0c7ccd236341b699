// The check of a local font directory before the font library reads it:
// fonts.dir, fonts.alias and encodings.dir, the files fonts.dir names as
// the library reads its columns, the encodings.dir beside each of them and
// the encoding files those name, must be regular files or absent.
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

TEST_F(FontDirectoryCheckTest, FilesNamedByEncodingsDirAreReadAsTheLibraryReadsThem) {
  using namespace std::string_literals;
  const std::string longField(1023, 'x');
  const struct {
    std::string encodingsDir;
    std::string offending;  // relative to the directory; "" passes
  } cases[] = {
      {"2\nfoo-1 real.pcf\nfoo-2 missing.enc\n", ""},
      {"1\nfoo-1 pipe\n", "pipe"},
      {"1\nfoo-1 sub\n", "sub"},
      {"1\nfoo-1 sub/../pipe\n", "sub/../pipe"},
      {"1\nfoo-1 " + dir + "/pipe\n", "pipe"},
      // The file column runs to the end of the line, spaces and all.
      {"1\nfoo-1 pipe \n", ""},
      {"1\r\nfoo-1 pipe\r\n", ""},
      {"1\n\t foo-1\n\n  pipe", "pipe"},
      {"1\nfoo-1 real.pcf\n  bar-2\tpipe\n", "pipe"},
      {"1\nfoo-1 pipe\0.enc\n"s, "pipe"},
      {"1\nfoo-1 \0pipe\nbar-2 real.pcf\n"s, ""},
      // A name past its field width spills into the file column.
      {"1\n" + longField + "pipe\n", "pipe"},
      // A file name past its field is cut there; the rest is the next name.
      {"1\nfoo-1 " + longField + "bar-2 pipe\n", "pipe"},
      {"1\nfoo-1 " + longField.substr(1) + "pipe bar-2 real.pcf\n", ""},
      // What the library does not read is not looked at.
      {"x\nfoo-1 pipe\n", ""},
      {"1\nfoo-1\n", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    Write("encodings.dir", c.encodingsDir);
    EXPECT_EQ(Check(dir), c.offending.empty() ? "" : dir + "/" + c.offending) << c.encodingsDir;
  }
}

TEST_F(FontDirectoryCheckTest, EncodingsDirIsLookedForBesideEveryFontFile) {
  ASSERT_EQ(mkfifo((dir + "/sub/encodings.dir").c_str(), 0600), 0);
  Write("fonts.dir", "1\nreal.pcf -a-b\n");
  EXPECT_EQ(Check(dir), "") << "no font file lives in sub";
  Write("fonts.dir", "2\nreal.pcf -a-b\nsub/x.pfb -a-c\n");
  EXPECT_EQ(Check(dir), dir + "/sub/encodings.dir");
  unlink((dir + "/sub/encodings.dir").c_str());
  Write("sub/encodings.dir", "1\nfoo-1 pipe\n");
  EXPECT_EQ(Check(dir), "") << "relative names are taken from sub";
  Write("sub/encodings.dir", "2\nfoo-1 x.enc\nfoo-2 ../pipe\n");
  EXPECT_EQ(Check(dir), dir + "/sub/../pipe");
  Write("sub/encodings.dir", "1\nfoo-1 x.enc\n");
  std::rename((dir + "/pipe").c_str(), (dir + "/encodings.dir").c_str());
  EXPECT_EQ(Check(dir), dir + "/encodings.dir");
  Write("fonts.dir", "1\nsub/x.pfb -a-c\n");
  EXPECT_EQ(Check(dir), dir + "/encodings.dir") << "the element's own, font files there or not";
}

TEST_F(FontDirectoryCheckTest, TheDirectoryEndsAtTheFirstColonAsTheLibraryCutsIt) {
  Write("fonts.dir", "1\npipe -a-b\n");
  EXPECT_EQ(Check(dir + ":unscaled"), dir + "/pipe");
  EXPECT_EQ(Check(dir + "/:unscaled"), dir + "/pipe");
  EXPECT_EQ(Check(":" + dir), ":" + dir) << "no directory at all";
}

}  // namespace
