// Real-mode entry points: code that real-mode callers (the emulated drivers)
// reach by a far call to a segment:offset in conventional memory.  A program
// that places a routine in DOS memory registers its behaviour at that address;
// the driver's far call runs it.
#pragma once
#include <cstdint>

#include "platform/dos/dpmi.h"

void SetRealModeEntry(uint16_t segment, uint16_t offset, RealModeHandler routine);
void ClearRealModeEntry(uint16_t segment, uint16_t offset);
// A far call from real mode; false when nothing is registered there.
bool CallRealModeEntry(uint16_t segment, uint16_t offset, RealModeRegisters &regs);
