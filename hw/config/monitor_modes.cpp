// The two ways a Monitor section writes a video mode: a ModeLine line with
// every timing on one line, and a Mode ... EndMode entry with its sizes,
// clock and flags only.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "diagnostics.h"

enum ModeFlagToken {
  FlagInterlace = 1090, FlagPlusHSync, FlagMinusHSync, FlagPlusVSync, FlagMinusVSync, FlagComposite,
  FlagPlusCSync, FlagMinusCSync, FlagDoubleScan
};

const ConfigKeyword ModeFlagKeywords[] = {
    {FlagInterlace, "interlace"}, {FlagPlusHSync, "+hsync"},   {FlagMinusHSync, "-hsync"},
    {FlagPlusVSync, "+vsync"},    {FlagMinusVSync, "-vsync"},  {FlagComposite, "composite"},
    {FlagPlusCSync, "+csync"},    {FlagMinusCSync, "-csync"},  {FlagDoubleScan, "doublescan"},
    {-1, nullptr}};

enum ModeEntryToken { DotClock = 1070, HTimings = 1071, VTimings = 1072, Flags = 1073, EndMode = 1074 };
static const ConfigKeyword ModeEntryKeywords[] = {{DotClock, "dotclock"}, {HTimings, "htimings"},
                                                  {VTimings, "vtimings"}, {Flags, "flags"},
                                                  {EndMode, "endmode"},   {-1, nullptr}};

// The flag bit of a mode-flag token, 0 for any other token.
static int ModeFlagBit(int token) {
  switch (token) {
    case FlagInterlace: return ModeInterlace;
    case FlagPlusHSync: return ModePositiveHSync;
    case FlagMinusHSync: return ModeNegativeHSync;
    case FlagPlusVSync: return ModePositiveVSync;
    case FlagMinusVSync: return ModeNegativeVSync;
    case FlagComposite: return ModeComposite;
    case FlagPlusCSync: return ModePositiveCSync;
    case FlagMinusCSync: return ModeNegativeCSync;
    case FlagDoubleScan: return ModeDoubleScan;
    default: return 0;
  }
}

static ModeLine *AppendMode(MonitorSection *monitor) {
  auto *mode = static_cast<ModeLine *>(ServerAllocOrDie(sizeof(ModeLine)));
  std::memset(mode, 0, sizeof *mode);
  if (monitor->lastMode) monitor->lastMode->next = mode;
  else monitor->modes = mode;
  monitor->lastMode = mode;
  return mode;
}

static void ReadTimings(ModeLine *mode) {
  static const char *const messages[8] = {
      "Horizontal display expected", "Horizontal sync start expected", "Horizontal sync end expected",
      "Horizontal total expected",   "Vertical display expected",      "Vertical sync start expected",
      "Vertical sync end expected",  "Vertical total expected"};
  int32_t *fields[8] = {&mode->hDisplay, &mode->hSyncStart, &mode->hSyncEnd, &mode->hTotal,
                        &mode->vDisplay, &mode->vSyncStart, &mode->vSyncEnd, &mode->vTotal};
  int32_t *crtc[8] = {&mode->crtcHDisplay, &mode->crtcHSyncStart, &mode->crtcHSyncEnd, &mode->crtcHTotal,
                      &mode->crtcVDisplay, &mode->crtcVSyncStart, &mode->crtcVSyncEnd, &mode->crtcVTotal};
  for (int i = 0; i < 8; i++) *fields[i] = *crtc[i] = ExpectConfigInteger(messages[i]);
}

void ParseModeLine(MonitorSection *monitor) {
  int token = NextConfigToken(nullptr);
  ModeLine *previous = monitor->lastMode;
  if (token != ConfigString && !previous) ReportConfigError("Mode name expected");
  ModeLine *mode = AppendMode(monitor);
  if (token == ConfigString) {
    mode->name = TakeConfigString();
    token = NextConfigToken(nullptr);
  } else {
    mode->name = ServerCopyStringOrDie(previous->name);
  }
  if (token != ConfigNumber) FatalServerError("Dotclock expected");
  mode->clock = ConfigMegahertzToKilohertz(ConfigFloat());
  ReadTimings(mode);
  int bit;
  while ((bit = ModeFlagBit(token = NextConfigToken(ModeFlagKeywords))) != 0) mode->flags |= bit;
  PushBackConfigToken(token);
  if (mode->hTotal == 0) ReportConfigError("Horizontal total must be != 0");
}

static void ParseModeFlags(ModeLine *mode) {
  if (NextConfigToken(nullptr) != ConfigString) ReportConfigError("Flag string expected.  Note: flags must be in \"\"");
  int token;
  do {
    int bit = ModeFlagBit(LookupConfigKeyword(ModeFlagKeywords));
    if (bit == 0) ReportConfigError("Unknown flag string");
    mode->flags |= bit;
  } while ((token = NextConfigToken(ModeEntryKeywords)) == ConfigString);
  PushBackConfigToken(token);
}

void ParseModeEntry(MonitorSection *monitor) {
  ModeLine *mode = AppendMode(monitor);
  if (NextConfigToken(nullptr) != ConfigString) FatalServerError("Mode name expected");
  mode->name = TakeConfigString();
  bool horizontal = false, vertical = false;
  for (;;) {
    switch (NextConfigToken(ModeEntryKeywords)) {
      case DotClock:
        if (NextConfigToken(nullptr) != ConfigNumber) FatalServerError("Dotclock expected");
        mode->clock = ConfigMegahertzToKilohertz(ConfigFloat());
        break;
      case HTimings:
        mode->hDisplay = mode->crtcHDisplay = ExpectConfigInteger("Horizontal display expected");
        mode->hTotal = 0;
        horizontal = true;
        break;
      case VTimings:
        mode->vDisplay = mode->crtcVDisplay = ExpectConfigInteger("Vertical display expected");
        vertical = true;
        break;
      case Flags: ParseModeFlags(mode); break;
      case EndMode:
        if (!horizontal) ReportConfigError("the horizontal timings are missing");
        if (!vertical) ReportConfigError("the vertical timings are missing");
        return;
      case ConfigEndOfFile: FatalServerError("Unexpected EOF (missing EndMode?)");
      default: break;  // the further numbers of a timings line, and anything else
    }
  }
}
