// Files of the emulated DOS runtime: DOS path spelling mapped onto host
// paths, and text-mode streams that drop carriage returns when read.
#include "platform/dos/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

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
  while (kept == 0) {
    size_t got = std::fread(buffer, 1, size, raw);
    if (got == 0) return std::ferror(raw) ? -1 : 0;
    for (size_t i = 0; i < got; ++i)
      if (buffer[i] != '\r') buffer[kept++] = buffer[i];
  }
  return static_cast<ssize_t>(kept);
}

ssize_t TextWrite(void *cookie, const char *buffer, size_t size) {
  size_t put = std::fwrite(buffer, 1, size, static_cast<std::FILE *>(cookie));
  return put == 0 && size > 0 ? -1 : static_cast<ssize_t>(put);
}

int TextSeek(void *cookie, off64_t *offset, int whence) {
  std::FILE *raw = static_cast<std::FILE *>(cookie);
  if (fseeko64(raw, *offset, whence) != 0) return -1;
  *offset = ftello64(raw);
  return 0;
}

int TextClose(void *cookie) { return std::fclose(static_cast<std::FILE *>(cookie)); }

}  // namespace

std::string DosHostPath(const char *path) {
  std::string host(path);
  for (char &c : host)
    if (c == '\\') c = '/';
  size_t slash = host.rfind('/');
  if (IsNullDevice(host.substr(slash == std::string::npos ? 0 : slash + 1))) return "/dev/null";
  return host;
}

std::FILE *DosOpenFile(const char *path, const char *mode) {
  std::string host = DosHostPath(path);
  struct stat info;
  if (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;  // DOS opens no directory as a file
    return nullptr;
  }
  std::FILE *raw = std::fopen(host.c_str(), mode);
  if (!raw || std::strchr(mode, 'b')) return raw;
  cookie_io_functions_t text = {TextRead, TextWrite, TextSeek, TextClose};
  std::FILE *stream = fopencookie(raw, mode, text);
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
