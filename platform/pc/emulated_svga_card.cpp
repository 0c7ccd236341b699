// The emulated SVGA card's memory map, its port decoding and what it shows.
// The video BIOS functions are in vbe_bios.cpp.
#include "platform/pc/emulated_svga_card.h"

#include <cstring>

#include "platform/pc/physical_address_space.h"

namespace {

// Joins one installed card to the machine. Interrupt 10h and the VGA ports reach free functions
// that forward to installedCard, so the card behind them can change. Port access and Scanout take
// lock_, which guards the registers and the mode state. Install has to come first, because
// MapWindow leaves the window alone for a card that is not installed.
EmulatedSvgaCard *installedCard = nullptr;

void Interrupt10(RealModeRegisters &regs) {
  if (installedCard) installedCard->VideoBios(regs);
}

uint8_t VgaPortRead(uint16_t port) { return installedCard ? installedCard->ReadPort(port) : 0xFF; }

void VgaPortWrite(uint16_t port, uint8_t value) {
  if (installedCard) installedCard->WritePort(port, value);
}

}  // namespace

const std::vector<CardMode> &EmulatedSvgaCard::Modes() {
  static const std::vector<CardMode> modes = {
      {0x101, 640, 480, 8},   {0x103, 800, 600, 8},   {0x105, 1024, 768, 8},  {0x107, 1280, 1024, 8},
      {0x111, 640, 480, 16},  {0x114, 800, 600, 16},  {0x117, 1024, 768, 16}, {0x11A, 1280, 1024, 16},
      {0x112, 640, 480, 32},  {0x115, 800, 600, 32},  {0x118, 1024, 768, 32}, {0x11B, 1280, 1024, 32},
  };
  return modes;
}

const CardMode *EmulatedSvgaCard::FindMode(uint16_t number) {
  for (const CardMode &m : Modes())
    if (m.number == number) return &m;
  return nullptr;
}

// A mode that fills the memory exactly still fits. 1280 x 1024 at 32 bits needs 5,242,880 bytes:
// inside 8 MiB, too much for 4 MiB.
bool EmulatedSvgaCard::ModeFits(const CardMode &mode) const {
  return size_t(mode.width) * mode.height * (mode.bitsPerPixel / 8) <= memory_.Size();
}

EmulatedSvgaCard::EmulatedSvgaCard(Settings settings) : settings_(settings), memory_(settings.memorySize) {
  uint32_t g = settings_.granularityKiB;
  if (g != 4 && g != 8 && g != 16 && g != 32 && g != 64) settings_.granularityKiB = 64;
}

EmulatedSvgaCard::~EmulatedSvgaCard() {
  // A replaced card no longer owns the ranges; releasing them here would take them from its
  // successor.
  if (installedCard != this) return;
  ReleasePhysicalRange(WindowPhysical, WindowSize);
  ReleasePhysicalRange(LinearPhysical, memory_.Size());
  installedCard = nullptr;
}

EmulatedSvgaCard *EmulatedSvgaCard::Installed() { return installedCard; }

void EmulatedSvgaCard::Install() {
  static bool portsRegistered = false;
  if (!portsRegistered) {
    RegisterPortRange(0x3B0, 0x3DF, VgaPortRead, VgaPortWrite);
    portsRegistered = true;
  }
  SetRealModeHandler(0x10, Interrupt10);
  // Released with the old card's size: the new card's memory may be smaller, and mapping it would
  // not cover the rest.
  if (installedCard && installedCard != this) ReleasePhysicalRange(LinearPhysical, installedCard->memory_.Size());
  // Set before EnterTextMode, whose MapWindow call does nothing for a card that is not installed.
  installedCard = this;
  std::lock_guard<std::mutex> hold(lock_);
  mappedOffset_ = NotMapped;  // another card may have shown its memory there
  EnterTextMode(false);
  BackPhysicalRange(LinearPhysical, memory_.Size(), memory_, 0);
}

void EmulatedSvgaCard::MapWindow() {
  if (installedCard != this) return;
  // Position 3 at 64 KiB granularity gives offset 196,608; at 4 KiB it gives 12,288.
  size_t offset = size_t(state_.windowPosition) * settings_.granularityKiB * 1024;
  // A remap costs a system call: drawing code selects the bank it already
  // has for every scanline.  The new bank's pages are mapped with it: drawing
  // touches several of them, and each would fault in on its own.
  if (offset == mappedOffset_) return;
  BackPhysicalRange(WindowPhysical, WindowSize, memory_, offset, VideoMemory::Paging::Populated);
  mappedOffset_ = offset;
}

void EmulatedSvgaCard::EnterTextMode(bool clear) {
  // Resets the window position too, so the MapWindow call at the end shows offset 0.
  state_ = ModeState{};
  registers_.Load(TextModeRegisters);
  uint8_t *bda = ConventionalMemory() + 0x400;
  bda[0x49] = 3;   // current video mode
  bda[0x4A] = 80;  // columns
  if (clear) {
    uint8_t *text = ConventionalMemory() + 0xB8000;
    for (int i = 0; i < 80 * 25; i++) {
      text[2 * i] = ' ';
      text[2 * i + 1] = 0x07;
    }
  }
  MapWindow();
}

uint8_t EmulatedSvgaCard::ReadPort(uint16_t port) {
  std::lock_guard<std::mutex> hold(lock_);
  return registers_.Read(port);
}

void EmulatedSvgaCard::WritePort(uint16_t port, uint8_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  registers_.Write(port, value);
}

ScanoutState EmulatedSvgaCard::Scanout() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ScanoutLocked();
}

void EmulatedSvgaCard::ListenForLeavingGraphics(LeavingGraphicsListener listener) {
  std::lock_guard<std::mutex> hold(lock_);
  leavingGraphics_ = listener;
}

// For callers that already hold lock_: the mutex is not recursive, so they cannot go through
// Scanout. In text mode the size, stride and start fields keep their defaults.
ScanoutState EmulatedSvgaCard::ScanoutLocked() const {
  ScanoutState s;
  s.memory = memory_.Bytes();
  s.memorySize = memory_.Size();
  s.dac = registers_.Dac();
  s.dacMask = registers_.DacMask();
  // Both low bits of sequencer register 0 must be set for a picture, so a value of 1 there blanks
  // the screen.
  s.blanked = (registers_.Sequencer(1) & 0x20) || (registers_.Sequencer(0) & 3) != 3 || !registers_.VideoEnabled();
  s.syncOn = registers_.Crtc(0x17) & 0x80;
  if (const CardMode *m = state_.mode) {
    s.graphics = true;
    s.width = m->width;
    s.height = m->height;
    s.bitsPerPixel = m->bitsPerPixel;
    s.stride = state_.stride;
    // A byte offset: at 16 bits per pixel and stride 1280, startY 480 and startX 10 give 614,400 +
    // 20 = 614,420.
    s.displayStart = state_.startY * state_.stride + state_.startX * (m->bitsPerPixel / 8);
  }
  return s;
}
