// Files of the emulated DOS runtime on the host file system.  Paths may use
// "\" or "/" as separators and may begin with a drive letter (the drives of
// drives.h; C: is the host's root unless drives are configured); the device
// name "nul" is the null device.
// A file opened without "b" in its mode is a text file: reading it drops
// every carriage return, as the DOS runtime's text mode does.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// DOS error codes, as the runtime reports them for file operations.
constexpr int DosErrorFileNotFound = 2;
constexpr int DosErrorPathNotFound = 3;
constexpr int DosErrorAccessDenied = 5;
constexpr int DosErrorInvalidDrive = 15;
constexpr int DosErrorNotSameDevice = 17;
constexpr int DosErrorNoMoreFiles = 18;

// DOS file attribute bits.
constexpr uint8_t DosAttributeReadOnly = 0x01;
constexpr uint8_t DosAttributeHidden = 0x02;
constexpr uint8_t DosAttributeSystem = 0x04;
constexpr uint8_t DosAttributeDirectory = 0x10;
constexpr uint8_t DosAttributeArchive = 0x20;

// The host path of a DOS path; empty for a path on a drive that does not
// exist.
std::string DosHostPath(const char *path);

// fopen with DOS paths and text mode; null on failure (errno set).
// Directories cannot be opened as files.
std::FILE *DosOpenFile(const char *path, const char *mode);
// The length in bytes of an open file as stored (before text-mode
// translation); -1 on failure.
long DosFileLength(std::FILE *file);

// Removing and renaming: 0, or a DOS error code.
int DosRemoveFile(const char *path);
int DosRenameFile(const char *from, const char *to);

struct DosFileStatus {
  uint8_t attributes;
  uint32_t size;     // bytes (0 for a directory)
  int64_t modified;  // seconds since 1970
};
// false when nothing has that path.
bool DosGetFileStatus(const char *path, DosFileStatus *status);

// The log: standard error goes to the file (created or truncated);
// standard input and output are closed (they read and write the null
// device from then on, so that no later descriptor takes their numbers).
bool DosRedirectStandardError(const char *path);
void DosCloseStandardInputOutput();
