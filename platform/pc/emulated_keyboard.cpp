// The emulated keyboard and keyboard controller: the output buffer and
// status port, IRQ 1 for every byte the keyboard sends, the two commands
// the BIOS and programs give it, and the typematic repeat of the key held
// last (with its 0xE0 prefix), computed from the clock whenever the
// repeats are asked for.
#include "platform/pc/emulated_keyboard.h"

#include "platform/dos/clock.h"
#include "platform/dos/dpmi.h"

namespace {

// More repeats than this at once mean that nobody looked for a long
// time; the rest are skipped, as a full buffer would lose them anyway.
constexpr int MostRepeatsAtOnce = 128;

struct Keyboard {
  uint8_t output = 0;
  uint8_t status = 0;
  uint8_t leds = 0;
  uint8_t typematic = KeyboardDefaultTypematic;
  uint8_t awaitedData = 0;  // the command whose data byte comes next, or 0
  // The byte stream's state: an 0xE0 seen, bytes of an 0xE1 sequence left.
  bool prefixed = false;
  int pauseBytesLeft = 0;
  // The repeating key: its make code and prefix, and when it repeats next.
  bool holding = false;
  uint8_t heldCode = 0;
  bool heldPrefixed = false;
  uint32_t nextRepeat = 0;
} Kbd;

void Interrupt() {
  RealModeRegisters regs{};
  SimulateRealModeInterrupt(KeyboardInterrupt, regs);
}

void Deliver(uint8_t byte) {
  Kbd.output = byte;
  Kbd.status |= KeyboardOutputFull;
  Interrupt();
}

// An answer the reader polls for: no interrupt.
void Answer(uint8_t byte) {
  Kbd.output = byte;
  Kbd.status |= KeyboardOutputFull;
}

void NoteHeldKey(uint8_t byte) {
  if (byte == 0xE0) {
    Kbd.prefixed = true;
    return;
  }
  bool prefixed = Kbd.prefixed;
  Kbd.prefixed = false;
  if (byte == 0xE1) {
    Kbd.pauseBytesLeft = 2;
    return;
  }
  if (Kbd.pauseBytesLeft > 0) {
    Kbd.pauseBytesLeft--;
    return;
  }
  uint8_t code = byte & 0x7F;
  if (byte & 0x80) {
    if (Kbd.holding && code == Kbd.heldCode && prefixed == Kbd.heldPrefixed) Kbd.holding = false;
    return;
  }
  if (Kbd.holding && code == Kbd.heldCode && prefixed == Kbd.heldPrefixed) return;  // a repeat
  Kbd.holding = true;
  Kbd.heldCode = code;
  Kbd.heldPrefixed = prefixed;
  Kbd.nextRepeat = CurrentMilliseconds() + uint32_t(TypematicDelayMilliseconds(Kbd.typematic));
}

uint8_t ReadPort(uint16_t port) {
  if (port == KeyboardStatusPort) return Kbd.status;
  Kbd.status &= uint8_t(~KeyboardOutputFull);
  return Kbd.output;
}

void WritePort(uint16_t port, uint8_t value) {
  if (port != KeyboardDataPort) return;  // controller commands change nothing here
  if (Kbd.awaitedData == KeyboardSetLeds) {
    Kbd.leds = value & 7;
    Kbd.awaitedData = 0;
  } else if (Kbd.awaitedData == KeyboardSetTypematic) {
    Kbd.typematic = value & 0x7F;
    Kbd.awaitedData = 0;
  } else if (value == KeyboardSetLeds || value == KeyboardSetTypematic) {
    Kbd.awaitedData = value;
  }
  Answer(KeyboardAcknowledge);
}

bool Due(uint32_t now) { return int32_t(now - Kbd.nextRepeat) >= 0; }

}  // namespace

int TypematicDelayMilliseconds(uint8_t typematic) { return 250 * (1 + ((typematic >> 5) & 3)); }

// (8 + A) * 2^B * 4.17 ms, A bits 0-2 and B bits 3-4: 30 to 2 a second.
int TypematicPeriodMilliseconds(uint8_t typematic) {
  return ((8 + (typematic & 7)) << ((typematic >> 3) & 3)) * 4167 / 1000;
}

void InstallEmulatedKeyboard() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  RegisterPortRange(KeyboardDataPort, KeyboardDataPort, ReadPort, WritePort);
  RegisterPortRange(KeyboardStatusPort, KeyboardStatusPort, ReadPort, WritePort);
}

void ResetEmulatedKeyboard() { Kbd = Keyboard{}; }

void PcKeyboardSend(uint8_t byte) {
  NoteHeldKey(byte);
  Deliver(byte);
}

void PcKeyboardSendDueRepeats() {
  uint32_t now = CurrentMilliseconds();
  for (int n = 0; Kbd.holding && Due(now); n++) {
    if (n == MostRepeatsAtOnce) {
      Kbd.nextRepeat = now + uint32_t(TypematicPeriodMilliseconds(Kbd.typematic));
      break;
    }
    if (Kbd.heldPrefixed) Deliver(0xE0);
    Deliver(Kbd.heldCode);
    Kbd.nextRepeat += uint32_t(TypematicPeriodMilliseconds(Kbd.typematic));
  }
}

int PcKeyboardNextRepeatIn() {
  if (!Kbd.holding) return -1;
  int32_t left = int32_t(Kbd.nextRepeat - CurrentMilliseconds());
  return left > 0 ? left : 0;
}

uint8_t PcKeyboardLeds() { return Kbd.leds; }
uint8_t PcKeyboardTypematic() { return Kbd.typematic; }
