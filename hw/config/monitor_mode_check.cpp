// The monitor's check of a video mode (horizontal frequency and vertical
// refresh against the sync ranges), the filter that drops a monitor's
// unusable modes, and the nearest-clock search.
#include <cstdlib>

#include "allocator.h"
#include "device_options.h"
#include "diagnostics.h"
#include "mode_validation.h"

void FreeModeLine(ModeLine *mode) {
  if (!mode) return;
  ServerFree(mode->name);
  ServerFree(mode->privateSettings);
  ServerFree(mode);
}

// A single-valued range fits within 0.1 % of its value; an interval from
// 0.1 % below its low to 0.1 % above its high end (strictly).
static bool InRanges(double value, const FrequencyRange *ranges, int count) {
  for (int i = 0; i < count; i++) {
    double high = ranges[i].high, low = ranges[i].low;
    double bottom = high == low ? high * 0.999 : low * 0.999;
    if (bottom < value && value < high * 1.001) return true;
  }
  return false;
}

int32_t ModeDotClock(const ScreenDriver *record, const ModeLine *mode) {
  if (mode->clock > 128 || mode->clock < 0) return mode->clock;
  return mode->clock < MaxDeviceClocks ? record->clocks[mode->clock] : 0;
}

int CheckModeAgainstMonitor(ScreenDriver *record, ModeLine *mode, MonitorSection *monitor, int report) {
  if (mode->hTotal == 0) return 0;
  double clock = ModeDotClock(record, mode);
  double h = clock / mode->hTotal;
  if (!InRanges(h, monitor->hRanges, monitor->hRangeCount)) {
    if (report)
      PrintError("%s %s: Mode \"%s\" needs hsync freq of %.2f kHz. Deleted.\n", "(--)", record->screenName,
                 mode->name, h);
    return 1;
  }
  // A zero vertical total cannot refresh at any rate the monitor lists.
  double lines = static_cast<double>(mode->vTotal) * mode->hTotal;
  float v = lines != 0 ? static_cast<float>(clock * 1000.0 / lines) : 0.0f;
  if (mode->flags & ModeInterlace) v = static_cast<float>(v * 2.0);
  if (mode->flags & ModeDoubleScan) v = static_cast<float>(v / 2.0);
  if (!InRanges(v, monitor->vRanges, monitor->vRangeCount)) {
    if (report)
      PrintError("%s %s: Mode \"%s\" needs vert refresh rate of %.2f Hz. Deleted.\n", "(--)", record->screenName,
                 mode->name, v);
    return 2;
  }
  if (mode->flags & ModeInterlace) mode->vTotal = mode->crtcVTotal = mode->vTotal | 1;
  return 0;
}

ModeLine *FilterModesByMonitor(MonitorSection *monitor, ModeLine *first, ScreenDriver *record) {
  while (first && CheckModeAgainstMonitor(record, first, monitor, VerbosityLevel) != 0) {
    ModeLine *next = first->next;
    FreeModeLine(first);
    first = next;
  }
  for (ModeLine *kept = first; kept && kept->next;) {
    ModeLine *candidate = kept->next;
    if (CheckModeAgainstMonitor(record, candidate, monitor, VerbosityLevel) != 0) {
      kept->next = candidate->next;
      FreeModeLine(candidate);
    } else {
      kept = candidate;
    }
  }
  return first;
}

int NearestClockIndex(ScreenDriver *record, int32_t clock) {
  int best = 0;
  int count = record->clockCount < MaxDeviceClocks ? record->clockCount : MaxDeviceClocks;
  for (int i = 1; i < count; i++)
    if (std::llabs(static_cast<long long>(clock) - record->clocks[i]) <
        std::llabs(static_cast<long long>(clock) - record->clocks[best]))
      best = i;
  return best;
}
