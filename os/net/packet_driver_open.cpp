// Finding and opening the packet driver: the search of the interrupt
// vectors for the "PKT DRVR" signature, the DOS memory block with the
// receiver, the registration for IP (and ARP on Ethernet), the receive mode
// and the hardware address; and releasing it all at exit.
#include <cstdio>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "os/net/packet_driver_state.h"
#include "platform/dos/runtime.h"
#include "platform/net/real_mode_entry.h"
#include "platform/net/tcpip_kit.h"

// Finds a packet driver through the interrupt vectors, registers the receiver with it and lets it
// go on close. pkt_driver_open keeps a fixed order: the DOS block must exist before the driver is
// given pointers into it, and the link class must be known before IP and ARP are registered.
// Driver loads a function number, and Run raises the interrupt and records success. What is
// learned goes into the one PacketDriverState that sending and receiving share. The vector below
// is where the search starts and, afterwards, the one found.
uint16_t PacketDriverVector = 0x60;

namespace {

constexpr uint8_t EthernetClass = 1;
constexpr uint8_t SlipClass = 6;

struct Call {
  RealModeRegisters regs{};
  bool ok = false;
  // The driver returns its error code in DH, bits 8 to 15 of edx.
  uint8_t error() const { return static_cast<uint8_t>(regs.edx >> 8); }
};

// The function goes into AH and the argument into AL: Driver(2, 1) loads 0x0201.
Call Driver(uint8_t function, uint8_t al = 0) {
  Call c;
  c.regs.eax = uint32_t(function) << 8 | al;
  return c;
}

// Success needs both the simulated interrupt to go through and the driver to leave carry clear.
// Results replace the arguments in c.regs.
Call &Run(Call &c) {
  c.ok = SimulateRealModeInterrupt(PacketDriverVector, c.regs) && !(c.regs.flags & CarryFlag);
  return c;
}

bool VectorHasDriver(int vector) {
  uint8_t v[4];
  // The vector table starts at linear address 0 with 4 bytes a vector, offset first: vector 0x60
  // is at 0x180.
  if (!DosMemoryGet(static_cast<uint32_t>(vector) * 4, v, 4)) return false;
  uint32_t offset = v[0] | v[1] << 8, segment = v[2] | v[3] << 8;
  if (offset == 0 && segment == 0) return false;
  char signature[8];
  // The signature starts 3 bytes into the handler, behind its opening jump.
  return DosMemoryGet(segment * 16 + offset + 3, signature, 8) && std::memcmp(signature, "PKT DRVR", 8) == 0;
}

bool FindDriver() {
  for (int v = PacketDriverVector; v <= 0x80; v++)
    if (VectorHasDriver(v)) {
      PacketDriverVector = static_cast<uint16_t>(v);
      PrintError("Packet driver located at vector 0x%x\n", v);
      return true;
    }
  KitConsolePrint("NO PACKET DRIVER FOUND\r\n");
  return false;
}

bool SetUpBlock() {
  PacketDriverState &s = PacketDriver();
  s.segment = DosAllocateParagraphs(packet_block::Paragraphs);
  if (s.segment == 0) {
    KitConsolePrint("Not enought Dos memory for packet driver bufor\r\n");
    return false;
  }
  // Zero status words mark the buffers as free. The block is cleared before the tables go in,
  // which would otherwise be wiped.
  std::vector<uint8_t> zero(packet_block::Paragraphs * 16, 0);
  DosMemoryPut(PacketBlockLinear(0), zero.data(), zero.size());
  PacketBlockPut16(packet_block::BufferCountWord, PacketBufferCount);
  PacketBlockPut16(packet_block::BufferSizeWord, PacketBufferSize);
  PacketBlockPut16(packet_block::StatusTableWord, packet_block::StatusTable);
  PacketBlockPut16(packet_block::FirstBufferWord, packet_block::FirstBuffer);
  // The receiver is placed at segment:8, where the driver's upcalls land.
  SetRealModeEntry(s.segment, packet_block::Receiver, PacketReceiver);
  // Each buffer's first word points to its status word, which is how the second upcall finds it.
  for (uint16_t i = 0; i < PacketBufferCount; i++)
    PacketBlockPut16(packet_block::FirstBuffer + packet_block::BufferStride * i, packet_block::StatusTable + 2 * i);
  // Ethernet type values in network byte order, for the driver to compare with a frame's type
  // field.
  const uint8_t ip[2] = {0x08, 0x00}, arp[2] = {0x08, 0x06};
  DosMemoryPut(PacketBlockLinear(packet_block::IpTemplate), ip, 2);
  DosMemoryPut(PacketBlockLinear(packet_block::ArpTemplate), arp, 2);
  return true;
}

void FreeBlock() {
  PacketDriverState &s = PacketDriver();
  if (s.segment == 0) return;
  // The entry is cleared while the segment is still known and the memory still held. Setting the
  // segment to 0 makes a second call do nothing.
  ClearRealModeEntry(s.segment, packet_block::Receiver);
  DosFreeSegment(s.segment);
  s.segment = 0;
}

// Asks the driver to deliver frames matching the template to the receiver; on success AX holds the
// handle that later calls need.
Call AccessType(uint8_t linkClass, uint16_t type, uint32_t templateOffset, uint16_t templateLength) {
  Call c = Driver(2, linkClass);
  c.regs.ebx = type;
  c.regs.edx = 0;  // interface number 0
  c.regs.ds = PacketDriver().segment;
  c.regs.esi = templateOffset;
  c.regs.ecx = templateLength;
  c.regs.es = PacketDriver().segment;
  c.regs.edi = packet_block::Receiver;
  return Run(c);
}

bool ReleaseType(uint16_t handle) {
  Call c = Driver(3);
  c.regs.ebx = handle;
  return Run(c).ok;
}

// For drivers that do not answer driver_info: a class that accepts some
// interface type from 1 to 127 is the driver's class, Ethernet tried first.
bool ProbeClass(uint8_t linkClass) {
  uint16_t templateLength = linkClass == EthernetClass ? 2 : 0;
  for (uint16_t type = 1; type <= 127; type++) {
    Call c = AccessType(linkClass, type, packet_block::IpTemplate, templateLength);
    if (c.ok) {
      // Only the acceptance matters here, so the handle is given back at once.
      ReleaseType(static_cast<uint16_t>(c.regs.eax));
      return true;
    }
  }
  return false;
}

bool LearnClass() {
  PacketDriverState &s = PacketDriver();
  Call info = Driver(1, 0xFF);
  if (Run(info).ok) {
    // The driver reports its class in CH.
    s.linkClass = static_cast<uint8_t>(info.regs.ecx >> 8);
  } else if (ProbeClass(EthernetClass)) {
    s.linkClass = EthernetClass;
  } else if (ProbeClass(SlipClass)) {
    s.linkClass = SlipClass;
  } else {
    KitConsolePrint("ERROR initializing packet driver\n\r");
    return false;
  }
  if (s.linkClass == EthernetClass) {
    // Two 6-byte addresses and the 2-byte type.
    s.linkHeaderLength = 14;
  } else if (s.linkClass == SlipClass) {
    s.linkHeaderLength = 0;
  } else {
    KitConsolePrint("ERROR: only Ethernet or SLIP packet drivers allowed\n\r");
    return false;
  }
  return true;
}

void PrintAccessError(uint8_t error) {
  char text[64];
  std::snprintf(text, sizeof text, "ERROR # 0x%02X accessing packet driver\n\r", error);
  KitConsolePrint(text);
}

bool Register(uint32_t templateOffset, uint16_t *handle) {
  PacketDriverState &s = PacketDriver();
  // On Ethernet the 2 type bytes select the protocol; SLIP has no type field, so an empty template
  // takes each frame.
  uint16_t length = s.linkClass == EthernetClass ? 2 : 0;
  // 0xFFFF stands for any interface type.
  Call c = AccessType(s.linkClass, 0xFFFF, templateOffset, length);
  if (!c.ok) {
    PrintAccessError(c.error());
    return false;
  }
  *handle = static_cast<uint16_t>(c.regs.eax);
  return true;
}

// Own address and broadcasts: the kit needs both.
void WidenReceiveMode() {
  PacketDriverState &s = PacketDriver();
  Call get = Driver(21);
  get.regs.ebx = s.ipHandle;
  if (!Run(get).ok) return;
  uint16_t mode = static_cast<uint16_t>(get.regs.eax);
  // Only modes 1 and 2 are narrower than the mode 3 set below. For others savedReceiveMode stays
  // 0, which tells pkt_driver_close that there is nothing to restore.
  if (mode != 1 && mode != 2) return;
  s.savedReceiveMode = mode;
  Call set = Driver(20);
  set.regs.ebx = s.ipHandle;
  set.regs.ecx = 3;
  Run(set);
}

bool SetReceiveMode(uint16_t mode) {
  Call set = Driver(20);
  set.regs.ebx = PacketDriver().ipHandle;
  set.regs.ecx = mode;
  return Run(set).ok;
}

bool ReadHardwareAddress() {
  PacketDriverState &s = PacketDriver();
  Call c = Driver(6);
  c.regs.ebx = s.ipHandle;
  // The driver can write only to real-mode memory, so the address lands in the DOS block and is
  // copied out from there.
  c.regs.es = s.segment;
  c.regs.edi = packet_block::HardwareAddress;
  c.regs.ecx = 6;
  if (!Run(c).ok) return false;
  return DosMemoryGet(PacketBlockLinear(packet_block::HardwareAddress), s.hardwareAddress, 6);
}

int OpenFailed() {
  FreeBlock();
  return 1;
}

}  // namespace

