// What the emulated DOS runtime can tell about a path: whether it exists and
// is a directory, a regular file, the null device or an executable.
#pragma once

bool DosPathExists(const char *path);
bool DosPathIsDirectory(const char *path);
bool DosPathIsRegularFile(const char *path);
bool DosPathIsNullDevice(const char *path);
bool DosPathIsExecutable(const char *path);
