// The emulated speaker: the timer channel's divisor as the two writes to
// port 0x42 load it, and the two control bits of port 0x61.
#include "platform/pc/emulated_speaker.h"

#include "platform/dos/dpmi.h"

namespace {

struct Speaker {
  uint16_t divisor = 0;
  bool lowByteNext = true;
  uint8_t control = 0;
  uint32_t started = 0;
} Spk;

bool Sounding() { return (Spk.control & 3) == 3 && Spk.divisor != 0; }

uint8_t ReadPort(uint16_t port) { return port == SpeakerControlPort ? Spk.control : 0; }

void WritePort(uint16_t port, uint8_t value) {
  bool before = Sounding();
  if (port == TimerModePort) {
    if ((value >> 6) == 2) Spk.lowByteNext = true;  // channel 2 is being set up
  } else if (port == TimerChannel2Port) {
    Spk.divisor = Spk.lowByteNext ? uint16_t((Spk.divisor & 0xFF00) | value)
                                  : uint16_t((Spk.divisor & 0x00FF) | value << 8);
    Spk.lowByteNext = !Spk.lowByteNext;
  } else {
    Spk.control = value;
  }
  if (!before && Sounding()) Spk.started++;
}

}  // namespace

void InstallEmulatedSpeaker() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  RegisterPortRange(TimerChannel2Port, TimerModePort, ReadPort, WritePort);
  RegisterPortRange(SpeakerControlPort, SpeakerControlPort, ReadPort, WritePort);
}

uint32_t PcSpeakerTone() { return Sounding() ? TimerInputHertz / Spk.divisor : 0; }
uint32_t PcSpeakerTonesStarted() { return Spk.started; }
