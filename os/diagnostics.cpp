// Error and audit output to standard error, and the fatal-error path that
// restores the display before the program ends.
#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "device_startup.h"
#include "generation.h"
#include "os_layer.h"
#include "platform/dos/runtime.h"

bool CoreDumpOnFatal = false;
const char *AuditProgramName = "corvane";

void SetAuditProgramName(const char *argv0) {
  if (!argv0) return;
  const char *slash = std::strrchr(argv0, '/');
  AuditProgramName = slash ? slash + 1 : argv0;
}

void VPrintError(const char *format, va_list args) { std::vfprintf(stderr, format, args); }

void PrintError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}

void WriteAuditLine(const char *format, ...) {
  if (format[0] != ' ') {
    std::time_t now = std::time(nullptr);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", std::localtime(&now));
    std::fprintf(stderr, "AUDIT: %s: %d %s: ", stamp, DosProcessId(), AuditProgramName);
  }
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}

void FatalServerError(const char *format, ...) {
  std::fputs("\nFatal server error:\n", stderr);
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
  std::fputs("\n", stderr);
  DieAfterFatalError();
}

void DieAfterFatalError() {
  // A fatal error inside the clean-up would otherwise come back here and
  // never end.
  static bool cleaningUp = false;
  if (!cleaningUp) {
    cleaningUp = true;
    CleanUpOsLayer();
    AbortDisplayAndInput();
  }
  std::fflush(stderr);
  if (CoreDumpOnFatal) std::abort();
  DosExit(1);
}

void RequestServerTerminate() {
  GenerationStopBits |= GenerationStopTerminate;
  YieldFlag = true;
}
