// The emulated mouse driver: what the mouse reports is counted in the
// driver's motion counters and position and handed to the program's event
// handler, a far routine called through the real-mode entry table.
#include "platform/pc/emulated_mouse.h"

#include <algorithm>

#include "platform/dos/dpmi.h"
#include "platform/net/real_mode_entry.h"

namespace {

// The driver's coordinate range after a reset: a 640 x 200 screen.
constexpr int RangeWidth = 640, RangeHeight = 200;

struct Mouse {
  int buttons = 0;
  int32_t countedX = 0, countedY = 0;  // mickeys since the last read
  int x = RangeWidth / 2, y = RangeHeight / 2;
  uint16_t handlerMask = 0;
  uint16_t handlerSegment = 0, handlerOffset = 0;
} M;

// The condition bits of a button change: pressed 2, released 4 for the
// left button, 8 and 16 for the right one, 32 and 64 for the middle one.
uint16_t ChangeMask(int before, int after) {
  uint16_t mask = 0;
  for (int b = 0; b < MouseButtonCount; b++) {
    int bit = 1 << b;
    if ((before ^ after) & bit) mask |= uint16_t((after & bit ? 2 : 4) << (2 * b));
  }
  return mask;
}

void CallHandler(uint16_t conditions) {
  if (!(conditions & M.handlerMask)) return;
  RealModeRegisters regs{};
  regs.eax = conditions;
  regs.ebx = uint32_t(M.buttons);
  regs.ecx = uint32_t(M.x);
  regs.edx = uint32_t(M.y);
  regs.esi = uint16_t(M.countedX);
  regs.edi = uint16_t(M.countedY);
  CallRealModeEntry(M.handlerSegment, M.handlerOffset, regs);
}

// The counters are 16 bits wide; they stop at their ends instead of
// wrapping round.
void Count(int32_t &count, int mickeys) { count = std::clamp(count + mickeys, -32768, 32767); }

uint32_t Counted(int32_t &count) {
  uint16_t value = uint16_t(count);
  count = 0;
  return value;
}

void Interrupt33(RealModeRegisters &regs) {
  switch (regs.eax & 0xFFFF) {
    case 0x0000:
      M = Mouse{.buttons = M.buttons};
      regs.eax = 0xFFFF;
      regs.ebx = MouseButtonCount;
      break;
    case 0x0003:
      regs.ebx = uint32_t(M.buttons);
      regs.ecx = uint32_t(M.x);
      regs.edx = uint32_t(M.y);
      break;
    case 0x000B:
      regs.ecx = Counted(M.countedX);
      regs.edx = Counted(M.countedY);
      break;
    case 0x000C:
      M.handlerMask = uint16_t(regs.ecx);
      M.handlerSegment = regs.es;
      M.handlerOffset = uint16_t(regs.edx);
      break;
    default: break;
  }
}

}  // namespace

void InstallEmulatedMouse() {
  if (GetRealModeHandler(MouseInterrupt) != Interrupt33) SetRealModeHandler(MouseInterrupt, Interrupt33);
}

void ResetEmulatedMouse() { M = Mouse{}; }

void PcMouseMove(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  dx = std::clamp(dx, -65536, 65536);
  dy = std::clamp(dy, -65536, 65536);
  Count(M.countedX, dx);
  Count(M.countedY, dy);
  M.x = std::clamp(M.x + dx, 0, RangeWidth - 1);
  M.y = std::clamp(M.y + dy, 0, RangeHeight - 1);
  CallHandler(MouseMoved);
}

void PcMouseButtons(int buttons) {
  buttons &= (1 << MouseButtonCount) - 1;
  uint16_t changes = ChangeMask(M.buttons, buttons);
  M.buttons = buttons;
  if (changes) CallHandler(changes);
}

bool PcMouseMotionPending() { return M.countedX != 0 || M.countedY != 0; }
