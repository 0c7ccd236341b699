// Directories of the emulated DOS runtime: the DOS directory search
// (find first / find next with wildcards and attributes), the current drive
// and the working directory.  The only drive is C: (number 2), the host's
// root; the working directory is the process's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/files.h"

// One search in progress and the entry it stands on.
struct DosFindData {
  uint8_t attributes;
  uint32_t size;
  int64_t modified;  // seconds since 1970
  std::string name;  // the entry's name, without its directory
  // The entries not yet returned.
  std::vector<DosFileStatus> pendingStatus;
  std::vector<std::string> pendingNames;
};

// Starts a search for the pattern (a directory part, then a name with "*"
// and "?"; "*.*" matches every name).  Plain files always match; hidden,
// system and directory entries only when their bits are in `attributes`.
// Returns 0 with the first entry, or a DOS error code (18: nothing
// matched; 3: no such directory).
int DosFindFirst(const char *pattern, uint8_t attributes, DosFindData *find);
// The next entry: 0, or 18 when the search is over.
int DosFindNext(DosFindData *find);

// Drives: 0 is A:.  Selecting a drive that does not exist changes nothing.
constexpr int DosDriveC = 2;
int DosGetCurrentDrive();
// Returns the number of drives, as DOS does.
int DosSetCurrentDrive(int drive);

// The working directory as "c:/..." with "/" separators; false when the
// buffer is too small.
bool DosGetWorkingDirectory(char *buffer, size_t size);
// 0, or a DOS error code.
int DosChangeDirectory(const char *path);

// Whether a DOS wildcard pattern matches a name (without regard to case).
bool DosPatternMatches(const char *pattern, const char *name);
