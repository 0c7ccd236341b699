// The firmware trap table.
#include "platform/pc/firmware_entry.h"

#include <vector>

namespace {

// Keeps host routines in a growing list, whose indices serve as the trap numbers that
// CallFirmwareCode looks up.
constexpr uint8_t TrapOpcode[2] = {0xFE, 0x38};

std::vector<FirmwareRoutine> &Routines() {
  static std::vector<FirmwareRoutine> routines;
  return routines;
}

}  // namespace

uint16_t RegisterFirmwareRoutine(FirmwareRoutine routine) {
  Routines().push_back(routine);
  return static_cast<uint16_t>(Routines().size() - 1);
}

void WriteFirmwareTrap(uint8_t *code, uint16_t trap) {
  code[0] = TrapOpcode[0];
  code[1] = TrapOpcode[1];
  // Low byte first: trap 0x0102 is stored as 02 01, and CallFirmwareCode reads it back that way.
  code[2] = trap & 0xFF;
  code[3] = trap >> 8;
}

bool CallFirmwareCode(const uint8_t *code, size_t available, RealModeRegisters &regs) {
  // The length is tested first, so no byte beyond available is read.
  if (available < FirmwareTrapSize || code[0] != TrapOpcode[0] || code[1] != TrapOpcode[1]) return false;
  size_t trap = code[2] | (code[3] << 8);
  if (trap >= Routines().size()) return false;
  Routines()[trap](regs);
  return true;
}
