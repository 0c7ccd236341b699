// The emulated packet driver: its interrupt handler, its handles and type
// templates, the far calls into the receivers, and the loopback ring.
#include "platform/net/emulated_packet_driver.h"

#include <cstring>
#include <deque>
#include <vector>

#include "platform/dos/dpmi.h"
#include "platform/net/real_mode_entry.h"

namespace {

// Keeps up to four handles, each pairing a type template with a receiver's far address, in the
// state D that the interrupt handlers and the public calls share. Interrupt picks a handler by AH;
// the handler reads the caller's registers, works on D and answers in the same registers. Sent
// frames wait in D.ring until the loopback delivery passes them to the arrival call, which makes
// the far calls into the first matching receiver. Arriving frames are ignored unless the driver is
// installed.
constexpr int MaxHandles = 4;
constexpr size_t LoopbackRingFrames = 32;
constexpr size_t MaxFrame = 4096;
const char DriverName[] = "corvane loopback";

struct Handle {
  bool inUse = false;
  uint8_t type[8] = {};
  uint16_t typeLength = 0;
  uint16_t receiverSegment = 0, receiverOffset = 0;
};

// Install and remove replace the whole object, so handles, counters and queued frames survive
// neither.
struct Driver {
  bool installed = false;
  EmulatedPacketDriverOptions options;
  uint16_t segment = 0;  // the driver's entry and name
  Handle handles[MaxHandles];
  // Stored and reported only; frame matching does not consult it.
  uint16_t receiveMode = 3;
  int refusals = 0;
  int sendCalls = 0;
  std::deque<std::vector<uint8_t>> ring;
} D;

uint8_t Byte(uint32_t r, int shift) { return static_cast<uint8_t>(r >> shift); }
void SetAx(RealModeRegisters &r, uint16_t v) { r.eax = (r.eax & 0xFFFF0000u) | v; }
void SetCx(RealModeRegisters &r, uint16_t v) { r.ecx = (r.ecx & 0xFFFF0000u) | v; }
// The offset is cut to 16 bits, so stale upper halves of SI or DI do no harm: 0x1234:0x0010 gives
// 0x12350.
uint32_t Linear(uint16_t segment, uint32_t offset) { return uint32_t(segment) * 16 + (offset & 0xFFFF); }

// Sets carry and puts the code in DH while DL keeps its value; error 11 makes DX 0x0B00 when DL is
// 0.
void Fail(RealModeRegisters &r, uint8_t error) {
  r.flags |= CarryFlag;
  r.edx = (r.edx & 0xFFFF00FFu) | uint32_t(error) << 8;
}
void Succeed(RealModeRegisters &r) { r.flags &= ~CarryFlag; }

// Only BX counts, read unsigned, so 0xFFFF fails the range test before the table is indexed. A
// released handle gives null as well.
Handle *FindHandle(uint32_t bx) {
  uint16_t h = static_cast<uint16_t>(bx);
  if (h >= MaxHandles || !D.handles[h].inUse) return nullptr;
  return &D.handles[h];
}

void DriverInfo(RealModeRegisters &r) {
  if (!D.options.answersDriverInfo) return Fail(r, PacketBadCommand);
  r.ebx = 1;  // version
  // The class is returned in CH, so class 1 makes CX 0x0100. DS:SI then points at the name, 16
  // bytes into the entry block.
  r.ecx = uint32_t(D.options.interfaceClass) << 8;
  r.edx = D.options.interfaceType;
  r.ds = D.segment;
  r.esi = 16;
  SetAx(r, 1);  // basic functions
  Succeed(r);
}

void AccessType(RealModeRegisters &r) {
  if (Byte(r.eax, 0) != D.options.interfaceClass) return Fail(r, PacketNoClass);
  uint16_t type = static_cast<uint16_t>(r.ebx);
  // Type 0xFFFF asks for any interface type; another value must equal the card's own.
  if (type != 0xFFFF && type != D.options.interfaceType) return Fail(r, PacketNoType);
  if (Byte(r.edx, 0) != 0) return Fail(r, PacketNoNumber);
  uint16_t length = static_cast<uint16_t>(r.ecx);
  if (length > 8) return Fail(r, PacketBadCommand);
  uint8_t tmpl[8] = {};
  // The template is copied out before the table is touched, so a failed read leaves every handle
  // as it was.
  if (!DosMemoryGet(Linear(r.ds, r.esi), tmpl, length)) return Fail(r, PacketBadCommand);
  int free = -1;
  // Running downwards leaves the lowest free slot in free, while the used slots are still all
  // checked for the same template. Two empty templates compare equal, so a second one is refused.
  for (int i = MaxHandles - 1; i >= 0; i--) {
    Handle &h = D.handles[i];
    if (!h.inUse) {
      free = i;
      continue;
    }
    if (h.typeLength == length && std::memcmp(h.type, tmpl, length) == 0) return Fail(r, PacketTypeInUse);
  }
  if (free < 0) return Fail(r, PacketNoSpace);
  Handle &h = D.handles[free];
  // ES:DI of the caller becomes the receiver that Upcall enters later.
  h = Handle{true, {}, length, r.es, static_cast<uint16_t>(r.edi)};
  std::memcpy(h.type, tmpl, length);
  SetAx(r, static_cast<uint16_t>(free));
  Succeed(r);
}

void ReleaseType(RealModeRegisters &r) {
  Handle *h = FindHandle(r.ebx);
  if (!h) return Fail(r, PacketBadHandle);
  *h = Handle{};
  Succeed(r);
}

void SendPacket(RealModeRegisters &r) {
  // Counted before any check, so refused and failed sends are included.
  D.sendCalls++;
  uint16_t length = static_cast<uint16_t>(r.ecx);
  if (D.refusals > 0) {
    D.refusals--;
    return Fail(r, PacketCantSend);
  }
  std::vector<uint8_t> frame(length);
  if (length > MaxFrame || !DosMemoryGet(Linear(r.ds, r.esi), frame.data(), length))
    return Fail(r, PacketCantSend);
  // With 32 frames waiting, a further frame is dropped and the sender still sees success, much as
  // a wire loses frames.
  if (D.ring.size() < LoopbackRingFrames) D.ring.push_back(std::move(frame));
  Succeed(r);
}

void GetAddress(RealModeRegisters &r) {
  if (!FindHandle(r.ebx)) return Fail(r, PacketBadHandle);
  // CX is the room in the caller's buffer on entry and the address length on return.
  if (static_cast<uint16_t>(r.ecx) < 6) return Fail(r, PacketNoSpace);
  if (!DosMemoryPut(Linear(r.es, r.edi), D.options.address, 6)) return Fail(r, PacketNoSpace);
  SetCx(r, 6);
  Succeed(r);
}

void SetReceiveMode(RealModeRegisters &r) {
  if (!FindHandle(r.ebx)) return Fail(r, PacketBadHandle);
  uint16_t mode = static_cast<uint16_t>(r.ecx);
  if (mode < 1 || mode > 6) return Fail(r, PacketBadMode);
  // One mode serves the whole card: setting it through one handle changes what the others read
  // back.
  D.receiveMode = mode;
  Succeed(r);
}

void GetReceiveMode(RealModeRegisters &r) {
  if (!FindHandle(r.ebx)) return Fail(r, PacketBadHandle);
  SetAx(r, D.receiveMode);
  Succeed(r);
}

void Interrupt(RealModeRegisters &r) {
  switch (Byte(r.eax, 8)) {
    case 1: return DriverInfo(r);
    case 2: return AccessType(r);
    case 3: return ReleaseType(r);
    case 4: return SendPacket(r);
    case 6: return GetAddress(r);
    case 20: return SetReceiveMode(r);
    case 21: return GetReceiveMode(r);
    default: return Fail(r, PacketBadCommand);
  }
}

// For class 1 the type follows the two 6-byte addresses, so a 2-byte template needs a frame of at
// least 14 bytes. An empty template takes any frame of 12 bytes or more.
bool Matches(const Handle &h, const uint8_t *frame, size_t length) {
  if (D.options.interfaceClass != 1) return true;  // no link header to match on
  return length >= 12u + h.typeLength && std::memcmp(frame + 12, h.type, h.typeLength) == 0;
}

// The two upcalls of the receiver: ask for a buffer, then hand it over
// filled.  A null buffer drops the frame.
void Upcall(int index, const Handle &h, const uint8_t *frame, size_t length) {
  RealModeRegisters r{};
  r.eax = 0;
  r.ebx = static_cast<uint32_t>(index);
  r.ecx = static_cast<uint32_t>(length);
  if (!CallRealModeEntry(h.receiverSegment, h.receiverOffset, r)) return;
  // The first call, with AX 0, returns the buffer in ES:DI; these are kept because the second
  // call, with AX 1, must name the same buffer in DS:SI.
  uint16_t es = r.es, di = static_cast<uint16_t>(r.edi);
  if (es == 0 && di == 0) return;
  if (!DosMemoryPut(Linear(es, di), frame, length)) return;
  RealModeRegisters done{};
  done.eax = 1;
  done.ebx = static_cast<uint32_t>(index);
  done.ecx = static_cast<uint32_t>(length);
  done.ds = es;
  done.esi = di;
  CallRealModeEntry(h.receiverSegment, h.receiverOffset, done);
}

}  // namespace

