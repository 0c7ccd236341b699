// Sending diagnostics to the log file: standard error goes to the log,
// standard input and output stay taken by the null device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/redirect.h"

namespace {

bool IsNullDevice(int descriptor) {
  struct stat a, b;
  return fstat(descriptor, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-redirect-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + directory + "'").c_str()), 0); }
  std::string directory;
};

// Exit status 3: standard input and output are on the null device.
void RedirectAndCheck(const std::string &log) {
  bool ok = DosRedirectDiagnostics(log.c_str());
  std::fprintf(stderr, "to the log\n");
  std::fflush(stderr);
  std::_Exit(ok && IsNullDevice(0) && IsNullDevice(1) ? 3 : 4);
}

TEST_F(RedirectTest, StandardErrorGoesToTheLog) {
  std::string log = directory + "/corvane.log";
  std::ofstream(log) << "old contents\n";
  EXPECT_EXIT(RedirectAndCheck(log), testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(log), "to the log\n");
}

TEST_F(RedirectTest, AnUncreatableLogFallsBackOnTheNullDevice) {
  std::string log = directory + "/missing/corvane.log";
  EXPECT_EXIT(RedirectAndCheck(log), testing::ExitedWithCode(3), "");
}

}  // namespace
