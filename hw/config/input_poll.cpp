// The input poll, run by the pointer reader once every round of the wait
// loop: one event of the platform's keyboard and mouse event queue, and the
// mouse driver's motion counters once per BIOS clock tick, so that motion
// arrives in batches of counted mickeys.
#include "device_info.h"
#include "pc_keyboard.h"
#include "pc_mouse.h"
#include "platform/dos/clock.h"
#include "platform/dos/dpmi.h"
#include "platform/pc/input_event_queue.h"

namespace {

constexpr int MouseDriverInterrupt = 0x33;
constexpr uint16_t ReadMotionCounters = 0x000B;

void TakeQueuedEvent() {
  uint8_t event[EventQueueEventSize];
  if (!DosEventQueueTake(event)) return;
  if (event[0] == QueuedKeyEvent) {
    PostKeyboardScanCode(event[7]);
  } else if (event[0] == QueuedMouseEvent) {
    int b = event[3];
    PostMouseEvent((b & 1) * 4 + ((b >> 1) & 1) + ((b >> 2) & 1) * 2, 0, 0);
  }
}

void ReadMotion() {
  uint32_t tick = 0;
  DosMemoryGet(BiosTickCountAddress, &tick, sizeof tick);
  if (tick == DeviceInfo.lastMotionTick) return;
  DeviceInfo.lastMotionTick = tick;
  RealModeRegisters regs{};
  regs.eax = ReadMotionCounters;
  SimulateRealModeInterrupt(MouseDriverInterrupt, regs);
  int dx = int16_t(regs.ecx), dy = int16_t(regs.edx);
  if (dx || dy) PostMouseEvent(0, dx, dy);
}

}  // namespace

void PollInputEvents() {
  TakeQueuedEvent();
  ReadMotion();
}

void ReadMouseInput() { PollInputEvents(); }