void InstallEmulatedPacketDriver(const EmulatedPacketDriverOptions &options) {
  if (D.installed) RemoveEmulatedPacketDriver();
  D = Driver{};
  D.options = options;
  D.receiveMode = options.receiveMode;
  // The driver's entry: a short jump, then the signature at entry + 3, then
  // its name.
  D.segment = DosAllocateParagraphs(3);
  // Without DOS memory nothing is hooked and installed stays false, so arrivals are ignored and a
  // later removal does nothing.
  if (D.segment == 0) return;
  // The jump skips 10 bytes from offset 2 and lands at 12, just past the signature and its NUL at
  // 3 to 11. The 48 bytes fill the three paragraphs allocated.
  uint8_t entry[48] = {0xEB, 0x0A, 0x90};
  std::memcpy(entry + 3, "PKT DRVR", 9);
  std::memcpy(entry + 16, DriverName, sizeof DriverName);
  DosMemoryPut(Linear(D.segment, 0), entry, sizeof entry);
  // A real-mode vector is offset then segment, low byte first; vector 0x60 lies at linear address
  // 0x180.
  uint8_t vector[4] = {0, 0, static_cast<uint8_t>(D.segment), static_cast<uint8_t>(D.segment >> 8)};
  DosMemoryPut(static_cast<uint32_t>(options.vector) * 4, vector, 4);
  SetRealModeHandler(options.vector, Interrupt);
  D.installed = true;
}

