// Files of the emulated DOS runtime: DOS path spelling mapped onto host
// paths, text-mode streams that drop carriage returns when read, and the
// file operations with DOS error codes.
#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dos/drives.h"

namespace {

// The public functions that take a path first turn it into a host path with DosHostPath and give
// up when that comes back empty. Opening without "b" puts a second stream on top of the raw one;
// its four callbacks filter reads, pass everything else through and close the raw stream along
// with the outer one. Remove and rename report a failed host call by translating errno through
// DosErrorOf.
bool IsNullDevice(const std::string &name) {
  // "nul", "NUL", "nul.txt" and "nul:" all name the device.
  if (name.size() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if ((name[i] | 0x20) != "nul"[i]) return false;
  return name.size() == 3 || name[3] == '.' || name[3] == ':';
}

// A text-mode stream is a cookie stream over the raw host stream.
ssize_t TextRead(void *cookie, char *buffer, size_t size) {
  std::FILE *raw = static_cast<std::FILE *>(cookie);
  size_t kept = 0;
  // A chunk made only of carriage returns would leave nothing to hand over, and a count of 0 means
  // end of file to the stream, so reading goes on until a byte is kept.
  while (kept == 0) {
    size_t got = std::fread(buffer, 1, size, raw);
    if (got == 0) return std::ferror(raw) ? -1 : 0;
    // Compacts in place, which works because kept never passes i: "a\r\nb" arrives as 4 bytes and
    // leaves as 3.
    for (size_t i = 0; i < got; ++i)
      if (buffer[i] != '\r') buffer[kept++] = buffer[i];
  }
  return static_cast<ssize_t>(kept);
}

ssize_t TextWrite(void *cookie, const char *buffer, size_t size) {
  size_t put = std::fwrite(buffer, 1, size, static_cast<std::FILE *>(cookie));
  return put == 0 && size > 0 ? -1 : static_cast<ssize_t>(put);
}

// The stream expects the new position back through offset; it counts bytes of the raw file,
// carriage returns included.
int TextSeek(void *cookie, off64_t *offset, int whence) {
  std::FILE *raw = static_cast<std::FILE *>(cookie);
  if (fseeko64(raw, *offset, whence) != 0) return -1;
  *offset = ftello64(raw);
  return 0;
}

int TextClose(void *cookie) { return std::fclose(static_cast<std::FILE *>(cookie)); }

int DosErrorOf(int hostError) {
  switch (hostError) {
    case ENOENT: return DosErrorFileNotFound;
    case ENOTDIR: return DosErrorPathNotFound;
    case EXDEV: return DosErrorNotSameDevice;
    default: return DosErrorAccessDenied;
  }
}

// False for a missing path as well, so a mode that creates the file still reaches fopen.
bool IsDirectory(const std::string &host) {
  struct stat info;
  return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// DOS removes and renames files (and renames directories), never devices:
// the null device and any other device or pipe node are the host's, shared
// with every other program on it.
bool IsDevice(const struct stat &info) { return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode); }

}  // namespace

// Separators are unified first, because the drive mapping and the search for the last component
// know only "/". With C: unconfigured, "C:\tmp\NUL.txt" becomes "/tmp/NUL.txt" and then
// "/dev/null", as the null device is recognised in whatever directory it is named.
std::string DosHostPath(const char *path) {
  std::string host(path);
  for (char &c : host)
    if (c == '\\') c = '/';
  if (host.size() >= 2 && host[1] == ':' && std::isalpha(static_cast<unsigned char>(host[0]))) {
    // Setting bit 0x20 folds the letter to lower case: 'D' becomes 'd', which gives drive 3.
    int drive = (host[0] | 0x20) - 'a';
    host = DosDriveHostPath(drive, host.substr(2));
    if (host.empty()) return "";
  }
  size_t slash = host.rfind('/');
  if (IsNullDevice(host.substr(slash == std::string::npos ? 0 : slash + 1))) return "/dev/null";
  return host;
}

std::FILE *DosOpenFile(const char *path, const char *mode) {
  std::string host = DosHostPath(path);
  if (host.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  if (IsDirectory(host)) {
    errno = EISDIR;  // DOS opens no directory as a file
    return nullptr;
  }
  std::FILE *raw = std::fopen(host.c_str(), mode);
  if (!raw || std::strchr(mode, 'b')) return raw;
  cookie_io_functions_t text = {TextRead, TextWrite, TextSeek, TextClose};
  std::FILE *stream = fopencookie(raw, mode, text);
  // Without the outer stream nothing else would close the raw one.
  if (!stream) std::fclose(raw);
  return stream;
}

long DosFileLength(std::FILE *file) {
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0) return -1;
  return length;
}

int DosRemoveFile(const char *path) {
  std::string host = DosHostPath(path);
  if (host.empty()) return DosErrorPathNotFound;
  struct stat info;
  // A failed stat decides nothing here: unlink then runs and supplies the error code.
  if (stat(host.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return DosErrorAccessDenied;
  return unlink(host.c_str()) == 0 ? 0 : DosErrorOf(errno);
}

int DosRenameFile(const char *from, const char *to) {
  std::string source = DosHostPath(from), target = DosHostPath(to);
  if (source.empty() || target.empty()) return DosErrorNotSameDevice;
  struct stat info;
  if (stat(source.c_str(), &info) != 0) return DosErrorOf(errno);
  if (IsDevice(info)) return DosErrorAccessDenied;
  // DOS renames never replace an existing file.
  if (stat(target.c_str(), &info) == 0) return DosErrorAccessDenied;
  return std::rename(source.c_str(), target.c_str()) == 0 ? 0 : DosErrorOf(errno);
}

bool DosGetFileStatus(const char *path, DosFileStatus *status) {
  std::string host = DosHostPath(path);
  struct stat info;
  if (host.empty() || stat(host.c_str(), &info) != 0) return false;
  bool directory = S_ISDIR(info.st_mode);
  uint8_t attributes = directory ? DosAttributeDirectory : DosAttributeArchive;
  if (access(host.c_str(), W_OK) != 0) attributes |= DosAttributeReadOnly;
  size_t slash = host.rfind('/');
  const char *name = host.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  // ".profile" counts as hidden, "." and ".." do not.
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    attributes |= DosAttributeHidden;
  status->attributes = attributes;
  status->size = directory ? 0 : static_cast<uint32_t>(info.st_size);
  status->modified = info.st_mtime;
  return true;
}

bool DosRedirectStandardError(const char *path) {
  std::string host = DosHostPath(path);
  if (host.empty()) return false;
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Text still buffered must go out before descriptor 2 changes its target.
  std::fflush(stderr);
  bool moved = dup2(fd, STDERR_FILENO) >= 0;
  close(fd);
  return moved;
}

void DosCloseStandardInputOutput() {
  // Pending output would otherwise end up in the null device.
  std::fflush(stdout);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  close(null);
}
