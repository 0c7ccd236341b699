// Path queries of the emulated DOS runtime over the host's file system.
#include "platform/dos/path_queries.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/files.h"

// The queries map the path through DosHostPath and keep nothing between calls. Links are followed,
// so a link is judged by its target. A path that maps to "" answers false throughout, since stat
// and access fail on an empty name.
static bool StatPath(const char *path, struct stat &info) {
  return ::stat(DosHostPath(path).c_str(), &info) == 0;
}

bool DosPathExists(const char *path) {
  struct stat info;
  return StatPath(path, info);
}

bool DosPathIsDirectory(const char *path) {
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool DosPathIsRegularFile(const char *path) {
  struct stat info;
  return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool DosPathIsNullDevice(const char *path) { return DosHostPath(path) == "/dev/null"; }

bool DosPathIsExecutable(const char *path) { return ::access(DosHostPath(path).c_str(), X_OK) == 0; }
