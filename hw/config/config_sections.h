// The section parsers of corvane.cfg and the name tables they share.
#pragma once
#include "config_reader.h"
#include "config_records.h"

void ParseFilesSection();
void ParseServerFlagsSection();
void ParseNetworkSection();
void ParseKeyboardSection();
void ParsePointerSection();
void ParseDeviceSection();
void ParseMonitorSection();
void ParseModeEntry(MonitorSection *monitor);
void ParseModeLine(MonitorSection *monitor);
void ParseScreenSection();
void ParseDisplaySubsection(DisplaySubsection *display, bool builtIn);

// Option names and clock-chip names (ended by token -1), and the mode flags.
extern const ConfigKeyword DeviceOptionNames[];
extern const ConfigKeyword ClockChipNames[];
extern const ConfigKeyword ModeFlagKeywords[];
extern const ConfigKeyword ScreenDriverNames[];

// The Files section's font path, gathered across sections (null: none).
extern char *ConfigFontPath;
extern int FontPathFromFile;

// Reads the sections up to the end of the file.
void ParseConfigSections();

// Frees the Device and Monitor record arrays at the end of the reading.
void ReleaseConfigSections();

// The message for an end of file inside a section.
[[noreturn]] void UnexpectedEndOfSection();
