// Host paths as they stand: what they name, and regular files opened
// without blocking on whatever else they might name.
#include "platform/dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HostFileKind KindOfMode(mode_t mode) { return S_ISREG(mode) ? HostFileKind::Regular : HostFileKind::Other; }

}  // namespace

HostFileKind HostFileKindOf(const char *path) {
  struct stat info;
  return ::stat(path, &info) == 0 ? KindOfMode(info.st_mode) : HostFileKind::Missing;
}

std::FILE *OpenHostRegularFile(const char *path, HostFileKind *kind) {
  // Non-blocking, so that a pipe swapped in after a look is not waited on
  // here either; the mode is checked on what was opened.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *kind = HostFileKindOf(path);
    return nullptr;
  }
  struct stat info;
  *kind = ::fstat(fd, &info) == 0 ? KindOfMode(info.st_mode) : HostFileKind::Other;
  std::FILE *file = *kind == HostFileKind::Regular ? ::fdopen(fd, "r") : nullptr;
  if (!file) ::close(fd);
  return file;
}
