// Audit lines and the fatal-error path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diagnostics.h"
#include "platform/dos/runtime.h"

namespace {

// Captures what the audit and fatal-error code prints to stderr and checks its exact form. An
// audit line gets a prefix with date, process id and program name, unless its format starts with a
// blank. The fatal path ends the process, so it runs in death tests.
std::string AuditOutput(void (*write)()) {
  testing::internal::CaptureStderr();
  write();
  return testing::internal::GetCapturedStderr();
}

TEST(DiagnosticsTest, AuditLinesCarryDateProcessAndProgram) {
  SetAuditProgramName("/usr/local/bin/corvane");
  std::string line = AuditOutput([] { WriteAuditLine("client %d connected from %s\n", 3, "10.0.0.2"); });
  // "AUDIT: Sun Dec 27 15:20:24 2026: 1234 corvane: ..." (the runtime's date text).
  char weekday[4], month[4];
  int day, hour, minute, second, year, pid, used = 0;
  // Eight values are converted; %n is not counted in the result, but stores where the message text
  // begins.
  ASSERT_EQ(std::sscanf(line.c_str(), "AUDIT: %3s %3s %d %d:%d:%d %d: %d corvane: %n", weekday, month, &day, &hour,
                        &minute, &second, &year, &pid, &used),
            8)
      << line;
  EXPECT_EQ(pid, DosProcessId());
  EXPECT_EQ(line.substr(static_cast<size_t>(used)), "client 3 connected from 10.0.0.2\n");
  // "AUDIT: " takes 7 characters and the date 24, so the colon is at index 31.
  EXPECT_EQ(line[7 + 24], ':') << "the date text has the runtime's 24 characters: " << line;
  EXPECT_EQ(AuditOutput([] { WriteAuditLine("client %d disconnected\n", 3); }).rfind("AUDIT: ", 0), 0u);
}

TEST(DiagnosticsTest, AFormatStartingWithABlankContinuesTheLine) {
  EXPECT_EQ(AuditOutput([] { WriteAuditLine(" and %d more\n", 2); }), " and 2 more\n");
}

TEST(DiagnosticsTest, ProgramNameWithoutDirectory) {
  SetAuditProgramName("xsrv");
  EXPECT_STREQ(AuditProgramName, "xsrv");
  // Only what follows the last slash is kept, which here is nothing.
  SetAuditProgramName("/a/b/");
  EXPECT_STREQ(AuditProgramName, "");
}

TEST(DiagnosticsDeathTest, FatalErrorsPrintTheBlockAndExit) {
  EXPECT_EXIT(FatalServerError("disk %s", "gone"), testing::ExitedWithCode(1), "^\nFatal server error:\ndisk gone\n$");
  CoreDumpOnFatal = true;
  // EXPECT_DEATH accepts a signal as well as a failing exit code, so this checks the text and not
  // how the process ends.
  EXPECT_DEATH(FatalServerError("boom"), "Fatal server error:\nboom");
  CoreDumpOnFatal = false;
}

}  // namespace
