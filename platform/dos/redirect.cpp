// Sends standard error to the log file and parks standard input and output
// on the null device.
#include "platform/dos/redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos/files.h"

// Standard input and output are parked before the log is opened, so that the log's own descriptor
// does not take their numbers.
static void ParkOnNullDevice(int descriptor, int flags) {
  int null = ::open("/dev/null", flags);
  if (null < 0) return;
  // open returns the lowest free number, which is the wanted one if it was closed before; closing
  // it then would undo the parking.
  if (null != descriptor) {
    ::dup2(null, descriptor);
    ::close(null);
  }
}

static int OpenLog(const char *logPath) {
  int log = ::open(DosHostPath(logPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) log = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return log;
}

bool DosRedirectDiagnostics(const char *logPath) {
  std::fflush(stdout);
  ParkOnNullDevice(STDIN_FILENO, O_RDONLY);
  ParkOnNullDevice(STDOUT_FILENO, O_WRONLY);
  std::fflush(stderr);
  int log = OpenLog(logPath);
  if (log >= 0 && log != STDERR_FILENO) {
    ::dup2(log, STDERR_FILENO);
    ::close(log);
  }
  // Static, because stderr goes on using the buffer after this function returns.
  static char buffer[4096];
  std::setvbuf(stderr, buffer, _IOLBF, sizeof buffer);
  return log >= 0;
}