PacketDriverState &PacketDriver() {
  static PacketDriverState state;
  return state;
}

// Bit 7 of the kit's debug level: 0x80 turns the packet messages on, 0x7F does not.
bool PacketDebugOn() { return (KitDebugLevel() & 0x80) != 0; }
size_t PacketLinkHeaderLength() { return PacketDriver().linkHeaderLength; }
uint8_t PacketLinkClass() { return PacketDriver().linkClass; }

int pkt_driver_open() {
  PacketDriverState &s = PacketDriver();
  // A repeated call succeeds without registering again.
  if (s.open) return 0;
  s = PacketDriverState{};
  if (!FindDriver()) return 1;
  if (!SetUpBlock()) return 1;
  if (!LearnClass()) return OpenFailed();
  if (!Register(packet_block::IpTemplate, &s.ipHandle)) return OpenFailed();
  WidenReceiveMode();
  if (s.linkClass == EthernetClass) {
    if (!Register(packet_block::ArpTemplate, &s.arpHandle)) {
      ReleaseType(s.ipHandle);
      return OpenFailed();
    }
    s.arpRegistered = true;
  }
  if (!ReadHardwareAddress()) {
    KitConsolePrint("ERROR # reading ethernet address\n\r");
    return OpenFailed();
  }
  if (PacketDebugOn())
    for (auto &b : s.buffers) PrintError("TCPDEB: pktbuf %d address = 0x%x\n", int(&b - s.buffers), unsigned(uintptr_t(b.frame)));
  // Set last, so pkt_send and pkt_next_received refuse to work until the whole set-up is done.
  s.open = true;
  return 0;
}

// Returns only with an open driver. The pointer leads into the static state, so it stays valid,
// but a new open rewrites the bytes.
const uint8_t *pkt_open_or_halt() {
  if (pkt_driver_open() != 0) {
    KitConsolePrint("Program halted\r\n");
    DosExit(1);
  }
  return PacketDriver().hardwareAddress;
}

void pkt_driver_close() {
  PacketDriverState &s = PacketDriver();
  if (!s.open) return;
  if (s.arpRegistered && !ReleaseType(s.arpHandle)) KitConsolePrint("ERROR releasing packet driver for ARP\n\r");
  // Setting the mode needs the IP handle, so this comes before its release.
  if (s.savedReceiveMode != 0) SetReceiveMode(s.savedReceiveMode);
  if (!ReleaseType(s.ipHandle)) KitConsolePrint("ERROR releasing packet driver for IP\n\r");
  if (PacketDebugOn()) PrintError("TCPDEB: Packet Driver relesed\n");
  // The block holds the receiver, so it goes only after the driver has been asked to drop both
  // registrations.
  FreeBlock();
  if (PacketDebugOn()) PrintError("TCPDEB: Dos memory freed\n");
  s.open = false;
}
