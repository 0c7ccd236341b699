// The box copiers of the banked copy blit: rows of bytes moved in blocks
// that fit the read and write windows, rows that cross a window end moved
// in pieces; through a buffer where the card has only one window;
// and plain moves for ordinary memory.  All act only for GXcopy with every
// plane and leave other ops to the general cores.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "allocator.h"
#include "bank.h"
#include "gc.h"
#include "vga256.h"

void vga256MoveBytes(int direction, uint8_t *source, uint8_t *destination, int rows, int width, int sourceStep,
                     int destinationStep) {
  for (int r = 0; r < rows; ++r) {
    if (direction == 1) {
      std::memmove(destination, source, size_t(width));
      source += width + sourceStep;
      destination += width + destinationStep;
    } else {
      std::memmove(destination - width, source - width, size_t(width));
      source += sourceStep - width;
      destination += destinationStep - width;
    }
  }
}

namespace {

bool PlainCopy(int rop, uint32_t planeMask) { return rop == GXcopy && (planeMask & 0xFF) == 0xFF; }

// One side of a copy: its row pointer, whether it lies in video memory, and
// which window (read or write) it goes through.  Forward, the pointer is at
// the row's first byte; backward, just past its last byte.
struct Side {
  uint8_t *p;
  long stride;  // negative for rows walked upward
  bool banked, read;

  uint8_t *Bottom() const { return read ? ReadWindowBottom : WriteWindowBottom; }
  uint8_t *Top() const { return read ? ReadWindowTop : WriteWindowTop; }
  void Next() { p = read ? vgaBankNextRead(p) : vgaBankNextWrite(p); }
  void Prev() { p = read ? vgaBankPrevRead(p) : vgaBankPrevWrite(p); }
  void Select() {
    if (banked) p = read ? vgaBankSetRead(p) : vgaBankSetWrite(p);
  }
  // The bank that holds the row's first byte (backward: its last byte).
  void Settle(bool backward) {
    if (!banked) return;
    if (!backward) {
      while (p >= Top()) Next();
      while (p < Bottom()) Prev();
    } else {
      while (p > Top()) Next();
      while (p <= Bottom()) Prev();
    }
  }
  // How many rows from this one on lie wholly inside the window.
  long RowsInside(int width, bool backward) const {
    if (!banked) return 1L << 30;
    const uint8_t *lo = backward ? p - width : p, *hi = backward ? p : p + width;
    if (lo < Bottom() || hi > Top()) return 0;
    return stride > 0 ? (Top() - hi) / stride + 1 : (lo - Bottom()) / -stride + 1;
  }
  // Bytes left before the window end in the walking direction (stepping
  // to the next bank first when the pointer sits on the end).
  long Room(bool backward) {
    if (!banked) return 1L << 30;
    if (!backward && p == Top()) Next();
    if (backward && p == Bottom()) Prev();
    return backward ? p - Bottom() : Top() - p;
  }
};

// A row that crosses a window end, piece by piece; the pointers end at the
// row's far end.
void SplitRow(Side &source, Side &destination, int width, bool backward) {
  const int direction = backward ? -1 : 1;
  for (int done = 0; done < width;) {
    const long piece = std::min({long(width - done), source.Room(backward), destination.Room(backward)});
    vga256MoveBytes(direction, source.p, destination.p, 1, int(piece), 0, 0);
    source.p += direction * piece;
    destination.p += direction * piece;
    done += int(piece);
  }
}

void CopyRows(Side source, Side destination, int width, int height, bool backward) {
  const int direction = backward ? -1 : 1;
  source.Select();
  destination.Select();
  for (int left = height; left > 0;) {
    source.Settle(backward);
    destination.Settle(backward);
    const long rows = std::min({long(left), source.RowsInside(width, backward), destination.RowsInside(width, backward)});
    if (rows > 0) {
      vga256MoveBytes(direction, source.p, destination.p, int(rows), width, int(source.stride - direction * width),
                      int(destination.stride - direction * width));
      source.p += source.stride * rows;
      destination.p += destination.stride * rows;
      left -= int(rows);
      continue;
    }
    SplitRow(source, destination, width, backward);
    source.p += source.stride - direction * width;
    destination.p += destination.stride - direction * width;
    --left;
  }
}

// The first row of a box (its last row when walking upward, which the
// negative stride says), at its first byte or, backward, past its last.
uint8_t *RowStart(uint8_t *pixels, long stride, int x, int y, int width, int height, int xDirection) {
  const long row = stride > 0 ? y : -(long(y) + height - 1);
  return pixels + row * stride + x + (xDirection == 1 ? 0 : width);
}

void CopyBox(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride, int sourceX, int sourceY,
             int x, int y, int width, int height, int xDirection, bool sourceBanked, bool destinationBanked) {
  if (width <= 0 || height <= 0) return;
  Side s{RowStart(source, sourceStride, sourceX, sourceY, width, height, xDirection), sourceStride, sourceBanked,
         true};
  Side d{RowStart(destination, destinationStride, x, y, width, height, xDirection), destinationStride,
         destinationBanked, false};
  CopyRows(s, d, width, height, xDirection != 1);
}

constexpr int BufferBytes = 4096;
// The most the one-window copier takes from the allocator: four 64 KiB
// banks of rows, so a screen-sized copy takes a few chunks.
constexpr long LargeBufferBytes = 0x40000;

}  // namespace

