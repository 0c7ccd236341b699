// What a video card sends to the monitor, behind a narrow interface: the
// emulated SVGA card implements it, unit tests put a double in its place,
// and the monitor renders whichever it is given.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct ScanoutState {
  bool graphics = false;  // false: the card shows BIOS text mode 3
  int width = 0, height = 0, bitsPerPixel = 0;
  uint32_t stride = 0;        // bytes from one shown line to the next
  uint32_t displayStart = 0;  // byte offset of the top-left shown pixel
  const uint8_t *memory = nullptr;
  size_t memorySize = 0;  // a power of two; scan-out wraps at the end
  std::array<uint8_t, 768> dac{};  // 6-bit components, used at 8 bpp
  uint8_t dacMask = 0xFF;
  bool blanked = false;  // the display is switched off (screen-off bit, reset, video disable)
  bool syncOn = true;    // the sync signals run; without them the monitor powers down
};

// Told, outside the card's lock, what the card showed just before it left a
// graphics mode for text mode: the memory is as the last frame left it.
using LeavingGraphicsListener = void (*)(const ScanoutState &lastFrame);

class VideoCard {
 public:
  virtual ~VideoCard() = default;
  // A consistent copy of the card's display state.  The memory it points at
  // is live: the program may draw while the monitor reads.
  virtual ScanoutState Scanout() const = 0;
  // One listener; null removes it.
  virtual void ListenForLeavingGraphics(LeavingGraphicsListener listener) = 0;
};
