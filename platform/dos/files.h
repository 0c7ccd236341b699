// Files of the emulated DOS runtime on the host file system.  Paths may use
// "\" or "/" as separators, and the device name "nul" is the null device.
// A file opened without "b" in its mode is a text file: reading it drops
// every carriage return, as the DOS runtime's text mode does.
#pragma once
#include <cstdio>
#include <string>

// The host path of a DOS path.
std::string DosHostPath(const char *path);
// fopen with DOS paths and text mode; null on failure (errno set).
std::FILE *DosOpenFile(const char *path, const char *mode);
// The length in bytes of an open file as stored (before text-mode
// translation); -1 on failure.
long DosFileLength(std::FILE *file);
