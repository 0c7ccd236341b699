// Console key input from a pipe standing in for the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos/console.h"

namespace {

// A child process puts a pipe in place of the console descriptor, so the test process keeps its
// own input. No key may be ready before the write; afterwards both bytes arrive in order, then -1.
// The exit status tells which step failed.
TEST(DosConsoleDeathTest, KeysArriveOneByOneAndEndWithTheInput) {
  int console = DosConsoleInputDescriptor();
  if (console < 0) GTEST_SKIP() << "started without standard input";
  EXPECT_EXIT(
      {
        int p[2];
        if (pipe(p) != 0 || dup2(p[0], console) < 0) std::_Exit(2);
        if (DosConsoleKeyReady()) std::_Exit(3);
        if (write(p[1], "ab", 2) != 2) std::_Exit(2);
        close(p[1]);
        if (!DosConsoleKeyReady()) std::_Exit(4);
        if (DosConsoleReadKey() != 'a' || DosConsoleReadKey() != 'b') std::_Exit(5);
        std::_Exit(DosConsoleReadKey() == -1 ? 0 : 6);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
