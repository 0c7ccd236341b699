// The emulated network card's packet driver (Packet Driver Specification):
// driver_info, access_type, release_type, send_pkt, get_address and the
// receive-mode calls on a software interrupt, with the "PKT DRVR" signature
// at its entry in conventional memory.  Sent frames go to a loopback ring
// and come back through the registered receivers, as frames from the wire.
#pragma once
#include <cstddef>
#include <cstdint>

struct EmulatedPacketDriverOptions {
  int vector = 0x60;
  uint8_t interfaceClass = 1;     // 1 Ethernet, 6 SLIP; others for tests
  uint16_t interfaceType = 1;
  bool answersDriverInfo = true;
  uint16_t receiveMode = 3;       // the mode found at start-up
  uint8_t address[6] = {0x02, 0x00, 0x43, 0x56, 0x4E, 0x01};
};

// Packet driver error codes (DH after a failed call).
enum PacketDriverError : uint8_t {
  PacketBadHandle = 1,
  PacketNoClass = 2,
  PacketNoType = 3,
  PacketNoNumber = 4,
  PacketBadMode = 8,
  PacketNoSpace = 9,
  PacketTypeInUse = 10,
  PacketBadCommand = 11,
  PacketCantSend = 12,
};

void InstallEmulatedPacketDriver(const EmulatedPacketDriverOptions &options);
void RemoveEmulatedPacketDriver();
bool EmulatedPacketDriverInstalled();

// The wire side.  A frame arriving from the wire is offered to the receiver
// of the first handle whose type matches, at once (as at interrupt time).
void EmulatedPacketDriverArrive(const uint8_t *frame, size_t length);
// Frames sent since the last call come back from the loopback ring now;
// returns how many were offered.
int EmulatedPacketDriverDeliverLoopback();
size_t EmulatedPacketDriverPendingFrames();

// Test controls and observations.
void EmulatedPacketDriverRefuseSends(int count);
int EmulatedPacketDriverSendCalls();
uint16_t EmulatedPacketDriverReceiveMode();
int EmulatedPacketDriverOpenHandles();
