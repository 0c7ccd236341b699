// The emulated SVGA card: video memory, the VGA registers on the port bus,
// a VBE 2.0 video BIOS on interrupt 10h, one 64 KiB read/write window at
// physical 0xA0000 and a linear frame buffer showing the same memory.
// One card at a time is installed in the emulated PC.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dos/dpmi.h"
#include "platform/pc/video_card.h"
#include "platform/pc/video_memory.h"
#include "platform/pc/vga_register_file.h"

struct CardMode {
  uint16_t number;
  uint16_t width, height;
  uint8_t bitsPerPixel;
};

class EmulatedSvgaCard : public VideoCard {
 public:
  struct Settings {
    size_t memorySize = size_t(8) << 20;  // a power of two
    uint32_t granularityKiB = 64;         // window granularity: 4, 8, 16, 32 or 64
  };
  static constexpr uint32_t WindowPhysical = 0xA0000;
  static constexpr uint32_t WindowSize = 0x10000;
  static constexpr uint16_t WindowSegment = 0xA000;
  static constexpr uint32_t LinearPhysical = 0xFC000000;

  explicit EmulatedSvgaCard(Settings settings);
  ~EmulatedSvgaCard() override;

  // Makes this card the one the emulated PC talks to: interrupt 10h, the
  // VGA ports and the physical window and frame buffer.
  void Install();
  static EmulatedSvgaCard *Installed();

  ScanoutState Scanout() const override;
  void ListenForLeavingGraphics(LeavingGraphicsListener listener) override;
  void VideoBios(RealModeRegisters &regs);
  uint8_t ReadPort(uint16_t port);
  void WritePort(uint16_t port, uint8_t value);

  const VideoMemory &Memory() const { return memory_; }
  uint32_t GranularityKiB() const { return settings_.granularityKiB; }
  static const std::vector<CardMode> &Modes();

 private:
  struct ModeState {
    const CardMode *mode = nullptr;  // null: BIOS text mode
    bool linear = false;
    uint32_t stride = 0;
    uint32_t startX = 0, startY = 0;
    uint16_t windowPosition = 0;
  };

  // Video BIOS functions (vbe_bios.cpp); the card lock is held.
  void CallBios(RealModeRegisters &regs);
  void SetBiosMode(RealModeRegisters &regs);
  void ControllerInfo(RealModeRegisters &regs);
  void ModeInfo(RealModeRegisters &regs);
  void SetVbeMode(RealModeRegisters &regs);
  void WindowControl(RealModeRegisters &regs);
  void ScanLineLength(RealModeRegisters &regs);
  void DisplayStart(RealModeRegisters &regs);

  bool ModeFits(const CardMode &mode) const;
  static const CardMode *FindMode(uint16_t number);
  uint32_t BytesPerPixel() const { return state_.mode->bitsPerPixel / 8; }
  // Shows the video memory at the window position in the 64 KiB window;
  // nothing to do when the window shows it already.
  void MapWindow();
  void EnterTextMode(bool clear);
  ScanoutState ScanoutLocked() const;

  Settings settings_;
  VideoMemory memory_;
  VgaRegisterFile registers_;
  ModeState state_;
  // The video-memory offset the window shows; none before the card maps it.
  static constexpr size_t NotMapped = ~size_t(0);
  size_t mappedOffset_ = NotMapped;
  LeavingGraphicsListener leavingGraphics_ = nullptr;
  // The last frame of a graphics mode just left, for the listener once the
  // lock is given up.
  std::optional<ScanoutState> leftGraphics_;
  mutable std::mutex lock_;
};
