// The configuration records that the Device, Monitor and Screen sections fill
// and the display driver reads: option sets, video modes, monitors, boards
// and the Display subsections of a Screen section.
#pragma once
#include <cstdint>

// A set of small numbers 0..159 (options, clock chips, given flags): number n
// is bit n mod 4 of word n / 4, four numbers to a word.
constexpr int OptionSetWords = 40;
constexpr int OptionSetSize = OptionSetWords * 4;
struct OptionSet {
  uint32_t words[OptionSetWords];
};
inline void OptionSetAdd(OptionSet &set, int n) {
  if (n >= 0 && n < OptionSetSize) set.words[n / 4] |= 1u << (n % 4);
}
inline void OptionSetRemove(OptionSet &set, int n) {
  if (n >= 0 && n < OptionSetSize) set.words[n / 4] &= ~(1u << (n % 4));
}
inline bool OptionSetHas(const OptionSet &set, int n) {
  return n >= 0 && n < OptionSetSize && (set.words[n / 4] >> (n % 4)) & 1u;
}
inline void OptionSetUnion(OptionSet &into, const OptionSet &from) {
  for (int i = 0; i < OptionSetWords; i++) into.words[i] |= from.words[i];
}

// Given flags: which keywords of the configuration supplied a value.
enum GivenFlag {
  GivenChipset = 3, GivenClocks = 4, GivenVideoRam = 6, GivenViewport = 7, GivenVirtual = 8,
  GivenSpeedUp = 9, GivenInstance = 11, GivenRamdac = 12, GivenDacSpeed = 13, GivenBiosBase = 14,
  GivenMemBase = 15, GivenIoBase = 16, GivenDacBase = 17, GivenCopBase = 18, GivenPosBase = 19,
  GivenVgaBase = 20
};

// Clock option 0: the board has a programmable clock chip.
constexpr int ClockOptionProgrammable = 0;

// Device option 30 ("linear"): use the linear frame buffer.
constexpr int OptionLinear = 30;

// Mode flag bits.
constexpr int ModePositiveHSync = 0x1;
constexpr int ModeNegativeHSync = 0x2;
constexpr int ModePositiveVSync = 0x4;
constexpr int ModeNegativeVSync = 0x8;
constexpr int ModeInterlace = 0x10;
constexpr int ModeDoubleScan = 0x20;
constexpr int ModeComposite = 0x40;
constexpr int ModePositiveCSync = 0x80;
constexpr int ModeNegativeCSync = 0x100;

constexpr int MaxDeviceClocks = 128;
constexpr int MaxMonitorRanges = 8;

// Per-mode private settings (element 0: bit k set when setting k is given).
constexpr int ModePrivateSettingCount = 4;
enum ModePrivateSetting { ModeInvertVclk = 1, ModeBlankDelay = 2, ModeEarlySc = 3 };

// One video mode.  In a monitor's list the modes are linked by next and end
// with null; in a screen's ring previous and next close the circle.  A
// horizontal total of 0 marks a mode given without timings.
struct ModeLine {
  ModeLine *previous;
  ModeLine *next;
  char *name;
  int32_t clock;  // kHz; after mode resolution, an index into the clock table
  int32_t hDisplay, hSyncStart, hSyncEnd, hTotal;
  int32_t vDisplay, vSyncStart, vSyncEnd, vTotal;
  int32_t flags;
  int32_t crtcHDisplay, crtcHSyncStart, crtcHSyncEnd, crtcHTotal;
  int32_t crtcVDisplay, crtcVSyncStart, crtcVSyncEnd, crtcVTotal;
  int32_t crtcHAdjusted, crtcVAdjusted;
  int32_t privateSize;   // number of int32 in privateSettings (0 or 4)
  int32_t *privateSettings;
};

struct FrequencyRange {
  float high;
  float low;
};

// One Monitor section.  A screen keeps its own copy, sharing the mode list.
struct MonitorSection {
  char *identifier;
  char *vendor;
  char *model;
  float bandwidth;  // MHz
  int32_t hRangeCount;
  FrequencyRange hRanges[MaxMonitorRanges];  // kHz
  int32_t vRangeCount;
  FrequencyRange vRanges[MaxMonitorRanges];  // Hz
  ModeLine *modes;
  ModeLine *lastMode;
};

// One Device section.
struct DeviceSection {
  char *identifier;
  char *vendor;
  char *board;
  char *chipset;
  char *ramdac;
  int32_t dacSpeed;  // kHz
  int32_t clockCount;
  int32_t clocks[MaxDeviceClocks];  // kHz
  OptionSet options;
  OptionSet clockOptions;
  OptionSet givenFlags;
  int32_t videoRam;  // KB
  int32_t speedUp;   // default 0x3F
  char *clockProg;
  int32_t textClock;  // kHz; -1 when not given
  int32_t biosBase;
  int32_t memBase;
  int32_t ioBase;
  int32_t dacBase;
  int32_t copBase;
  int32_t posBase;
  int32_t instance;
  int32_t mAdjust;
  int32_t nAdjust;
  int32_t mClk;  // kHz
  int32_t vgaBase;
  int32_t refClk;  // kHz
  int32_t blankDelay;  // first value + 16 * second; default -1
};

// One Display subsection of the Screen section being read.
struct DisplaySubsection {
  int32_t depth;          // -1: not given
  uint16_t weight[3];     // red, green, blue bits; 0: not given
  int32_t viewportX, viewportY;
  int32_t virtualX, virtualY;
  ModeLine *modes;        // ring of names from the Modes line
  uint16_t white[3];      // 6 bits each, default 0x3F
  uint16_t black[3];
  int32_t visual;         // 0 StaticGray .. 5 DirectColor; negative: not given
  OptionSet options;
  OptionSet givenFlags;
  DisplaySubsection *next;  // the section's list, in file order
};

// The records gathered while the file is read (freed at the end of the read;
// screens keep their own copies).
extern DeviceSection *DeviceSections;
extern int DeviceSectionCount;
extern MonitorSection *MonitorSections;
extern int MonitorSectionCount;
