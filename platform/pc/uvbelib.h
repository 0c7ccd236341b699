// A stand-in for UVBELib, the linkable VESA BIOS extension library whose
// install call loads the UniVBE driver file "univbe.drv".  The emulated
// card's BIOS already speaks VBE 2.0, so installing only checks the driver
// file and records its header; the result codes are the library's.
#pragma once

// Result codes of UV_install.
enum UniVbeInstallResult {
  UvInstalled = 0,
  UvAlreadyLoaded = 2,       // a VBE 2.0 BIOS is present and installing was not forced
  UvNewerAlreadyLoaded = 3,  // a newer VBE is present and installing was not forced
  UvDriverNotFound = 5,
  UvInvalidDriver = 6,
  UvOlderAlreadyLoaded = 7,
  UvNoMemory = 8,
  UvNoRealMemory = 9,
  UvDriverMissing = 10,
};

struct UniVbeDriverHeader {
  char banner[80];  // the driver's own description line
  int versionMajor, versionMinor;
};

// The output hook takes the library's printf-style lines; the second hook
// is called once the driver file has been measured.
using UniVbePrintHook = void (*)(const char *format, ...);
using UniVbeStubHook = void (*)();
void UV_setHooks(UniVbePrintHook print, UniVbeStubHook measured);

// Loads univbe.drv from the directory ("\" or "/" separators; empty for the
// current directory).  installAlways installs even over a VBE 2.0 BIOS.
int UV_install(const char *directory, int installAlways, int spare);
// The loaded driver's header, or null when none is loaded.
const UniVbeDriverHeader *UV_getDriverHeader();
void UV_uninstall();
