// The table of real-mode entry points, keyed by linear address.
#include "platform/net/real_mode_entry.h"

#include <map>

namespace {

std::map<uint32_t, RealModeHandler> &Entries() {
  static std::map<uint32_t, RealModeHandler> entries;
  return entries;
}

// Different pairs can name one entry: 0x1234:0x0010 and 0x1235:0x0000 both give 0x12350. The
// 32-bit sum does not wrap at 1 MiB.
uint32_t Linear(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

}  // namespace

// Registering an address again replaces its routine, even through another segment:offset pair.
void SetRealModeEntry(uint16_t segment, uint16_t offset, RealModeHandler routine) {
  Entries()[Linear(segment, offset)] = routine;
}

void ClearRealModeEntry(uint16_t segment, uint16_t offset) { Entries().erase(Linear(segment, offset)); }

bool CallRealModeEntry(uint16_t segment, uint16_t offset, RealModeRegisters &regs) {
  auto it = Entries().find(Linear(segment, offset));
  if (it == Entries().end()) return false;
  it->second(regs);
  return true;
}
