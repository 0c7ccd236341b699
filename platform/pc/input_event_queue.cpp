// The emulated event-queue service: it hooks the keyboard interrupt ahead
// of the BIOS and installs a mouse event handler, and keeps the ring in the
// DOS memory record.  While it runs it tells the idle call when the
// program next has input to take, so a server asleep in the idle call
// wakes for each event as for an interrupt.
#include "platform/pc/input_event_queue.h"

#include <cstring>

#include "platform/dos/clock.h"
#include "platform/dos/dpmi.h"
#include "platform/dos/idle.h"
#include "platform/net/real_mode_entry.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/input_script.h"
#include "platform/pc/emulated_keyboard.h"
#include "platform/pc/emulated_mouse.h"

namespace {

// Turns keyboard interrupts and mouse button changes into fixed-size events in a ring in
// conventional memory. KeyboardIrq and MouseHandler append to it, and DosEventQueueTake removes
// the oldest event. DosEventQueueStart allocates the record and hooks both sources, and
// DosEventQueueStop undoes this; S.running tells the other calls whether there is a record to look
// at.
constexpr int MostEvents = 1000;

enum Word { Room = 0, Queued = 2, ReadIndex = 4, WriteIndex = 6 };

struct Service {
  bool running = false;
  uint16_t segment = 0;
  uint16_t handlerOffset = 0;  // the mouse event handler's entry, behind the ring
  RealModeHandler biosKeyboard = nullptr;
} S;

uint8_t *Record() { return ConventionalMemory() + uint32_t(S.segment) * 16; }

uint16_t Get(Word w) { return uint16_t(Record()[w] | Record()[w + 1] << 8); }
void Put(Word w, uint32_t v) {
  Record()[w] = uint8_t(v);
  Record()[w + 1] = uint8_t(v >> 8);
}

void Append(const uint8_t *event) {
  uint16_t room = Get(Room), queued = Get(Queued);
  if (queued >= room) return;  // full: the event is lost
  uint16_t at = Get(WriteIndex);
  std::memcpy(Record() + EventQueueHeaderSize + at * EventQueueEventSize, event, EventQueueEventSize);
  // The index wraps at the end of the ring: with room 4, slot 3 is followed by slot 0.
  Put(WriteIndex, (at + 1) % room);
  Put(Queued, queued + 1);
}

// Fills bytes 0, 1 and 8 to 11; the callers fill in the bytes between.
void Stamp(uint8_t *event, uint8_t kind) {
  event[0] = kind;
  event[1] = ConventionalMemory()[BiosKeyboardFlags];
  uint32_t now = CurrentMilliseconds();
  std::memcpy(event + 8, &now, 4);
}

void KeyboardIrq(RealModeRegisters &regs) {
  uint8_t event[EventQueueEventSize] = {};
  // Stamped before the BIOS handler runs, so the flags are those from before this scan code took
  // effect.
  Stamp(event, QueuedKeyEvent);
  // Reading the port clears the output-full bit but leaves the byte in place, so the BIOS handler
  // called below can read it again.
  event[7] = inportb(KeyboardDataPort);
  Append(event);
  if (S.biosKeyboard) S.biosKeyboard(regs);
}

void MouseHandler(RealModeRegisters &regs) {
  uint8_t event[EventQueueEventSize] = {};
  Stamp(event, QueuedMouseEvent);
  event[2] = uint8_t(regs.eax);
  event[3] = uint8_t(regs.ebx);
  std::memcpy(event + 4, &regs.ecx, 2);
  std::memcpy(event + 6, &regs.edx, 2);
  Append(event);
}

void MouseCall(uint16_t function, uint16_t mask, uint16_t offset) {
  RealModeRegisters regs{};
  regs.eax = function;
  regs.ecx = mask;
  regs.es = S.segment;
  regs.edx = offset;
  SimulateRealModeInterrupt(MouseInterrupt, regs);
}

// A negative value means no limit: from -1, candidates 40, 25 and -1 give 40, 25 and 25.
void Combine(int &limit, int candidate) {
  if (candidate >= 0 && (limit < 0 || candidate < limit)) limit = candidate;
}

int NextInputIn() {
  // DosEventQueueStop does not take this function off the idle call, so it must answer without
  // touching the freed record.
  if (!S.running) return -1;
  if (Get(Queued) > 0) return 0;
  int limit = -1;
  Combine(limit, PcKeyboardNextRepeatIn());
  Combine(limit, InputScriptNextIn());
  // Motion puts no event in the ring, as the handler's mask selects only buttons; the limit lets
  // the program wake to read the counters.
  if (PcMouseMotionPending()) Combine(limit, BiosTickMilliseconds);
  return limit;
}

}  // namespace

uint32_t DosEventQueueStart(int size) {
  if (S.running || size < 1 || size > MostEvents) return 0;
  uint32_t bytes = EventQueueHeaderSize + uint32_t(size) * EventQueueEventSize;
  // For 100 bytes this gives 7 + 1 = 8 paragraphs, with the handler's entry at offset 112.
  uint32_t paragraphs = (bytes + 15) / 16 + 1;  // one more for the handler's entry
  uint16_t segment = DosAllocateParagraphs(paragraphs);
  if (!segment) return 0;
  // Record, Put and MouseCall use S.segment, so S is filled in before them.
  S = Service{.running = true, .segment = segment, .handlerOffset = uint16_t((paragraphs - 1) * 16)};
  std::memset(Record(), 0, paragraphs * 16);
  Put(Room, uint32_t(size));
  S.biosKeyboard = GetRealModeHandler(KeyboardInterrupt);
  SetRealModeHandler(KeyboardInterrupt, KeyboardIrq);
  SetRealModeEntry(S.segment, S.handlerOffset, MouseHandler);
  // The reset also drops the driver's event handler, so it has to precede the call that sets ours.
  MouseCall(0x0000, 0, 0);  // reset
  MouseCall(0x000C, MouseButtonChanges, S.handlerOffset);
  DosAddIdleLimit(NextInputIn);
  return uint32_t(segment) * 16;
}

void DosEventQueueStop() {
  if (!S.running) return;
  // The driver lets go of the handler before its entry is cleared and the memory holding it is
  // freed.
  MouseCall(0x000C, 0, 0);
  ClearRealModeEntry(S.segment, S.handlerOffset);
  if (GetRealModeHandler(KeyboardInterrupt) == KeyboardIrq) SetRealModeHandler(KeyboardInterrupt, S.biosKeyboard);
  DosFreeSegment(S.segment);
  S = Service{};
}

bool DosEventQueueRunning() { return S.running; }

bool DosEventQueueTake(uint8_t event[EventQueueEventSize]) {
  if (!S.running) return false;
  // Repeats arrive through KeyboardIrq, which appends them, so they are sent before the count is
  // read.
  PcKeyboardSendDueRepeats();
  RunInputScript();
  uint16_t queued = Get(Queued);
  if (queued == 0) return false;
  uint16_t at = Get(ReadIndex);
  std::memcpy(event, Record() + EventQueueHeaderSize + at * EventQueueEventSize, EventQueueEventSize);
  Put(ReadIndex, (at + 1) % Get(Room));
  Put(Queued, queued - 1);
  return true;
}

int DosEventQueueCount() { return S.running ? Get(Queued) : 0; }
bool DosEventQueueFull() { return S.running && Get(Queued) >= Get(Room); }
