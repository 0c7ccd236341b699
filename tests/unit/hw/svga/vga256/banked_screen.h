// The test bench of the banked drawing code: an 8-bit screen whose pixels
// live in emulated video memory seen through one window of a chosen bank
// size (a test-double chipset swaps the window's contents on every bank
// switch, with guard bytes around it to catch stores outside it), or
// through separate read and write windows, GCs with a frame-buffer private,
// and a per-pixel model of raster ops.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cfb_gc_private.h"
#include "drawable.h"
#include "gc.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "window.h"

namespace vga256_test {

// X function f applied to the eight bits of a source and a destination
// byte, under a plane mask.
uint8_t RopByte(unsigned f, uint8_t s, uint8_t d, uint8_t planeMask);

enum class Windows { One, ReadAndWrite };

class BankedScreen {
 public:
  // With one window the box copier is the one-window copier, as the probe
  // chooses for such a card.
  BankedScreen(size_t bankSize, int stride, int height, Windows windows = Windows::One);
  ~BankedScreen();
  BankedScreen(const BankedScreen &) = delete;
  BankedScreen &operator=(const BankedScreen &) = delete;

  // Video memory as the card holds it (after writing back the window).
  std::vector<uint8_t> Memory();
  void Load(const std::vector<uint8_t> &pixels);
  uint8_t Pixel(int x, int y) { return Memory()[size_t(y) * stride + x]; }
  bool GuardsIntact() const;
  int BankSwitches() const { return switches_; }

  ScreenRecord screen{};
  PixmapRecord screenPixmap{};
  WindowRecord *root;  // covers the screen
  size_t bankSize;
  int stride, height;

  static void Select(int bank);
  static void SelectRead(int bank);
  static void SelectWrite(int bank);

 private:
  // A window onto video memory: its bytes with guards around them and the
  // bank it shows.
  struct Window {
    std::vector<uint8_t> storage;
    int bank = 0;
    uint8_t *Bytes() { return storage.data() + GuardBytes; }
  };
  static constexpr size_t GuardBytes = 4096;
  void Show(Window &w, int bank);
  void WriteBack(Window &w);
  std::vector<uint8_t> vram_;
  Window write_, read_;
  bool twoWindows_;
  int switches_ = 0;
  int savedTwoBankWindows_;
  static BankedScreen *active_;
};

// A depth-8 GC with its private under index 0, clipped to `clip`.
struct TestGC {
  GCRecord gc{};
  cfbGCPrivate priv{};
  void *words[1];
  BoxRegion clip;
  TestGC(ScreenRecord *screen, const std::vector<RegionBox> &clipBoxes);
  ~TestGC();
  // Function, foreground and plane mask, with the reduced op and its words.
  void SetRop(unsigned function, uint32_t foreground, uint32_t planeMask);
};

// A plain pixmap in ordinary memory.
struct TestPixmap {
  PixmapRecord pixmap{};
  std::vector<uint32_t> words;
  TestPixmap(ScreenRecord *screen, int width, int height, int depth);
  uint8_t *Bytes() { return reinterpret_cast<uint8_t *>(words.data()); }
};

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937 &rng);

// A banked screen loaded with random pixels, a model of them to draw the
// expected result into, and a GC of the banked tables clipped to `clip`
// (the whole screen by default), with the root window realized.
struct ModelScreen {
  BankedScreen s;
  std::vector<uint8_t> model;
  TestGC t;
  ModelScreen(size_t bank, int stride, int rows, std::mt19937 &rng, std::vector<RegionBox> clip = {},
              Windows windows = Windows::One);
  uint8_t &At(int x, int y) { return model[size_t(y) * s.stride + x]; }
};

// A region holding the given boxes (banded by the region code).
BoxRegion *RegionOf(const std::vector<RegionBox> &boxes);
bool InRegion(const std::vector<RegionBox> &boxes, int x, int y);

// Bank sizes the tests run at: 4, 16 and 64 KiB.
inline const size_t BankSizes[] = {0x1000, 0x4000, 0x10000};

}  // namespace vga256_test
