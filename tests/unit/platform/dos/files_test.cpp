// DOS paths on the host, text mode, the file operations' DOS error codes,
// and the log redirection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/files.h"

namespace {

// The tests hand DOS-style paths to the file functions and check the results on real files in a
// temporary directory made for each test. Write creates a file with exact bytes by plain host
// calls, and ReadAll drains and closes a stream, so what the DOS layer changes shows up in the
// comparison. The log test works in a child process, because it closes and redirects the standard
// streams.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dosfilesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string Write(const std::string &name, const std::string &bytes) {
    std::string path = dir + "/" + name;
    // Binary mode on the host side keeps the carriage returns that the text mode test depends on.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  // Takes over the stream and closes it, so callers can pass the result of an open call directly.
  static std::string ReadAll(std::FILE *f) {
    std::string text;
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
  }
  std::string dir;
};

TEST_F(DosFilesTest, DosPathsBecomeHostPaths) {
  // The C: prefix goes and each backslash becomes a slash, without merging doubled ones. The null
  // device is recognised in either case, behind a directory, and with an extension or colon, but
  // not as part of a longer name such as "annul". A drive that does not exist gives an empty path.
  const std::pair<const char *, const char *> cases[] = {
      {"C:/X/\\univbe.drv", "/X//univbe.drv"},
      {"c:\\corvane\\corvane.cfg", "/corvane/corvane.cfg"},
      {"lib\\HOSTS", "lib/HOSTS"},
      {"/usr/share/X11/rgb", "/usr/share/X11/rgb"},
      {"nul", "/dev/null"},
      {"NUL", "/dev/null"},
      {"c:\\tmp\\nul.txt", "/dev/null"},
      {"nul:", "/dev/null"},
      {"null", "null"},
      {"annul", "annul"},
      {"D:\\x", ""},
  };
  for (auto [dos, host] : cases) EXPECT_EQ(DosHostPath(dos), host) << dos;
}

TEST_F(DosFilesTest, TextModeDropsCarriageReturnsAndBinaryKeepsThem) {
  std::string path = Write("dos.txt", "one\r\ntwo\r\n\r\nthree");
  EXPECT_EQ(ReadAll(DosOpenFile(path.c_str(), "r")), "one\ntwo\n\nthree");
  EXPECT_EQ(ReadAll(DosOpenFile(path.c_str(), "rb")), "one\r\ntwo\r\n\r\nthree");
  std::FILE *f = DosOpenFile(path.c_str(), "r");
  // The 17 bytes are 5 + 5 + 2 + 5 with the carriage returns counted; reading in text mode yields
  // only 14. The fgets below still gets the first line, so measuring the length leaves the
  // position at the start.
  EXPECT_EQ(DosFileLength(f), 17) << "the stored length";
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  std::fclose(f);
  std::string backslashed = dir + "\\dos.txt";
  EXPECT_EQ(ReadAll(DosOpenFile(backslashed.c_str(), "r")), "one\ntwo\n\nthree");
}

TEST_F(DosFilesTest, NullDeviceAndDirectories) {
  std::FILE *null = DosOpenFile("NUL", "w");
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(std::fputs("gone", null), 1);
  std::fclose(null);
  // On Linux a plain fopen can open a directory for reading, so the refusal has to come from
  // DosOpenFile.
  EXPECT_EQ(DosOpenFile(dir.c_str(), "r"), nullptr);
  EXPECT_EQ(DosOpenFile("D:\\x", "r"), nullptr);
}

TEST_F(DosFilesTest, RemoveAndRenameAnswerWithDosErrors) {
  std::string a = Write("a", "x"), b = Write("b", "y");
  // The host's rename would silently replace an existing target, so this case needs a check of its
  // own.
  EXPECT_EQ(DosRenameFile(a.c_str(), b.c_str()), DosErrorAccessDenied) << "no replacing";
  EXPECT_EQ(DosRenameFile((dir + "/none").c_str(), (dir + "/c").c_str()), DosErrorFileNotFound);
  EXPECT_EQ(DosRenameFile((dir + "/none/x").c_str(), (dir + "/c").c_str()), DosErrorFileNotFound);
  EXPECT_EQ(DosRenameFile(a.c_str(), "D:\\a"), DosErrorNotSameDevice);
  EXPECT_EQ(DosRenameFile(a.c_str(), (dir + "\\c").c_str()), 0);
  EXPECT_EQ(DosRemoveFile((dir + "/c").c_str()), 0);
  EXPECT_EQ(DosRemoveFile((dir + "/c").c_str()), DosErrorFileNotFound);
  EXPECT_EQ(DosRemoveFile(dir.c_str()), DosErrorAccessDenied);
  // Here a file stands where the path needs a directory, which is reported as a bad path and not
  // as a missing file.
  EXPECT_EQ(DosRemoveFile((b + "/x").c_str()), DosErrorPathNotFound);
}

// Device and pipe nodes are the host's: neither removed nor renamed away.
TEST_F(DosFilesTest, DevicesAndPipesAreNeitherRemovedNorRenamed) {
  std::string pipe = dir + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct stat info;
  // The pipe goes first: where it is not refused, the null device is not tried.
  for (const std::string &node : {pipe, std::string("NUL")}) {
    ASSERT_EQ(DosRemoveFile(node.c_str()), DosErrorAccessDenied) << node;
    ASSERT_EQ(DosRenameFile(node.c_str(), (dir + "/moved").c_str()), DosErrorAccessDenied) << node;
    EXPECT_EQ(stat(DosHostPath(node.c_str()).c_str(), &info), 0) << node;
  }
  // The structure still holds the status from the last round of the loop, so the null device has
  // to stay last in the list.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_NE(stat((dir + "/moved").c_str(), &info), 0);
}

TEST_F(DosFilesTest, StatusGivesDosAttributes) {
  std::string plain = Write("plain.exe", "12345"), hidden = Write(".profile", "");
  DosFileStatus s;
  ASSERT_TRUE(DosGetFileStatus(plain.c_str(), &s));
  EXPECT_EQ(s.size, 5u);
  EXPECT_TRUE(s.attributes & DosAttributeArchive);
  EXPECT_FALSE(s.attributes & (DosAttributeDirectory | DosAttributeHidden));
  ASSERT_TRUE(DosGetFileStatus(hidden.c_str(), &s));
  // The leading dot of ".profile" is what makes the file hidden.
  EXPECT_TRUE(s.attributes & DosAttributeHidden);
  ASSERT_TRUE(DosGetFileStatus(dir.c_str(), &s));
  EXPECT_EQ(s.attributes & DosAttributeDirectory, DosAttributeDirectory);
  EXPECT_FALSE(DosGetFileStatus((dir + "/none").c_str(), &s));
}

TEST_F(DosFilesTest, TheLogTakesStandardErrorAndTheStandardStreamsClose) {
  std::string log = dir + "\\corvane.log";
  EXPECT_EXIT(
      {
        DosCloseStandardInputOutput();
        if (!DosRedirectStandardError(log.c_str())) std::_Exit(2);
        std::fputs("to the log\n", stderr);
        std::fputs("to nowhere\n", stdout);
        std::fflush(nullptr);
        std::_Exit(getchar() == EOF ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
  // The child's log outlives it, and the exact comparison also shows that the text sent to
  // standard output did not land there.
  EXPECT_EQ(ReadAll(std::fopen((dir + "/corvane.log").c_str(), "r")), "to the log\n");
}

}  // namespace
