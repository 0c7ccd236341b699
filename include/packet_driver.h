// The link layer under the TCP/IP kit: the DOS packet driver found on a
// software interrupt, a real-mode receiver with eight receive buffers in DOS
// memory, and the hand-over of received frames to the kit in arrival order.
#pragma once
#include <cstddef>
#include <cstdint>

// The interrupt vector the driver search starts at (the Network section's
// setting, default 0x60); updated to where the driver was found.
extern uint16_t PacketDriverVector;

constexpr uint16_t PacketBufferCount = 8;
constexpr uint16_t PacketBufferSize = 2100;

// Opens the driver, or prints "Program halted" and ends the program with
// status 1.  Returns the card's 6-byte hardware address.
const uint8_t *pkt_open_or_halt();
// 0 on success, 1 on failure (the message is printed already).
int pkt_driver_open();
// 0 sent, 1 not sent.
int pkt_send(const uint8_t *frame, size_t length);
// The next received frame (from its link header), a reassembled IP
// datagram, or null.
uint8_t *pkt_next_received();
// Releases a frame pkt_next_received gave, by its network-layer header.
void pkt_free_buffer(uint8_t *networkHeader);
void pkt_clear_buffers();
void pkt_driver_close();

// 14 on Ethernet, 0 on SLIP.
size_t PacketLinkHeaderLength();
// The driver's interface class: 1 Ethernet, 6 SLIP.
uint8_t PacketLinkClass();
