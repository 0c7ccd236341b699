// Entry points into emulated firmware code.  Where a real BIOS hands out
// code to call directly (the VBE 2.0 protected-mode interface), the emulated
// firmware writes a trap sequence that names a host routine, as PC
// emulators do in their BIOS ROMs; calling such code runs the routine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/dpmi.h"

constexpr size_t FirmwareTrapSize = 4;  // 0xFE 0x38 and a 16-bit trap number
using FirmwareRoutine = void (*)(RealModeRegisters &regs);

// Registers a routine and returns its trap number.
uint16_t RegisterFirmwareRoutine(FirmwareRoutine routine);
// Writes the trap sequence for a trap number (FirmwareTrapSize bytes).
void WriteFirmwareTrap(uint8_t *code, uint16_t trap);
// Calls the code at the address, of which available bytes may be read.
// False when the code is not a trap of a registered routine (nothing runs).
bool CallFirmwareCode(const uint8_t *code, size_t available, RealModeRegisters &regs);
