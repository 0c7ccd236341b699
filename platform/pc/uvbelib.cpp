// The UVBELib stand-in.  A driver file is a short text file: the line
// "UNIVBE DRIVER 2.0" followed by a line "banner: <description>".  Anything
// else, or a file larger than a driver can be, is an invalid driver.
#include "platform/pc/uvbelib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dpmi.h"

namespace {

// Checks a driver file and keeps its header; nothing in the file is executed. UV_install measures
// and parses the file and, unless forced, compares its version with the one the BIOS reports
// through interrupt 10h. Only an install that passes replaces the header and sets loaded, on which
// UV_getDriverHeader depends. Hooks are called only if UV_setHooks ran before the install.
constexpr long MaxDriverBytes = 65536;
constexpr char Signature[] = "UNIVBE DRIVER ";
constexpr char BannerKey[] = "banner: ";

UniVbePrintHook printHook = nullptr;
UniVbeStubHook measuredHook = nullptr;
UniVbeDriverHeader header;
bool loaded = false;

std::string DriverPath(const char *directory) {
  // Null and empty both become ".", so back() below never sees an empty string. "C:\DRV" ends up
  // as "C:/DRV/univbe.drv".
  std::string path = directory && *directory ? directory : ".";
  for (char &c : path)
    if (c == '\\') c = '/';
  if (path.back() != '/') path += '/';
  return path + "univbe.drv";
}

bool ReadLine(std::FILE *f, char *line, size_t size) {
  if (!std::fgets(line, static_cast<int>(size), f)) return false;
  line[std::strcspn(line, "\r\n")] = '\0';
  return true;
}

// Parses the driver file into the header; false for an invalid driver.
bool ParseDriver(std::FILE *f, UniVbeDriverHeader &h) {
  char line[128];
  int major = 0, minor = 0;
  // sizeof counts the terminating zero, so one is taken off to compare the text alone.
  if (!ReadLine(f, line, sizeof line) || std::strncmp(line, Signature, sizeof Signature - 1) != 0) return false;
  // Any 2.x is accepted; "1.2" and "3.0" are invalid drivers.
  if (std::sscanf(line + sizeof Signature - 1, "%d.%d", &major, &minor) != 2 || major != 2) return false;
  if (!ReadLine(f, line, sizeof line) || std::strncmp(line, BannerKey, sizeof BannerKey - 1) != 0) return false;
  const char *banner = line + sizeof BannerKey - 1;
  // A longer banner is cut to 79 characters, leaving room for the zero.
  size_t n = std::min(std::strlen(banner), sizeof h.banner - 1);
  std::memcpy(h.banner, banner, n);
  h.banner[n] = '\0';
  h.versionMajor = major;
  h.versionMinor = minor;
  return true;
}

// The VBE version the BIOS reports, 0 without VBE.
int BiosVbeVersion() {
  uint8_t block[512] = {};
  // This signature asks the BIOS for the full 512-byte VBE 2.0 block.
  std::memcpy(block, "VBE2", 4);
  uint32_t linear = uint32_t(TransferBufferSegment) * 16;
  DosMemoryPut(linear, block, sizeof block);
  RealModeRegisters r = {};
  r.eax = 0x4F00;
  r.es = TransferBufferSegment;
  // A BIOS without VBE leaves AX at 4F00, which fails this test.
  if (!SimulateRealModeInterrupt(0x10, r) || (r.eax & 0xFFFF) != 0x004F) return 0;
  DosMemoryGet(linear, block, sizeof block);
  return block[4] | (block[5] << 8);
}

}  // namespace

void UV_setHooks(UniVbePrintHook print, UniVbeStubHook measured) {
  printHook = print;
  measuredHook = measured;
}

int UV_install(const char *directory, int installAlways, int) {
  std::FILE *f = std::fopen(DriverPath(directory).c_str(), "rb");
  if (!f) return UvDriverNotFound;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::rewind(f);
  if (measuredHook) measuredHook();
  UniVbeDriverHeader h = {};
  bool valid = size > 0 && size <= MaxDriverBytes && ParseDriver(f, h);
  std::fclose(f);
  if (!valid) return UvInvalidDriver;
  if (!installAlways) {
    int present = BiosVbeVersion();
    // Packed like the BIOS version word: 2.0 gives 0x0200. Against a 2.0 BIOS a 2.0 driver is
    // already loaded, while a 2.1 driver (0x0201) installs.
    int offered = (h.versionMajor << 8) | h.versionMinor;
    if (present > offered) return UvNewerAlreadyLoaded;
    if (present == offered) return UvAlreadyLoaded;
  }
  // Stored only after the last check, so a refused install leaves an earlier header in place.
  header = h;
  loaded = true;
  if (printHook) printHook("%s\n", header.banner);
  return UvInstalled;
}

const UniVbeDriverHeader *UV_getDriverHeader() { return loaded ? &header : nullptr; }

void UV_uninstall() { loaded = false; }