void vga256CopyBoxBanked(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride, int sourceX,
                         int sourceY, int x, int y, int width, int height, int xDirection, int, int rop,
                         uint32_t planeMask) {
  if (!PlainCopy(rop, planeMask)) return;
  CopyBox(destination, source, sourceStride, destinationStride, sourceX, sourceY, x, y, width, height, xDirection, true,
          true);
}

void vga256ReadRowsToBuffer(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                            int sourceX, int sourceY, int x, int y, int width, int height, int xDirection, int,
                            int rop, uint32_t planeMask) {
  if (!PlainCopy(rop, planeMask)) return;
  CopyBox(destination, source, sourceStride, destinationStride, sourceX, sourceY, x, y, width, height, xDirection, true,
          false);
}

void vga256WriteRowsFromBuffer(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                               int sourceX, int sourceY, int x, int y, int width, int height, int xDirection, int,
                               int rop, uint32_t planeMask) {
  if (!PlainCopy(rop, planeMask)) return;
  CopyBox(destination, source, sourceStride, destinationStride, sourceX, sourceY, x, y, width, height, xDirection,
          false, true);
}

void vga256CopyBoxUnbanked(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                           int sourceX, int sourceY, int x, int y, int width, int height, int xDirection, int, int rop,
                           uint32_t planeMask) {
  if (!PlainCopy(rop, planeMask) || width <= 0 || height <= 0) return;
  const int direction = xDirection == 1 ? 1 : -1;
  vga256MoveBytes(direction, RowStart(source, sourceStride, sourceX, sourceY, width, height, xDirection),
                  RowStart(destination, destinationStride, x, y, width, height, xDirection), height, width,
                  sourceStride - direction * width, destinationStride - direction * width);
}

// One window shows the source and the destination bank only in turn, so
// every piece goes through a buffer: rows in chunks that fill it, in the
// order that keeps an overlapping copy safe (from below when moving down,
// from the right when moving right), each chunk read whole before any of it
// is written.  Reading a chunk selects each of its source banks once and
// writing it each of its destination banks once, so a large buffer costs
// few selections: it is taken from the allocator, and the small one on the
// stack serves when that fails.  A row longer than the buffer goes in
// strips of the buffer's width, so a chunk always holds at least one row.
void vga256CopyBoxOneWindow(uint8_t *destination, uint8_t *source, int sourceStride, int destinationStride,
                            int sourceX, int sourceY, int x, int y, int width, int height, int xDirection,
                            int yDirection, int rop, uint32_t planeMask) {
  if (!PlainCopy(rop, planeMask) || width <= 0 || height <= 0 || sourceStride != destinationStride) return;
  const int stride = std::abs(sourceStride);
  alignas(4) uint8_t local[BufferBytes];
  const long wanted = std::min<long>(long(width) * height, LargeBufferBytes);
  auto *large = wanted > BufferBytes ? static_cast<uint8_t *>(ServerAlloc(wanted)) : nullptr;
  uint8_t *buffer = large ? large : local;
  const int bufferBytes = large ? int(wanted) : BufferBytes;
  const int strip = std::min(width, bufferBytes);
  const int chunk = bufferBytes / strip;
  const int strips = (width + strip - 1) / strip, chunks = (height + chunk - 1) / chunk;
  for (int c = 0; c < chunks; ++c) {
    const int top = yDirection == 1 ? c * chunk : std::max(0, height - (c + 1) * chunk);
    const int rows = std::min(chunk, height - c * chunk);
    for (int k = 0; k < strips; ++k) {
      const int column = xDirection == 1 ? k * strip : std::max(0, width - (k + 1) * strip);
      const int columns = std::min(strip, width - k * strip);
      vga256ReadRowsToBuffer(buffer, source, stride, columns, sourceX + column, sourceY + top, 0, 0, columns, rows, 1,
                             1, GXcopy, 0xFF);
      vga256WriteRowsFromBuffer(destination, buffer, columns, stride, 0, 0, x + column, y + top, columns, rows, 1, 1,
                                GXcopy, 0xFF);
    }
  }
  ServerFree(large);
}
