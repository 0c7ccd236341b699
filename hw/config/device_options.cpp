// Device-dependent command-line options.
#include "device_options.h"

// SEAM: device options and the configuration file; the configuration reader of hw/config replaces it.
int HandleDeviceOption(int, char **, int) { return 0; }
void PrintDeviceUsage() {}
void ReadConfiguration(int) {}
