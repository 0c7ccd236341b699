// Program addresses of the emulated PC: where physical memory shows in the
// program's address space, and the inaccessible range whose addresses tag
// banked video memory.  Both are values the platform supplies at start-up;
// code tells tagged addresses apart by range, never by a fixed constant.
#pragma once
#include <cstddef>
#include <cstdint>

// Program address of physical address 0.  Only physical ranges backed by an
// emulated device are accessible (see PhysicalToLinear).
uint8_t *PhysicalMemoryBase();

// First tagged address: video-memory offset n of a banked screen is
// BankTag() + n.  The range is never accessible; the bank entry points turn
// tagged addresses into addresses inside the window.
uint8_t *BankTag();
constexpr size_t BankTagRangeSize = size_t(256) << 20;

inline bool IsBankedAddress(const void *address) {
  const uint8_t *p = static_cast<const uint8_t *>(address);
  return p >= BankTag() && p < BankTag() + BankTagRangeSize;
}

// The program address of physical memory: PhysicalMemoryBase() + physical
// when the whole range [physical, physical + size) is backed by emulated
// memory, else null.  The screen index and region (0 the VGA window, 1 the
// linear frame buffer) are not needed on this platform.
uint8_t *PhysicalToLinear(int screenIndex, int region, uint32_t physical, uint32_t size);
