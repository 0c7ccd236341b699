// Mode and clock resolution for the screen probe: each mode named by the
// Display subsection takes the timings of the monitor's definition of that
// name and the index of the board clock that drives it.
#include <cstdlib>
#include <cstring>

#include "allocator.h"
#include "device_options.h"
#include "diagnostics.h"
#include "hw/config/config_sections.h"
#include "mode_clocks.h"
#include "mode_validation.h"

namespace {

constexpr int MaxProgrammableClocks = 128;
constexpr int32_t ClockSearchLimit = 2001;  // kHz: a fixed clock must lie closer than this

bool maxClockMessagePending = true;
bool clockNeeded = false;

struct Resolution {
  ModeLine *best = nullptr;
  int32_t bestDistance = ClockSearchLimit;
  bool tooHigh = false;
  bool found = false;
};

// A programmable clock chip makes whatever clock the mode asks for; the
// clocks used so far are kept in the table.  False when the table is full.
bool TakeProgrammableClock(ModeLine *mode, ModeLine *p, ScreenDriver *r, Resolution &res) {
  if (r->clockCount == 0) {
    r->clocks[0] = 25175;
    r->clocks[1] = 28322;
    r->clockCount = 2;
  }
  if (p->clock / 1000 > r->maxClock / 1000) {
    res.tooHigh = true;
    return true;
  }
  int i = 0;
  while (i < r->clockCount && r->clocks[i] != p->clock) i++;
  if (i >= MaxProgrammableClocks) {
    PrintError("%s %s: Too many programmable clocks used (limit %d)!\n", "(--)", r->screenName,
               MaxProgrammableClocks);
    return false;
  }
  if (i == r->clockCount) r->clocks[r->clockCount++] = p->clock;
  mode->clock = i;
  res.best = p;
  return true;
}

void TakeFixedClock(ModeLine *mode, ModeLine *p, ScreenDriver *r, Resolution &res) {
  int i = NearestClockIndex(r, p->clock);
  int32_t d = std::abs(p->clock - r->clocks[i]);
  if (d >= res.bestDistance) return;
  if (r->clocks[i] / 1000 > r->maxClock / 1000) {
    res.tooHigh = true;
    return;
  }
  mode->clock = i;
  res.best = p;
  res.bestDistance = d;
}

void CopyTimings(ModeLine *mode, const ModeLine *p) {
  mode->hDisplay = p->hDisplay;
  mode->hSyncStart = p->hSyncStart;
  mode->hSyncEnd = p->hSyncEnd;
  mode->hTotal = p->hTotal;
  mode->vDisplay = p->vDisplay;
  mode->vSyncStart = p->vSyncStart;
  mode->vSyncEnd = p->vSyncEnd;
  mode->vTotal = p->vTotal;
  mode->flags = p->flags;
  mode->crtcHDisplay = p->crtcHDisplay;
  mode->crtcHSyncStart = p->crtcHSyncStart;
  mode->crtcHSyncEnd = p->crtcHSyncEnd;
  mode->crtcHTotal = p->crtcHTotal;
  mode->crtcVDisplay = p->crtcVDisplay;
  mode->crtcVSyncStart = p->crtcVSyncStart;
  mode->crtcVSyncEnd = p->crtcVSyncEnd;
  mode->crtcVTotal = p->crtcVTotal;
  mode->crtcHAdjusted = p->crtcHAdjusted;
  mode->crtcVAdjusted = p->crtcVAdjusted;
  if (mode->flags & ModeDoubleScan) {
    mode->crtcVDisplay *= 2;
    mode->crtcVSyncStart *= 2;
    mode->crtcVSyncEnd *= 2;
    mode->crtcVTotal *= 2;
    mode->crtcVAdjusted = 1;
  }
}

int AcceptMode(ModeLine *mode, const ModeLine *best, ScreenDriver *r) {
  CopyTimings(mode, best);
  if (!r->ValidMode || !r->ValidMode(mode)) {
    PrintError("%s %s: Unable to support mode \"%s\"\n", "(**)", r->screenName, mode->name);
    return 0;
  }
  if (VerbosityLevel == 0) return 1;
  if (!clockNeeded) {
    PrintError("%s %s: Mode \"%s\"\n", "(**)", r->screenName, mode->name);
    return 1;
  }
  PrintError("%s %s: Mode \"%s\": mode clock = %7.3f", "(**)", r->screenName, mode->name, best->clock / 1000.0);
  if (!OptionSetHas(r->clockOptions, ClockOptionProgrammable))
    PrintError(", clock used = %7.3f", r->clocks[mode->clock] / 1000.0);
  PrintError("\n");
  return 1;
}

}  // namespace

int ValidateModeClocks(ModeLine *mode, ScreenDriver *r) {
  if (maxClockMessagePending) {
    PrintError("%s %s: Maximum allowed dot-clock: %1.3f MHz\n", "(--)", r->screenName, r->maxClock / 1000.0);
    maxClockMessagePending = false;
  }
  Resolution res;
  bool programmable = OptionSetHas(r->clockOptions, ClockOptionProgrammable);
  for (ModeLine *p = r->monitor ? r->monitor->modes : nullptr; p; p = p->next) {
    if (std::strcmp(p->name, mode->name) != 0) continue;
    if (p->hTotal == 0) {
      res.best = p;
      clockNeeded = false;
    } else {
      clockNeeded = true;
      if (programmable) {
        if (!TakeProgrammableClock(mode, p, r, res)) return 0;
      } else {
        TakeFixedClock(mode, p, r, res);
      }
    }
    res.found = true;
  }
  if (res.best) return AcceptMode(mode, res.best, r);
  if (!res.found)
    PrintError("%s %s: There is no mode definition named \"%s\"\n", "(--)", r->screenName, mode->name);
  else if (res.tooHigh)
    PrintError("%s %s: Clock for mode \"%s\" %s\n\tLimit is %7.3f MHz\n", "(--)", r->screenName, mode->name,
               "is too high for the configured hardware.", r->maxClock / 1000.0);
  else
    PrintError("%s %s: There is no defined dot-clock matching mode \"%s\"\n", "(--)", r->screenName, mode->name);
  return 0;
}

void DeleteModeFromList(ScreenDriver *r, ModeLine *mode) {
  if (r->modes == mode) r->modes = mode->next;
  if (mode->next == mode) FatalServerError("No valid modes found.\n");
  PrintError("%s %s: Removing mode \"%s\" from list of valid modes.\n", "(--)", r->screenName, mode->name);
  mode->previous->next = mode->next;
  mode->next->previous = mode->previous;
  FreeModeLine(mode);
}

void PrintDeviceOptions(const OptionSet &validOptions, ScreenDriver *r) {
  for (const ConfigKeyword *k = DeviceOptionNames; k->token != -1; k++) {
    if (!OptionSetHas(r->options, k->token)) continue;
    if (!OptionSetHas(validOptions, k->token))
      PrintError("%s %s: Option flag \"%s\" is not defined for this driver\n", "(**)", r->screenName, k->name);
    else if (VerbosityLevel != 0)
      PrintError("%s %s: Option \"%s\"\n", "(**)", r->screenName, k->name);
  }
}
