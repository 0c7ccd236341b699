// The reserved ranges behind the address model: the whole 32-bit physical
// space (inaccessible until a device backs part of it) and the bank-tag
// range (never accessible).
#include "platform/pc/physical_address_space.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "address_model.h"
#include "platform/pc/video_memory.h"

namespace {

// Reserves the 4 GiB physical space and the bank-tag range as inaccessible pages, then maps video
// memory over parts of the former. A physical address is an offset from PhysicalMemoryBase, and
// the list in Backed says which ranges PhysicalToLinear may translate. BackPhysicalRange and
// ReleasePhysicalRange change the pages first and the list second.
constexpr size_t PhysicalSpaceSize = size_t(1) << 32;

uint8_t *Reserve(size_t size) {
  void *p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("reserving the emulated address ranges");
    std::abort();
  }
  return static_cast<uint8_t *>(p);
}

struct BackedRange {
  // The end is exclusive and needs 64 bits: a range reaching the top of the space ends at
  // 0x100000000.
  uint64_t first, end;
};
std::vector<BackedRange> &Backed() {
  static std::vector<BackedRange> ranges;
  return ranges;
}

}  // namespace

uint8_t *PhysicalMemoryBase() {
  static uint8_t *const base = Reserve(PhysicalSpaceSize);
  return base;
}

uint8_t *BankTag() {
  static uint8_t *const tag = Reserve(BankTagRangeSize);
  return tag;
}

uint8_t *PhysicalToLinear(int, int, uint32_t physical, uint32_t size) {
  uint64_t end = uint64_t(physical) + size;
  // The request must lie within a single entry; one spanning two adjacent entries gets null.
  for (const BackedRange &r : Backed())
    if (physical >= r.first && end <= r.end) return PhysicalMemoryBase() + physical;
  return nullptr;
}

void BackPhysicalRange(uint32_t physical, size_t length, const VideoMemory &memory, size_t offset,
                       VideoMemory::Paging paging) {
  memory.MapView(PhysicalMemoryBase() + physical, offset, length, paging);
  // A bank switch backs the same range again; a second entry would outlive the release, which
  // erases one.
  for (const BackedRange &r : Backed())
    if (r.first == physical && r.end == physical + length) return;
  Backed().push_back({physical, uint64_t(physical) + length});
}

void ReleasePhysicalRange(uint32_t physical, size_t length) {
  // MAP_FIXED replaces the pages in place, so the reservation never has a hole that another
  // mapping could take.
  void *p = mmap(PhysicalMemoryBase() + physical, length, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("releasing an emulated physical range");
    std::abort();
  }
  auto &ranges = Backed();
  for (auto it = ranges.begin(); it != ranges.end(); ++it)
    if (it->first == physical && it->end == physical + length) {
      ranges.erase(it);
      return;
    }
}
