// ErrorF and VErrorF for the transport library: its messages go to the
// server's error output.
#include "os/net/os.h"

#include "diagnostics.h"

extern "C" void VErrorF(const char *format, va_list args) { VPrintError(format, args); }

extern "C" void ErrorF(const char *format, ...) {
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}
