// Where a banked drawing call writes: the pixel memory and stride of its
// drawable (the screen pixmap for a window), whether that memory is banked
// video memory, and the small steps every banked walk repeats (selecting
// the bank of a run's first address, stepping on at the window end).
#pragma once
#include <cstddef>
#include <cstdint>

#include "bank.h"
#include "cfb.h"
#include "clipped_spans.h"
#include "region.h"

struct BoxRegion;
struct DrawableHeader;
struct PixmapRecord;
struct ScreenRecord;

struct Vga256Target {
  uint8_t *base;   // pixel (0, 0): a tagged address when banked
  int32_t stride;  // bytes per row, a multiple of 4
  bool banked;
};

// The pixmap that holds the screen's pixels (window coordinates are screen
// coordinates in it).
PixmapRecord *vga256ScreenPixmap(ScreenRecord *screen);
PixmapRecord *vga256PixmapOf(DrawableHeader *drawable);
Vga256Target vga256TargetOf(DrawableHeader *drawable);
// The same for a drawing call, noted in DestInVideoMemory (a fill has no
// source, so SourceInVideoMemory is cleared).
Vga256Target vga256DestinationOf(DrawableHeader *drawable);

namespace vga256 {

inline constexpr auto &StartMasks = cfbStartMasks<8>;
inline constexpr auto &EndMasks = cfbEndMasks<8>;
inline constexpr auto &StartPartialMasks = cfbStartPartialMasks<8>;
inline constexpr auto &EndPartialMasks = cfbEndPartialMasks<8>;

inline uint32_t Replicate(uint32_t v) { return (v & 0xFF) * 0x01010101u; }

// The window address of a run's first byte (its bank selected) or, for
// ordinary memory, the address itself.
inline uint8_t *Select(uint8_t *address, bool banked) { return banked ? vgaBankSetReadWrite(address) : address; }
inline uint32_t *SelectWord(uint8_t *address, bool banked) { return reinterpret_cast<uint32_t *>(Select(address, banked)); }

// After a store that advanced the pointer: the next bank at the window end.
template <class T>
inline T *Step(T *p, bool banked) {
  if (banked && reinterpret_cast<uint8_t *>(p) >= WriteWindowTop) return vgaBankNextReadWrite(p);
  return p;
}

// Bytes of a banked run [address, address + count) copied out of or into
// ordinary memory, split where the window ends.
void ReadRun(uint8_t *address, bool banked, uint8_t *out, size_t count);
void WriteRun(uint8_t *address, bool banked, const uint8_t *in, size_t count);

// Spans clipped to a composite clip, in arrays owned until destruction.
using ClippedSpans = miClippedSpans;

}  // namespace vga256
