// The emulated DPMI host: real-mode interrupt dispatch, the 1 MiB of
// conventional memory with its block allocator, and the I/O port bus.
#include "platform/dos/dpmi.h"

#include "platform/dos/clock.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Indexed by interrupt number; a null entry means that nothing answers that interrupt.
std::array<RealModeHandler, 256> handlers{};

// Built zero-filled on first use, so static initializers elsewhere can call it. The vector is
// never resized, which keeps pointers into it valid.
uint8_t *Memory() {
  static std::vector<uint8_t> memory(ConventionalMemorySize, 0);
  return memory.data();
}

// DOS memory blocks live between the end of the transfer buffer and 0xA000.
constexpr uint32_t ArenaFirst = TransferBufferSegment + TransferBufferSize / 16;
// Exclusive, and counted in 16-byte paragraphs: linear address 0xA0000.
constexpr uint32_t ArenaEnd = 0xA000;
// The allocator's first-fit walk relies on the map's ascending segment order.
std::map<uint16_t, uint32_t> &Blocks() {  // segment -> paragraphs
  static std::map<uint16_t, uint32_t> blocks;
  return blocks;
}

struct PortDevice {
  uint16_t first, last;
  PortReader reader;
  PortWriter writer;
};
std::vector<PortDevice> &Ports() {
  static std::vector<PortDevice> ports;
  return ports;
}

// Where ranges overlap, the device registered first wins.
const PortDevice *FindPort(uint16_t port) {
  for (const auto &d : Ports())
    if (port >= d.first && port <= d.last) return &d;
  return nullptr;
}

}  // namespace

void SetRealModeHandler(int vector, RealModeHandler handler) { handlers[vector & 0xFF] = handler; }
RealModeHandler GetRealModeHandler(int vector) { return handlers[vector & 0xFF]; }

// Only the handler table is consulted; changing a vector with SetRealModeVector does not redirect
// this call. Without a handler the registers stay untouched.
bool SimulateRealModeInterrupt(int vector, RealModeRegisters &regs) {
  RealModeHandler h = handlers[vector & 0xFF];
  if (!h) return false;
  h(regs);
  return true;
}

uint8_t *ConventionalMemory() { return Memory(); }

RealModeAddress GetRealModeVector(int vector) {
  // Each entry takes four bytes, the offset's low byte first and then the segment, so vector 0x21
  // lies at 0x84.
  const uint8_t *entry = Memory() + (vector & 0xFF) * 4;
  return {static_cast<uint16_t>(entry[2] | entry[3] << 8), static_cast<uint16_t>(entry[0] | entry[1] << 8)};
}

void SetRealModeVector(int vector, RealModeAddress address) {
  uint8_t *entry = Memory() + (vector & 0xFF) * 4;
  entry[0] = static_cast<uint8_t>(address.offset);
  entry[1] = static_cast<uint8_t>(address.offset >> 8);
  entry[2] = static_cast<uint8_t>(address.segment);
  entry[3] = static_cast<uint8_t>(address.segment >> 8);
}

bool DosMemoryGet(uint32_t linear, void *dest, size_t count) {
  // Comparing against the space left avoids a sum that could wrap. A zero count exactly at the end
  // still succeeds.
  if (linear > ConventionalMemorySize || count > ConventionalMemorySize - linear) return false;
  // The BIOS timer advances the tick count on its own; here it is brought
  // up to the clock whenever it is read.
  if (linear < BiosTickCountAddress + 4 && linear + count > BiosTickCountAddress) DosRefreshBiosTicks();
  std::memcpy(dest, Memory() + linear, count);
  return true;
}

// A tick count written here lasts only until the next refresh, which overwrites it and raises the
// midnight flag if the written count was ahead of the clock.
bool DosMemoryPut(uint32_t linear, const void *src, size_t count) {
  if (linear > ConventionalMemorySize || count > ConventionalMemorySize - linear) return false;
  std::memcpy(Memory() + linear, src, count);
  return true;
}

uint16_t DosAllocateParagraphs(uint32_t paragraphs) {
  // Zero is the failure result; the upper bound also keeps the sums below from overflowing.
  if (paragraphs == 0 || paragraphs > ArenaEnd - ArenaFirst) return 0;
  uint32_t candidate = ArenaFirst;
  for (const auto &[segment, size] : Blocks()) {
    // The gap before this block is large enough. With blocks at ArenaFirst (16 paragraphs) and
    // ArenaFirst + 32, a request for 16 fits between them, while 17 moves on past the second.
    if (candidate + paragraphs <= segment) break;
    candidate = segment + size;
  }
  if (candidate + paragraphs > ArenaEnd) return 0;
  Blocks()[static_cast<uint16_t>(candidate)] = paragraphs;
  return static_cast<uint16_t>(candidate);
}

// A segment that does not start a block is ignored, and the block's bytes are not cleared.
void DosFreeSegment(uint16_t segment) { Blocks().erase(segment); }

void RegisterPortRange(uint16_t first, uint16_t last, PortReader reader, PortWriter writer) {
  Ports().push_back({first, last, reader, writer});
}

uint8_t inportb(uint16_t port) {
  const PortDevice *d = FindPort(port);
  // A port with no device, or with no reader, reads as all ones.
  return d && d->reader ? d->reader(port) : 0xFF;
}

void outportb(uint16_t port, uint8_t value) {
  const PortDevice *d = FindPort(port);
  if (d && d->writer) d->writer(port, value);
}

// The low byte goes first, and each half finds its device separately: 0x1234 to port 0x300 writes
// 0x34 there, then 0x12 to 0x301.
void outportw(uint16_t port, uint16_t value) {
  outportb(port, static_cast<uint8_t>(value));
  outportb(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}
