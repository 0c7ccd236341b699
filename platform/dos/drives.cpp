// The drive table over host directories and the mapping of a path on a
// drive into its directory, confined to it.
#include "platform/dos/drives.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/dos/environment.h"

namespace {

struct DriveTable {
  std::string roots[DosDriveCount];
  bool configured = false;
  DriveTable() {
    for (int d = 0; d < DosDriveCount; d++) {
      std::string name = std::string("CORVANE_DRIVE_") + char('A' + d);
      if (const char *dir = DosGetEnvironment(name.c_str())) SetRoot(d, dir);
    }
  }
  void SetRoot(int d, const char *dir) {
    roots[d] = dir ? dir : "";
    while (roots[d].size() > 1 && roots[d].back() == '/') roots[d].pop_back();
    configured = false;
    for (const std::string &r : roots) configured |= !r.empty();
  }
};

DriveTable &Drives() {
  static DriveTable table;
  return table;
}

bool ValidDrive(int drive) { return drive >= 0 && drive < DosDriveCount; }

std::string RealPath(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Inside(const std::string &real, const std::string &realRoot) {
  if (realRoot == "/") return !real.empty();
  return real == realRoot || real.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
}

// The deepest part of the path that exists must lie inside the root once
// links are followed; a link that points nowhere is refused, since opening
// it for writing would create its target wherever it points.
bool StaysInside(const std::string &root, const std::vector<std::string> &parts) {
  std::string realRoot = RealPath(root);
  if (realRoot.empty()) return false;
  for (size_t keep = parts.size() + 1; keep-- > 0;) {
    std::string path = root;
    for (size_t i = 0; i < keep; i++) path += "/" + parts[i];
    std::string real = RealPath(path);
    if (!real.empty()) return Inside(real, realRoot);
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) return false;  // a dangling link
  }
  return false;
}

}  // namespace

std::vector<std::string> DosPathComponents(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool DosDriveExists(int drive) {
  if (!ValidDrive(drive)) return false;
  const DriveTable &t = Drives();
  return t.configured ? !t.roots[drive].empty() : drive == 2;
}

bool DosDriveIsHostRoot(int drive) { return drive == 2 && !Drives().configured; }

void DosConfigureDrive(int drive, const char *hostDirectory) {
  if (ValidDrive(drive)) Drives().SetRoot(drive, hostDirectory);
}

std::string DosDriveHostPath(int drive, const std::string &rest) {
  if (!DosDriveExists(drive)) return "";
  if (DosDriveIsHostRoot(drive)) return rest.empty() ? "." : rest;
  const std::string &root = Drives().roots[drive];
  std::vector<std::string> parts = DosPathComponents(rest);
  if (!StaysInside(root, parts)) return "";
  std::string path = root == "/" ? "" : root;
  for (const std::string &p : parts) path += "/" + p;
  return path.empty() ? "/" : path;
}
