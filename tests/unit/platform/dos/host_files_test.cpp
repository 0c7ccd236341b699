// Host paths as they stand: their kind, and regular files opened without
// waiting on a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/host_files.h"

namespace {

// SetUp makes a regular file, a named pipe and a link to the pipe. The test then asks for the kind
// of each path and tries to open it, expecting both functions to agree and a stream to come back
// for regular files alone.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hostfilesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::FILE *f = std::fopen((dir + "/file").c_str(), "w");
    std::fputs("text", f);
    std::fclose(f);
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    // The target is relative, so it is resolved from the link's own directory.
    ASSERT_EQ(symlink("pipe", (dir + "/link").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string dir;
};

TEST_F(HostFilesTest, KindsFollowLinksAndOnlyRegularFilesOpen) {
  const std::pair<std::string, HostFileKind> cases[] = {
      {dir + "/file", HostFileKind::Regular}, {dir + "/pipe", HostFileKind::Other},
      {dir + "/link", HostFileKind::Other},   {dir, HostFileKind::Other},
      {dir + "/none", HostFileKind::Missing}, {dir + "/file/below", HostFileKind::Missing},
      {"/dev/null", HostFileKind::Other},
  };
  for (const auto &[path, kind] : cases) {
    EXPECT_EQ(HostFileKindOf(path.c_str()), kind) << path;
    // Starting from Regular shows that the call also reports the kind when it opens nothing. An
    // ordinary blocking open of the pipe would hang here, as it has no writer.
    HostFileKind opened = HostFileKind::Regular;
    std::FILE *file = OpenHostRegularFile(path.c_str(), &opened);
    EXPECT_EQ(opened, kind) << path;
    EXPECT_EQ(file != nullptr, kind == HostFileKind::Regular) << path;
    if (file) {
      EXPECT_EQ(std::getc(file), 't');
      std::fclose(file);
    }
  }
}

}  // namespace
