// The DOS directory search, drives and the working directory over the host
// file system.  A search reads its directory whole when it starts.
#include "platform/dos/directories.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// A "*" tries each remaining tail of the name, the empty one included, and recurses on the rest of
// the pattern. For "a*c" and "abcc" the tails "bcc" and "cc" fail, the second because a "c" is
// left over, and "c" matches.
bool MatchFrom(const char *p, const char *n) {
  for (; *p; ++p, ++n) {
    if (*p == '*') {
      for (const char *rest = n;; ++rest) {
        if (MatchFrom(p + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*n) return false;
    if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
      return false;
  }
  return *n == '\0';
}

// Each special bit the entry has must also be requested, so a hidden directory needs both bits.
// Other attribute bits, such as read-only, never exclude an entry.
bool Wanted(const DosFileStatus &status, uint8_t attributes) {
  uint8_t special = status.attributes & (DosAttributeHidden | DosAttributeSystem | DosAttributeDirectory);
  return (special & ~attributes) == 0;
}

// The two lists run in parallel and must be non-empty; DosFindNext checks that before calling.
void TakeNext(DosFindData *find) {
  const DosFileStatus &status = find->pendingStatus.back();
  find->attributes = status.attributes;
  find->size = status.size;
  find->modified = status.modified;
  find->name = find->pendingNames.back();
  find->pendingStatus.pop_back();
  find->pendingNames.pop_back();
}

}  // namespace

bool DosPatternMatches(const char *pattern, const char *name) {
  // Without this case a name with no dot, such as "README", would fail on the pattern's literal
  // ".".
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return MatchFrom(pattern, name);
}

int DosFindFirst(const char *pattern, uint8_t attributes, DosFindData *find) {
  find->pendingStatus.clear();
  find->pendingNames.clear();
  std::string path = DosHostPath(pattern);
  if (path.empty()) return DosErrorPathNotFound;
  size_t slash = path.rfind('/');
  // The slash stays on the directory part, so that "/x" searches "/" and not an empty path.
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string namePattern = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR *dir = opendir(directory.c_str());
  if (!dir) return DosErrorPathNotFound;
  // The pattern's own directory part, to name each entry as a DOS path: an
  // entry that leads out of its drive (a link) is not there for the search.
  std::string dosPattern(pattern);
  size_t cut = dosPattern.find_last_of("/\\:");
  std::string dosDirectory = cut == std::string::npos ? "" : dosPattern.substr(0, cut + 1);
  std::vector<std::pair<std::string, DosFileStatus>> found;
  while (struct dirent *entry = readdir(dir)) {
    if (!DosPatternMatches(namePattern.c_str(), entry->d_name)) continue;
    if (std::strcmp(entry->d_name, "..") != 0 && DosHostPath((dosDirectory + entry->d_name).c_str()).empty())
      continue;
    DosFileStatus status;
    std::string full = directory + (directory.back() == '/' ? "" : "/") + entry->d_name;
    // An entry whose status can't be read is left out and the search goes on.
    if (!DosGetFileStatus(full.c_str(), &status) || !Wanted(status, attributes)) continue;
    found.emplace_back(entry->d_name, status);
  }
  closedir(dir);
  // Descending order, because TakeNext pops from the back: "B", "A" is handed out as "A", then
  // "B".
  std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  for (auto &[name, status] : found) {
    find->pendingNames.push_back(name);
    find->pendingStatus.push_back(status);
  }
  return DosFindNext(find);
}

int DosFindNext(DosFindData *find) {
  if (find->pendingNames.empty()) return DosErrorNoMoreFiles;
  TakeNext(find);
  return 0;
}

int DosGetCurrentDrive() { return DosDriveC; }

// The argument is ignored, since the current drive is fixed; the result is 3, counting A: to C:.
int DosSetCurrentDrive(int) { return DosDriveC + 1; }

bool DosGetWorkingDirectory(char *buffer, size_t size) {
  char host[4096];
  if (!getcwd(host, sizeof host)) return false;
  // The host path is absolute, so "/home" becomes "c:/home", which needs a buffer of 8 bytes with
  // its terminator.
  std::string dos = std::string("c:") + host;
  if (dos.size() + 1 > size) return false;
  std::memcpy(buffer, dos.c_str(), dos.size() + 1);
  return true;
}

int DosChangeDirectory(const char *path) {
  std::string host = DosHostPath(path);
  // An empty translation counts as a bad drive here, whereas DosFindFirst reports it as a path not
  // found.
  if (host.empty()) return DosErrorInvalidDrive;
  if (chdir(host.c_str()) != 0) return DosErrorPathNotFound;
  return 0;
}
