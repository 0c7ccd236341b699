// The display driver's road to the video BIOS: the VBE 2.0 mode list, mode
// set, logical scan-line length, display start and bank switching, and the
// plain BIOS mode get and set used to leave and restore text mode.  Every
// call is interrupt 10h in real mode through the extender; info blocks pass
// through the transfer buffer.
#pragma once
#include <cstddef>
#include <cstdint>

// One usable VBE mode.
struct VbeModeRecord {
  uint16_t number;  // with 0x4000 (use the linear frame buffer) when the mode offers one
  uint16_t width;
  uint16_t height;
  int16_t bitsPerPixel;
  uint16_t attributes;
  uint16_t granularityKiB;
  uint16_t windowSizeKiB;
};

constexpr int VbeMaxModes = 64;
constexpr uint16_t VbeLinearModeBit = 0x4000;
constexpr uint16_t VbeKeepMemoryBit = 0x8000;

extern VbeModeRecord vbeModeTable[VbeMaxModes];
extern int vbeModeCount;
extern int vbeLinearAvailable;
extern uint32_t vbeLinearBase;  // physical address
extern int vbeHas16BitModes;
extern int vbeHasDeepModes;

// The controller information block as the BIOS returned it.  The BIOS's
// real-mode pointers to the OEM string and the mode list are replaced by
// program pointers to copies of both (one 512-byte area); being program
// pointers they are pointer-sized fields beside the block rather than
// rewritten inside it.
struct VbeControllerInfo {
  uint8_t block[512];
  const char *oemString;
  const uint16_t *modeList;  // ends with 0xFFFF
  uint16_t TotalMemory64KiB() const { return static_cast<uint16_t>(block[18] | (block[19] << 8)); }
};
extern VbeControllerInfo vbeControllerInfo;

// The bank routine: called with the 64 KiB bank number in both bytes of
// the argument; moves the window (or windows) there.
using VbeBankProc = void (*)(uint16_t packedBank);
extern VbeBankProc vbeBankRoutine;
extern int vbeGranularityShift;

// The copy of the VBE 2.0 protected-mode interface table, or null.
extern uint8_t *vbeProtectedModeTable;
extern size_t vbeProtectedModeTableSize;

int vbeGetControllerInfo(VbeControllerInfo &info);
int vbeGetModeInfo(uint16_t mode, uint8_t block[256]);
int vbeBuildModeList();
int vbeFindMode(int width, int height, int bitsPerPixel);
int vbeSetMode(int width, int height, int bitsPerPixel, uint16_t flags);
void vbeCallSetMode(uint16_t modeWithFlags);
int vbeSetScanLineLength(int pixels, uint16_t *bytesPerLine, uint16_t *pixelsPerLine, uint16_t *maxLines);
int vbeSetDisplayStart(int x, int y, int waitForRetrace);
void vbeLoadProtectedModeInterface();
// The set-window entry inside the table copy, or null.
const uint8_t *vbeProtectedModeBankEntry();
void vbeFreeProtectedModeInterface();
void vbeSetWindowsRealMode(uint16_t packedBank);
void vbeSetWindowsProtectedMode(uint16_t packedBank);

int biosGetVideoMode();
void biosSetVideoMode(int mode);

// Start-up and shut-down: the text mode saved for the way back and the
// UniVBE driver load.
extern int vbeSavedTextMode;
extern int vbeDriverLoadResult;  // -1 until loaded; -1 also when the driver file is missing
void vbeStart();
void vbeStop();
int vbeLoadDriver(const char *directory, int installFlag, int spare);
void vbeKitPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void vbeKitStub();
