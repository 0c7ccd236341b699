// VBE start and stop: the BIOS text mode saved at start-up for the way back,
// and the glue to UVBELib, which loads the UniVBE driver file from the
// library directory.  The driver stays installed for the life of the
// program and is taken out by an exit hook.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos_glue.h"
#include "generation.h"
#include "options.h"
#include "platform/dos/files.h"
#include "platform/dos/runtime.h"
#include "platform/pc/uvbelib.h"
#include "vbe.h"

int vbeSavedTextMode = 0;
int vbeDriverLoadResult = -1;

namespace {

constexpr size_t DriverPathSize = 80;  // the DOS path limit
constexpr char DriverName[] = "univbe.drv";

// The driver's path: the directory, "\" unless it already ends with one, and
// the file name; ".\" stands for an empty directory.  False when the path
// does not fit the buffer: the log then says which path and why, since the
// message the server ends with only says that the file was not found.
bool BuildDriverPath(const char *directory, char (&path)[DriverPathSize]) {
  const char *dir = directory && *directory ? directory : ".\\";
  size_t n = std::strlen(dir);
  const char *separator = dir[n - 1] == '\\' ? "" : "\\";
  int written = std::snprintf(path, sizeof path, "%s%s%s", dir, separator, DriverName);
  if (written >= 0 && size_t(written) < sizeof path) return true;
  std::fprintf(stderr, "UniVBE driver path %s%s%s has %zu characters; DOS paths have at most %zu\n", dir, separator,
               DriverName, n + std::strlen(separator) + sizeof DriverName - 1, DriverPathSize - 1);
  return false;
}

bool FileExists(const char *path) {
  std::FILE *f = DosOpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

[[noreturn]] void LoaderFailure(const char *message) {
  std::fputs(message, stderr);
  DosExit(1);
}

}  // namespace

void vbeKitPrint(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void vbeKitStub() {}

int vbeLoadDriver(const char *directory, int installFlag, int spare) {
  char path[DriverPathSize];
  // A directory too long for the path buffer cannot hold a driver the
  // loader could name: treat it as a missing driver file.
  if (!BuildDriverPath(directory, path)) return -1;
  if (!FileExists(path)) {
    // The message the VESA chipset ends the server with names no path.
    std::fprintf(stderr, "UniVBE driver file %s does not exist\n", path);
    return -1;
  }
  UV_setHooks(vbeKitPrint, vbeKitStub);
  switch (UV_install(directory, installFlag, spare)) {
    case UvInstalled:
      if (!UV_getDriverHeader()) LoaderFailure("UniVBE driver file not correctly loaded!\n");
      return 0;
    case UvAlreadyLoaded:
      std::fputs("Loader find VBE20 already loaded!\n", stderr);
      return 0;
    case UvNewerAlreadyLoaded:
      std::fputs("Loader find a newer versione of VBE20 already loaded!\n", stderr);
      return 0;
    case UvDriverNotFound:
    case UvDriverMissing: LoaderFailure("UniVBE driver file not found!\n");
    case UvInvalidDriver: LoaderFailure("Invalid UniVBE driver file!\n");
    case UvOlderAlreadyLoaded: LoaderFailure("Loader find older VBE20 already loaded!\n");
    case UvNoMemory: LoaderFailure("Not enough memory to load UniVBE driver!\n");
    case UvNoRealMemory: LoaderFailure("Not enough Real memory to load UniVBE driver!\n");
    default: LoaderFailure("Loader: Unknow error code!\n");
  }
}

void vbeStart() {
  static bool started = false;
  if (started || GenerationNumber > 1) return;
  started = true;
  vbeSavedTextMode = biosGetVideoMode();
  DosAtExit(UV_uninstall);
  vbeDriverLoadResult = vbeLoadDriver(ConfigDirectory, 1, 0);
  ConsoleDescriptor = 1;
}

void vbeStop() {
  if (vbeSavedTextMode != 0) biosSetVideoMode(vbeSavedTextMode);
}
