// The BIOS printer service: always ready on the two ports, each byte into
// the port's spool file, no printer behind a third port.
#include "platform/pc/printer_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/dpmi.h"

namespace {

uint8_t Call(int function, int port, uint8_t byte = 0) {
  RealModeRegisters regs{};
  regs.eax = uint32_t(function) << 8 | byte;
  regs.edx = uint32_t(port);
  EXPECT_TRUE(SimulateRealModeInterrupt(PrinterInterrupt, regs));
  return uint8_t(regs.eax >> 8);
}

TEST(PrinterPort, PrintsIntoTheSpoolFileAndIsAlwaysReady) {
  InstallEmulatedPrinterPorts();
  std::string spool = std::filesystem::temp_directory_path() / ("lpt2-" + std::to_string(getpid()));
  SetPrinterSpoolFile(1, spool.c_str());
  EXPECT_EQ(Call(2, 1), PrinterReady);
  for (char c : std::string("page\r\n")) EXPECT_EQ(Call(0, 1, uint8_t(c)), PrinterReady);
  EXPECT_EQ(Call(2, 0), PrinterReady) << "a port without a spool file drops its bytes";
  EXPECT_NE(Call(2, 2), PrinterReady);
  SetPrinterSpoolFile(1, nullptr);
  std::ifstream in(spool, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "page\r\n");
  std::filesystem::remove(spool);
}

}  // namespace
