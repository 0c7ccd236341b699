// The PC's two parallel printer ports behind the BIOS printer service
// (interrupt 17h).  Each port prints into a spool file named by the
// environment variable CORVANE_LPT1 or CORVANE_LPT2 (bytes to a port
// without one are dropped); the printer is always ready.
#pragma once
#include <cstdint>

constexpr int PrinterInterrupt = 0x17;
constexpr uint8_t PrinterReady = 0x90;  // selected, not busy

// Installs the BIOS service (idempotent).
void InstallEmulatedPrinterPorts();
// Names a port's spool file (null: drop its bytes); for tests.
void SetPrinterSpoolFile(int port, const char *path);
