// The device-dependent command-line options and the configuration file
// entry point, called by the command-line parser of the OS layer.
#pragma once
#include <cstdint>

// Returns how many words starting at argv[index] were used (0: not ours).
int HandleDeviceOption(int argc, char **argv, int index);
void PrintDeviceUsage();
// The network options (-rexec, -net_debug), same contract.
int HandleNetworkOption(int argc, char **argv, int index);
void PrintNetworkUsage();
// Pass 0 reads and checks corvane.cfg; pass 1 probes the configured screens.
void ReadConfiguration(int pass);

// What the options set.
extern char ConfigFilePath[80];  // -tesyconfig; empty when not given
extern int ProbeOnly;
extern int VerbosityLevel;  // 1; -verbose 2, -quiet 0
extern int FontPathOnCommandLine;
extern int ColorDatabaseOnCommandLine;
extern int SaverTimeOnCommandLine;
extern int32_t RequestedBitsPerPixel;  // -1: not given
extern uint16_t RequestedWeight[3];    // red, green, blue; 0: not given
extern double RedGammaExponent, GreenGammaExponent, BlueGammaExponent;
extern char *RexecHost;  // -rexec; null when not given
constexpr int ConsoleLoginFieldSize = 32;  // at most 20 characters are typed
extern char ConsoleLoginName[ConsoleLoginFieldSize];
extern char ConsoleLoginPassword[ConsoleLoginFieldSize];
extern int NetDebugLevel;
