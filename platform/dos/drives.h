// The drives of the emulated PC: each drive letter stands for a host
// directory, named by the environment variable CORVANE_DRIVE_<letter>
// (CORVANE_DRIVE_D=/srv/pc/d).  With none named, C: is the host's root.
// A path on a configured drive never leads out of its directory.
#pragma once
#include <string>
#include <vector>

constexpr int DosDriveCount = 26;  // A: is 0

bool DosDriveExists(int drive);
// Names the host directory of a drive (null or "" removes it); for tests
// and the environment reader.
void DosConfigureDrive(int drive, const char *hostDirectory);
// The host path of a path on a drive ("/a/b" or "a/b" below its root):
// "." and ".." are resolved without climbing above the root, and the
// result, followed through symbolic links, must stay inside the drive's
// directory.  "" when the drive does not exist or the path leaves it.
std::string DosDriveHostPath(int drive, const std::string &rest);
// The components of a "/"-separated path with "." and ".." resolved; ".."
// at the top stays at the top.
std::vector<std::string> DosPathComponents(const std::string &path);
// True when the drive is the unconfigured C: over the host's root, whose
// paths map one to one.
bool DosDriveIsHostRoot(int drive);
