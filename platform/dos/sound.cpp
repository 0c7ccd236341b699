// The speaker tone through the timer chip's channel 2 and port 0x61, as
// the DOS runtime programs it.
#include "platform/dos/sound.h"

#include <algorithm>

#include "platform/dos/dpmi.h"

namespace {

constexpr uint16_t Channel2 = 0x42, Mode = 0x43, Control = 0x61;
constexpr unsigned TimerHertz = 1193182;

}  // namespace

void DosSound(unsigned hertz) {
  unsigned divisor = TimerHertz / std::clamp(hertz, 19u, 65535u);
  divisor = std::clamp(divisor, 1u, 65535u);
  outportb(Mode, 0xB6);  // channel 2, low then high byte, square wave
  outportb(Channel2, uint8_t(divisor));
  outportb(Channel2, uint8_t(divisor >> 8));
  outportb(Control, inportb(Control) | 3);
}

void DosNoSound() { outportb(Control, inportb(Control) & ~3); }
