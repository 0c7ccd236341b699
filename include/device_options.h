// The device-dependent command-line options and the configuration file
// entry point, called by the command-line parser of the OS layer.
#pragma once

// Returns how many words starting at argv[index] were used (0: not ours).
int HandleDeviceOption(int argc, char **argv, int index);
void PrintDeviceUsage();
// Pass 0 reads and checks corvane.cfg; pass 1 probes the configured screens.
void ReadConfiguration(int pass);
