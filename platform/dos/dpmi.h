// The DPMI services of the emulated DOS extender: simulated real-mode
// interrupts (dispatched to the emulated BIOS and drivers), conventional
// memory below 1 MiB, and port I/O to the emulated devices.  The emulated
// devices in platform/pc and platform/net register their handlers here.
#pragma once
#include <cstddef>
#include <cstdint>

// The register block of a simulated real-mode call (DPMI 0300h layout).
struct RealModeRegisters {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};

constexpr uint16_t CarryFlag = 0x0001;

// A real-mode interrupt handler of an emulated BIOS service or driver.
using RealModeHandler = void (*)(RealModeRegisters &regs);

// Installs (or with null removes) the handler for an interrupt vector.
void SetRealModeHandler(int vector, RealModeHandler handler);
RealModeHandler GetRealModeHandler(int vector);
// Simulates a real-mode interrupt.  Returns false when no handler is
// installed (the vector points nowhere).
bool SimulateRealModeInterrupt(int vector, RealModeRegisters &regs);

// Conventional memory: 1 MiB emulated, addressed by real-mode linear address
// (segment * 16 + offset).
constexpr uint32_t ConventionalMemorySize = 0x100000;
uint8_t *ConventionalMemory();
// Copies between conventional memory and program memory; out-of-range
// accesses return false and copy nothing.
bool DosMemoryGet(uint32_t linear, void *dest, size_t count);
bool DosMemoryPut(uint32_t linear, const void *src, size_t count);

// The real-mode interrupt vector table at address 0 (DPMI 0200h/0201h).
// Emulated drivers that callers find by their vector (the packet driver's
// signature behind its entry point) point the vector at memory of their own.
struct RealModeAddress {
  uint16_t segment, offset;
};
RealModeAddress GetRealModeVector(int vector);
void SetRealModeVector(int vector, RealModeAddress address);
constexpr uint32_t LinearAddress(RealModeAddress a) { return a.segment * 16u + a.offset; }

// Port I/O.  Devices register the range of ports they decode.
using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);
void RegisterPortRange(uint16_t first, uint16_t last, PortReader reader, PortWriter writer);
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
void outportw(uint16_t port, uint16_t value);

// DOS memory blocks (DPMI 0100h/0101h): paragraphs of conventional memory
// between the transfer buffer and the video area.  Returns the real-mode
// segment, or 0 when no block of that size is free.
uint16_t DosAllocateParagraphs(uint32_t paragraphs);
void DosFreeSegment(uint16_t segment);
// The transfer buffer: 16 KiB of conventional memory for real-mode calls.
constexpr uint16_t TransferBufferSegment = 0x0800;
constexpr uint32_t TransferBufferSize = 0x4000;
