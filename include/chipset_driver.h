// The procedures of the chosen chipset driver as the screen driver and the
// bank entry points call them.  Before a chipset is chosen every procedure
// does nothing, except the sequencer reset, which is the plain VGA one.
#pragma once
#include <cstdint>

#include "config_records.h"

struct ModeLine;

using ChipsetBankProc = void (*)(int bank);

struct ChipsetProcs {
  void (*enterLeave)(int enter);
  int (*init)(ModeLine *mode);
  int (*validMode)(ModeLine *mode);
  void *(*saveState)(void *state);
  void (*restoreState)(void *state);
  void (*adjust)(int x, int y);
  void (*sequencerReset)(int run);
  void (*fbInit)();
  ChipsetBankProc setRead;
  ChipsetBankProc setWrite;
  ChipsetBankProc setReadWrite;
};

extern ChipsetProcs CurrentChipset;


// Copied from the chosen chipset: 1 when interlaced modes get their
// vertical CRTC timings halved.
extern int InterlaceKind;

// A chipset driver: its procedures and the bank geometry, linear frame
// buffer and limits the screen probe copies from it.
struct ChipsetDriver {
  int (*probe)();
  const char *(*ident)(int n);  // the n-th chipset name, null past the last
  void (*enterLeave)(int enter);
  int (*init)(ModeLine *mode);
  int (*validMode)(ModeLine *mode);
  void *(*saveState)(void *state);
  void (*restoreState)(void *state);
  void (*adjust)(int x, int y);
  void (*sequencerReset)(int run);
  void (*spareProc)();
  void (*fbInit)();
  ChipsetBankProc setRead;
  ChipsetBankProc setWrite;
  ChipsetBankProc setReadWrite;
  int32_t mapSize;
  int32_t segmentSize;
  int32_t segmentShift;
  int32_t segmentMask;
  int32_t readBottom, readTop;  // offsets into the mapped window
  int32_t writeBottom, writeTop;
  int32_t useTwoWindows;
  int32_t interlaceType;
  OptionSet validOptions;
  int32_t virtualRounding;
  int32_t useLinear;
  uint32_t linearBase;  // physical address
  uint32_t linearSize;
  int32_t supports16bpp;
  int32_t supports32bpp;
  ModeLine *builtinModes;
  int32_t clockDivisor;
};

extern ChipsetDriver VesaChipset;
extern ChipsetDriver GenericChipset;
// The drivers in the order the probe tries them, ended by null.
extern ChipsetDriver *const ChipsetDriverList[];
// Gives the screen driver's chipset the accepting driver's spelling of its
// name; a configured name (which the probe found equal but for case) is
// respelt in its own storage, which stays the Screen section's.
void NameAcceptedChipset(const char *name);
