// The packet-driver interface's shared state: the layout of its DOS memory
// block, the driver handles, and the protected-mode receive buffers.
#pragma once
#include <cstdint>

#include "packet_driver.h"
#include "platform/dos/dpmi.h"

namespace packet_block {
constexpr uint32_t Paragraphs = 0x4A7;
constexpr uint32_t BufferCountWord = 0;
constexpr uint32_t BufferSizeWord = 2;
constexpr uint32_t StatusTableWord = 4;
constexpr uint32_t FirstBufferWord = 6;
constexpr uint16_t Receiver = 8;
// The receiver's own data at the end of its 80 bytes: the arrival stamp of
// each filled buffer, then the arrival counter.
constexpr uint32_t ArrivalStamps = 72;
constexpr uint32_t ArrivalCounter = 88;
constexpr uint32_t StatusTable = 96;
constexpr uint32_t FirstBuffer = 112;
constexpr uint32_t BufferStride = 2 + PacketBufferSize;
constexpr uint32_t SendBuffer = 16928;
constexpr uint32_t IpTemplate = 19040;
constexpr uint32_t ArpTemplate = 19042;
constexpr uint32_t HardwareAddress = 19044;
}  // namespace packet_block

struct ProtectedPacketBuffer {
  uint8_t inUse;
  uint32_t arrival;  // order of arrival, for the hand-over to the kit
  uint16_t length;
  uint8_t frame[PacketBufferSize];
};

struct PacketDriverState {
  bool open = false;
  uint8_t linkClass = 0;
  size_t linkHeaderLength = 0;
  uint16_t ipHandle = 0, arpHandle = 0;
  bool arpRegistered = false;
  uint16_t savedReceiveMode = 0;  // 0: nothing to restore
  uint8_t hardwareAddress[6] = {};
  uint16_t segment = 0;
  uint32_t nextArrival = 0;
  ProtectedPacketBuffer buffers[PacketBufferCount] = {};
};

PacketDriverState &PacketDriver();

inline uint32_t PacketBlockLinear(uint32_t offset) { return uint32_t(PacketDriver().segment) * 16 + offset; }
// 16-bit words of the block (little-endian, as the real-mode side keeps them).
inline uint16_t PacketBlockGet16(uint32_t offset) {
  uint8_t b[2] = {};
  DosMemoryGet(PacketBlockLinear(offset), b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline void PacketBlockPut16(uint32_t offset, uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  DosMemoryPut(PacketBlockLinear(offset), b, 2);
}
bool PacketDebugOn();
// The receiver the driver calls at segment:8.
void PacketReceiver(RealModeRegisters &regs);
