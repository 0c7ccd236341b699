// The daemon's own view of the PC's drives: its current drive and a working
// directory per drive (a remote "cd" changes these, never the server's own
// directory), the resolution of a peer's path onto them, and the directory
// tests and searches the commands use.
#include <cctype>

#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/directories.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"

namespace rfd {

namespace {

struct Place {
  int drive = DosDriveC;
  std::string directories[DosDriveCount];  // "/" or "/a/b"
  Place() {
    for (std::string &d : directories) d.assign(1, '/');
    if (DosDriveExists(drive)) return;
    for (int d = 0; d < DosDriveCount; d++)
      if (DosDriveExists(d)) {
        drive = d;
        return;
      }
  }
};

Place &Here() {
  static Place place;
  return place;
}

std::string DriveText(int drive) { return std::string(1, char('a' + drive)) + ":"; }

bool HasWildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

void ResetWorkingDirectories() { Here() = Place(); }

int CurrentDrive() { return Here().drive; }

void SetCurrentDrive(int drive) {
  if (DosDriveExists(drive)) Here().drive = drive;
}

std::string WorkingDirectory() { return DriveText(Here().drive) + Here().directories[Here().drive]; }

bool ResolvePath(const std::string &text, std::string &resolved) {
  if (text.size() > PathLimit) return false;
  std::string path = text;
  for (char &c : path)
    if (c == '\\') c = '/';
  int drive = Here().drive;
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    drive = std::tolower(static_cast<unsigned char>(path[0])) - 'a';
    path.erase(0, 2);
  }
  if (!DosDriveExists(drive)) return false;
  std::string start = path.empty() || path[0] != '/' ? Here().directories[drive] + "/" : "";
  // ".." never climbs above the drive's root.
  std::vector<std::string> parts = DosPathComponents(start + path);
  resolved = DriveText(drive);
  for (const std::string &p : parts) resolved += "/" + p;
  if (parts.empty()) resolved += "/";
  return resolved.size() <= PathLimit;
}

bool ChangeDirectory(const std::string &text) {
  std::string resolved;
  if (!ResolvePath(text, resolved) || IsDirectoryPath(resolved) != 0) return false;
  int drive = std::tolower(static_cast<unsigned char>(resolved[0])) - 'a';
  std::string directory = resolved.substr(2);
  if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  Here().drive = drive;
  Here().directories[drive] = directory;
  return true;
}

int IsDirectoryPath(const std::string &resolved) {
  if (HasWildcard(resolved)) return -1;
  DosFileStatus status;
  if (!DosGetFileStatus(resolved.c_str(), &status)) return -3;
  return (status.attributes & DosAttributeDirectory) ? 0 : -2;
}

std::vector<std::string> Matches(const std::string &pattern, uint8_t attributes) {
  std::vector<std::string> found;
  std::string directory = DirectoryPart(pattern);
  std::string name = BaseName(pattern);
  std::string search = directory + (name == "*" ? "*.*" : name);
  DosFindData find;
  for (int r = DosFindFirst(search.c_str(), attributes, &find); r == 0; r = DosFindNext(&find)) {
    if (find.name == "." || find.name == "..") continue;
    found.push_back(directory + find.name);
  }
  return found;
}

std::string BaseName(const std::string &path) {
  size_t slash = path.find_last_of("/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string &path) {
  size_t slash = path.find_last_of("/:");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace rfd
