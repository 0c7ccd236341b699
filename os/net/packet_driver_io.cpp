// Moving frames through the packet driver: the real-mode receiver that fills
// the DOS buffers, sending, and the hand-over of received frames to the kit,
// oldest first, through the protected-mode buffers.
#include <algorithm>
#include <utility>
#include <cstring>

#include "diagnostics.h"
#include "os/net/packet_driver_state.h"
#include "platform/dos/clock.h"
#include "platform/net/tcpip_kit.h"

namespace {

// Carries frames between the packet driver and the kit through buffers in a DOS memory block. The
// driver calls PacketReceiver first for a buffer and again when it is filled. pkt_next_received
// then moves filled buffers into protected-mode ones, passes fragments to the kit and returns the
// oldest frame. A frame returned from a buffer stays in use until pkt_free_buffer gets it back;
// until then the next call returns it again. A nonzero status word marks a DOS buffer as filled.
constexpr int SendAttempts = 5;

// Each buffer begins with a word holding the offset of its status word; the 2 steps over it to the
// frame.
uint32_t BufferData(int i) { return packet_block::FirstBuffer + packet_block::BufferStride * i + 2; }

// First upcall: a free buffer for a frame of this length, or 0:0.
void OfferBuffer(RealModeRegisters &r) {
  // The driver drops the frame if it gets 0:0 back.
  r.es = 0;
  r.edi = 0;
  uint16_t length = static_cast<uint16_t>(r.ecx);
  if (length > PacketBufferSize) return;
  for (int i = 0; i < PacketBufferCount; i++)
    if (PacketBlockGet16(packet_block::StatusTable + 2 * i) == 0) {
      r.es = PacketDriver().segment;
      r.edi = BufferData(i);
      return;
    }
}

// Second upcall: the buffer is filled; its status word (found in the word
// before the data) takes the length, and the buffer its arrival stamp.
void BufferFilled(RealModeRegisters &r) {
  uint16_t si = static_cast<uint16_t>(r.esi);
  uint16_t length = static_cast<uint16_t>(r.ecx);
  if (si == 0 || r.ds != PacketDriver().segment || length == 0 || length > PacketBufferSize) return;
  // The offset offered was BufferData(i), so the word 2 below it names the status word. The range
  // test keeps a stray pointer from putting a length elsewhere in the block.
  uint16_t status = PacketBlockGet16(si - 2u);
  if (status < packet_block::StatusTable || status >= packet_block::StatusTable + 2 * PacketBufferCount) return;
  uint16_t counter = PacketBlockGet16(packet_block::ArrivalCounter);
  // Stamp and status tables run in parallel, so one offset serves both. The length is stored last,
  // because a nonzero status declares the buffer filled and its stamp must be there by then.
  PacketBlockPut16(packet_block::ArrivalStamps + (status - packet_block::StatusTable), counter);
  PacketBlockPut16(packet_block::ArrivalCounter, static_cast<uint16_t>(counter + 1));
  PacketBlockPut16(status, length);
}

int FreeProtectedBuffer() {
  for (int i = 0; i < PacketBufferCount; i++)
    if (!PacketDriver().buffers[i].inUse) return i;
  return -1;
}

// Copies the filled DOS buffers out, oldest arrival first, while protected
// buffers are free.
void TransferFilledBuffers() {
  uint16_t status[PacketBufferCount];
  uint16_t stamps[PacketBufferCount];
  // Status is read before stamps and counter: a buffer seen as filled has its stamp already, and a
  // frame arriving in between waits for the next call.
  DosMemoryGet(PacketBlockLinear(packet_block::StatusTable), status, sizeof status);
  DosMemoryGet(PacketBlockLinear(packet_block::ArrivalStamps), stamps, sizeof stamps);
  uint16_t counter = PacketBlockGet16(packet_block::ArrivalCounter);
  int filled[PacketBufferCount], count = 0;
  for (int i = 0; i < PacketBufferCount; i++)
    if (status[i] != 0) filled[count++] = i;
  // Oldest first; the age against the counter survives the counter's wrap.
  auto age = [&](int i) { return uint16_t(counter - stamps[i]); };
  // Insertion sort by age. With the counter at 3, stamps 65534 and 1 have ages 5 and 2, so the
  // buffer stamped 65534 goes first.
  for (int k = 1; k < count; k++)
    for (int j = k; j > 0 && age(filled[j]) > age(filled[j - 1]); j--) std::swap(filled[j], filled[j - 1]);
  PacketDriverState &s = PacketDriver();
  for (int k = 0; k < count; k++) {
    int rm = filled[k];
    int pm = FreeProtectedBuffer();
    // The remaining frames keep their status and wait in DOS memory for a later call.
    if (pm < 0) {
      if (PacketDebugOn()) PrintError("TCPDEB: No more free buffer in PM\n");
      return;
    }
    uint16_t length = std::min<uint16_t>(status[rm], PacketBufferSize);
    ProtectedPacketBuffer &b = s.buffers[pm];
    DosMemoryGet(PacketBlockLinear(BufferData(rm)), b.frame, length);
    b.inUse = 1;
    b.length = length;
    b.arrival = s.nextArrival++;
    // This gives the buffer back to OfferBuffer, so it must follow the copy.
    PacketBlockPut16(packet_block::StatusTable + 2 * rm, 0);
    if (PacketDebugOn()) PrintError("TCPDEB: xfer buf. RM=%d, PM=%d, size=%d\n", rm, pm, length);
  }
}

// The signed difference keeps the order when arrival numbers wrap: 0xFFFFFFFF minus 0 is -1, so it
// counts as older than 0.
int OldestInUse() {
  PacketDriverState &s = PacketDriver();
  int oldest = -1;
  for (int i = 0; i < PacketBufferCount; i++)
    if (s.buffers[i].inUse && (oldest < 0 || int32_t(s.buffers[i].arrival - s.buffers[oldest].arrival) < 0))
      oldest = i;
  return oldest;
}

// Without a link header there is no type field, and each frame counts as IP. On Ethernet a frame
// too short to hold the type counts as non-IP.
bool IsIp(const ProtectedPacketBuffer &b) {
  if (PacketDriver().linkHeaderLength == 0) return true;
  return b.length >= 14 && b.frame[12] == 0x08 && b.frame[13] == 0x00;
}

// 0x2000 says more fragments follow, and the low 13 bits are the offset in units of 8 bytes.
// 0x4000 (don't fragment) is thus a whole packet, while 0x00B9 is a last fragment starting at byte
// 1480.
bool IsFragment(const uint8_t *ip) {
  uint16_t flagsAndOffset = static_cast<uint16_t>(ip[6] << 8 | ip[7]);
  return (flagsAndOffset & 0x2000) != 0 || (flagsAndOffset & 0x1FFF) != 0;
}

void Release(int i) { PacketDriver().buffers[i].inUse = 0; }

}  // namespace