void RemoveEmulatedPacketDriver() {
  if (!D.installed) return;
  uint8_t none[4] = {};
  // The vector and its handler go before the segment is freed, so the vector never points into
  // released memory.
  DosMemoryPut(static_cast<uint32_t>(D.options.vector) * 4, none, 4);
  SetRealModeHandler(D.options.vector, nullptr);
  DosFreeSegment(D.segment);
  D = Driver{};
}

bool EmulatedPacketDriverInstalled() { return D.installed; }

void EmulatedPacketDriverArrive(const uint8_t *frame, size_t length) {
  if (!D.installed) return;
  for (int i = 0; i < MaxHandles; i++) {
    const Handle &h = D.handles[i];
    // Only the first matching handle gets the frame, even if its receiver declines the buffer.
    if (h.inUse && Matches(h, frame, length)) return Upcall(i, h, frame, length);
  }
}

int EmulatedPacketDriverDeliverLoopback() {
  int offered = 0;
  while (!D.ring.empty()) {
    // The frame leaves the ring before the receiver runs, so a send made from the receiver can
    // change the ring without touching this frame. Such a send is delivered in this same loop.
    std::vector<uint8_t> frame = std::move(D.ring.front());
    D.ring.pop_front();
    EmulatedPacketDriverArrive(frame.data(), frame.size());
    offered++;
  }
  return offered;
}

size_t EmulatedPacketDriverPendingFrames() { return D.ring.size(); }
// Replaces the remaining count rather than adding to it.
void EmulatedPacketDriverRefuseSends(int count) { D.refusals = count; }
int EmulatedPacketDriverSendCalls() { return D.sendCalls; }
uint16_t EmulatedPacketDriverReceiveMode() { return D.receiveMode; }

int EmulatedPacketDriverOpenHandles() {
  int n = 0;
  for (const Handle &h : D.handles) n += h.inUse;
  return n;
}
