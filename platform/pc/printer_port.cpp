// The BIOS printer service over spool files: function 0 prints the byte in
// AL on the port in DX, 1 initialises and 2 reads the status; all three
// answer the status in AH.
#include "platform/pc/printer_port.h"

#include <cstdio>
#include <string>

#include "platform/dos/dpmi.h"
#include "platform/dos/environment.h"

namespace {

constexpr int PortCount = 2;
constexpr uint8_t TimeOut = 0x01;  // the status of a port that is not there

struct Printers {
  std::string spool[PortCount];
  std::FILE *open[PortCount] = {};
  Printers() {
    for (int p = 0; p < PortCount; p++)
      if (const char *path = DosGetEnvironment(p == 0 ? "CORVANE_LPT1" : "CORVANE_LPT2")) spool[p] = path;
  }
};

Printers &ThePrinters() {
  static Printers printers;
  return printers;
}

void Print(int port, uint8_t byte) {
  Printers &p = ThePrinters();
  if (p.spool[port].empty()) return;
  if (!p.open[port]) p.open[port] = std::fopen(p.spool[port].c_str(), "ab");
  if (!p.open[port]) return;
  std::fputc(byte, p.open[port]);
  std::fflush(p.open[port]);
}

void Interrupt17(RealModeRegisters &regs) {
  int port = regs.edx & 0xFFFF;
  int function = (regs.eax >> 8) & 0xFF;
  uint8_t status = PrinterReady;
  if (port >= PortCount) {
    status = TimeOut;
  } else if (function == 0) {
    Print(port, regs.eax & 0xFF);
  }
  regs.eax = (regs.eax & 0xFFFF00FFu) | uint32_t(status) << 8;
}

}  // namespace

void InstallEmulatedPrinterPorts() {
  if (GetRealModeHandler(PrinterInterrupt) != Interrupt17) SetRealModeHandler(PrinterInterrupt, Interrupt17);
}

void SetPrinterSpoolFile(int port, const char *path) {
  if (port < 0 || port >= PortCount) return;
  Printers &p = ThePrinters();
  if (p.open[port]) std::fclose(p.open[port]);
  p.open[port] = nullptr;
  p.spool[port] = path ? path : "";
}