void PacketReceiver(RealModeRegisters &regs) {
  if ((regs.eax & 0xFFFF) == 0)
    OfferBuffer(regs);
  else
    BufferFilled(regs);
}

int pkt_send(const uint8_t *frame, size_t length) {
  PacketDriverState &s = PacketDriver();
  if (length > PacketBufferSize || !s.open) return 1;
  DosMemoryPut(PacketBlockLinear(packet_block::SendBuffer), frame, length);
  for (int attempt = 0; attempt < SendAttempts; attempt++) {
    // Set afresh for each attempt, because the driver's results come back in the same registers.
    RealModeRegisters r{};
    r.eax = 4u << 8;
    r.ds = s.segment;
    r.esi = packet_block::SendBuffer;
    r.ecx = static_cast<uint32_t>(length);
    if (SimulateRealModeInterrupt(PacketDriverVector, r) && !(r.flags & CarryFlag)) {
      if (PacketDebugOn()) PrintError("TCPDEB: pkt_send l=%d  time=%ld\n", int(length), long(DosBiosTickCount()));
      return 0;
    }
  }
  if (PacketDebugOn()) PrintError("TCPDEB: pkt_send: send err\n");
  return 1;
}

uint8_t *pkt_next_received() {
  PacketDriverState &s = PacketDriver();
  if (!s.open) return nullptr;
  TransferFilledBuffers();
  if (KitHasPendingFragments()) KitExpireFragments();
  size_t link = s.linkHeaderLength;
  for (int i; (i = OldestInUse()) >= 0;) {
    ProtectedPacketBuffer &b = s.buffers[i];
    if (!IsIp(b)) {
      if (PacketDebugOn()) PrintError("TCPDEB: non IP buf n. %d\n", i);
      return b.frame;
    }
    if (b.length < link + 20) {  // no room for an IP header: dropped
      Release(i);
      continue;
    }
    if (!IsFragment(b.frame + link)) {
      if (PacketDebugOn()) PrintError("TCPDEB: IP buf n. %d\n", i);
      return b.frame;
    }
    uint8_t *whole = KitReassembleFragment(b.frame, link, b.length);
    // The buffer is given up whatever the result; while the packet is incomplete the loop goes on
    // to the next oldest frame.
    Release(i);
    if (whole) {
      if (PacketDebugOn()) PrintError("TCPDEB: FRAG 0x%x\n", unsigned(uintptr_t(whole)));
      return whole;
    }
  }
  return nullptr;
}

// Takes the address behind the link header, on Ethernet frame + 14, and subtracts the header to
// find the buffer. An address that matches no buffer goes back to the kit as a reassembled packet.
void pkt_free_buffer(uint8_t *networkHeader) {
  if (!networkHeader) return;
  PacketDriverState &s = PacketDriver();
  uint8_t *frame = networkHeader - s.linkHeaderLength;
  for (auto &b : s.buffers)
    if (b.frame == frame) {
      if (PacketDebugOn()) PrintError("TCPDEB: Relese buffer 0x%x\n", unsigned(uintptr_t(frame)));
      b.inUse = 0;
      return;
    }
  KitReleaseReassembled(frame);
}

void pkt_clear_buffers() {
  PacketDriverState &s = PacketDriver();
  for (auto &b : s.buffers) b.inUse = 0;
  // Without a DOS block there is no status table to clear.
  if (s.segment == 0) return;
  for (int i = 0; i < PacketBufferCount; i++) PacketBlockPut16(packet_block::StatusTable + 2 * i, 0);
}
