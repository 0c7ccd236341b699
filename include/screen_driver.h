// The screen driver record: what the Screen section configures for a built-in
// screen driver, the driver's procedure slots, and the list of built-in
// screen drivers with their configuration tokens.
#pragma once
#include <cstdint>

#include "config_records.h"

struct ScreenRecord;

struct ScreenDriver {
  int32_t configured;   // set by the Screen section; the probe pass stores Probe's result
  int32_t screenIndex;  // ScreenNo
  int32_t driverIndex;  // index of the section's driver in ScreenDriverList
  int (*Probe)();
  int (*Init)(int index, ScreenRecord *screen, int argc, char **argv);
  int (*ValidMode)(ModeLine *mode);
  void (*EnterLeaveVT)(int enter, int index);
  void (*EnterLeaveMonitor)(int enter);
  void (*EnterLeaveCursor)(int enter);
  void (*AdjustFrame)(int x, int y);
  int (*SwitchMode)(ModeLine *mode);
  void (*PrintIdent)();
  int32_t depth;
  uint16_t weight[3];
  int32_t bitsPerPixel;
  int32_t defaultVisual;
  int32_t virtualX, virtualY;
  int32_t displayWidth;
  int32_t frameX0, frameY0, frameX1, frameY1;
  OptionSet options;
  OptionSet clockOptions;
  OptionSet givenFlags;
  char *chipset;
  char *ramdac;
  int32_t dacSpeed;
  int32_t clockCount;
  int32_t clocks[MaxDeviceClocks];
  int32_t maxClock;  // kHz
  int32_t videoRam;  // KB
  int32_t biosBase;
  int32_t memBase;
  int32_t widthMm, heightMm;
  int32_t speedUp;
  ModeLine *modes;
  MonitorSection *monitor;
  char *clockProg;
  int32_t textClockIndex;
  const char *screenName;
  uint16_t blackColour[3];
  uint16_t whiteColour[3];
  const int *extraKeywords;
  const char *patchLevel;
  int32_t ioBase, dacBase, copBase, posBase, vgaBase;
  int32_t instance;
  int32_t mAdjust, nAdjust, mClk, refClk;
  int32_t suspendTime, offTime;  // ms
  int32_t blankDelay;
};

// The built-in screen drivers in configuration order (an entry may be null),
// and their driver-name tokens, parallel to the list and ended by -1.
extern ScreenDriver *ScreenDriverList[];
extern const int ScreenDriverCount;
extern const int ScreenDriverTokens[];

// The SVGA driver's record, the only built-in driver.
extern ScreenDriver SvgaScreenDriver;

// Set when a Screen section names a built-in driver.
extern int ScreensConfigured;

// Set by the probe pass once the configured drivers have been probed.
extern int ScreensProbed;

// Orders a driver list: configured drivers first, by ascending screen number
// (equal numbers keep their order), the others last.
void OrderScreenDriverList(ScreenDriver **list, int count);
