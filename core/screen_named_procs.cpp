// The per-screen named procedures: for each screen slot a list of (name,
// procedure) pairs with private copies of the names, emptied when the
// extensions shut down at the end of a generation.
#include "extension.h"

#include <cstring>

#include "allocator.h"
#include "gc.h"
#include "screen.h"

namespace {

struct NamedProc {
  char *name;
  ScreenNamedProc proc;
};

struct NamedProcTable {
  int count;
  NamedProc *entries;
};

NamedProcTable namedProcs[MaxScreens];

NamedProc *FindNamed(const NamedProcTable &table, const char *name) {
  for (int i = 0; i < table.count; i++)
    if (std::strcmp(table.entries[i].name, name) == 0) return &table.entries[i];
  return nullptr;
}

}  // namespace

bool RegisterScreenNamedProc(const char *name, ScreenRecord *screen, ScreenNamedProc proc) {
  NamedProcTable &table = namedProcs[screen->index];
  if (NamedProc *existing = FindNamed(table, name)) {
    existing->proc = proc;
    return true;
  }
  char *copy = ServerCopyString(name);
  if (!copy) return false;
  auto *grown = static_cast<NamedProc *>(ServerRealloc(table.entries, long(table.count + 1) * long(sizeof(NamedProc))));
  if (!grown) {
    ServerFree(copy);
    return false;
  }
  table.entries = grown;
  table.entries[table.count++] = {copy, proc};
  return true;
}

ScreenNamedProc FindScreenNamedProc(const char *name, GCRecord *gc) {
  NamedProc *entry = FindNamed(namedProcs[gc->screen->index], name);
  return entry ? entry->proc : nullptr;
}

bool RegisterScreenNamedProcFor(const char *name, GCRecord *gc, ScreenNamedProc proc) {
  return RegisterScreenNamedProc(name, gc->screen, proc);
}

void FreeScreenNamedProcs() {
  for (NamedProcTable &table : namedProcs) {
    for (int i = 0; i < table.count; i++) ServerFree(table.entries[i].name);
    ServerFree(table.entries);
    table = {0, nullptr};
  }
}
