// Process exit and exit hooks of the emulated DOS runtime, the program's own
// path, the signal routine and abort.
#include "platform/dos/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static std::vector<void (*)()> &ExitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

void DosAtExit(void (*hook)()) { ExitHooks().push_back(hook); }

void DosExit(int status) {
  auto &hooks = ExitHooks();
  while (!hooks.empty()) {
    void (*hook)() = hooks.back();
    hooks.pop_back();
    hook();
  }
  std::fflush(nullptr);
  std::exit(status);
}

int DosProcessId() { return static_cast<int>(getpid()); }

const char *DosProgramPath(const char *argv0) {
  if (argv0 && std::strchr(argv0, '/')) return argv0;
  static char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
}

DosSignalHandler DosSignal(int, DosSignalHandler) { return DosSignalDefault; }

void DosAbort() {
  std::fflush(nullptr);
  std::abort();
}
