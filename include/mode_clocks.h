// Resolving a screen's named modes against its monitor's definitions and
// the board's dot clocks, removing modes that cannot be used, and listing
// the configured options against those a chipset driver knows.
#pragma once
#include "config_records.h"
#include "screen_driver.h"

// 1 when the mode is usable (its timings and clock index are then filled
// in from the monitor's definition), 0 when not; every refusal is printed.
int ValidateModeClocks(ModeLine *mode, ScreenDriver *record);
// Removes a mode from the record's ring and frees it; removing the last
// mode ends the server.
void DeleteModeFromList(ScreenDriver *record, ModeLine *mode);
// Lists the record's options, each accepted or not by validOptions.
void PrintDeviceOptions(const OptionSet &validOptions, ScreenDriver *record);
