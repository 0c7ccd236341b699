// Checking video modes against a monitor's sync ranges and finding the
// board's clock nearest to a wanted frequency.
#pragma once
#include "config_records.h"
#include "screen_driver.h"

// 0 when the mode fits the monitor, 1 when its horizontal frequency does not,
// 2 when its vertical refresh does not; with report set a refusal is
// printed.  An accepted interlaced mode gets an odd vertical total.
int CheckModeAgainstMonitor(ScreenDriver *record, ModeLine *mode, MonitorSection *monitor, int report);
// The mode's dot clock in kHz: the clock table's entry when the mode holds
// an index into it (128 or less), else the mode's own clock.
int32_t ModeDotClock(const ScreenDriver *record, const ModeLine *mode);
// Frees the monitor modes that CheckModeAgainstMonitor refuses; returns the
// new first mode (null when none is left).
ModeLine *FilterModesByMonitor(MonitorSection *monitor, ModeLine *first, ScreenDriver *record);
// The index among the record's clocks nearest to clock (kHz); the lower
// index on a tie, 0 with fewer than two clocks.
int NearestClockIndex(ScreenDriver *record, int32_t clock);
// Frees a mode with its name and private settings.
void FreeModeLine(ModeLine *mode);
// Frees a ring of modes (previous and next close the circle).
void FreeModeRing(ModeLine *ring);
