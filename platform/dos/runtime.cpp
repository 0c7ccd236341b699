// Process exit and exit hooks of the emulated DOS runtime.
#include "platform/dos/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
