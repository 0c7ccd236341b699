// Files named by host paths exactly as they stand, without the runtime's
// drive letters, separators or device names: the font library opens the
// directories of the font path that way, so the server looks at them the
// same way before handing them over.  Nothing here waits on a pipe or a
// device.
#pragma once
#include <cstdio>

enum class HostFileKind {
  Missing,  // nothing can be opened there (absent, unreachable)
  Regular,
  Other,    // a directory, pipe, socket or device
};

// What the path names, following links.
HostFileKind HostFileKindOf(const char *path);

// The regular file at the path, open for reading; null when the path names
// something else or it cannot be opened, with `kind` saying which.
std::FILE *OpenHostRegularFile(const char *path, HostFileKind *kind);
