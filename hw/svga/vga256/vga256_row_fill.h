// The row fill of the banked box fill, as templates over the raster op: one
// raster op stored into rows that the caller guarantees lie inside the
// current window, with bytes and halfwords at the edges and wide stores in
// between (the copy's rows as block stores, one for a run of rows that
// touch).  The named row fillers and the box fill share it.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vga256::row_fill {


struct CopyOp {
  template <class T>
  static T Apply(T, T a, T) { return a; }
};
struct AndOp {
  template <class T>
  static T Apply(T d, T a, T) { return d & a; }
};
struct OrOp {
  template <class T>
  static T Apply(T d, T a, T) { return d | a; }
};
struct XorOp {
  template <class T>
  static T Apply(T d, T a, T) { return d ^ a; }
};
struct GeneralOp {
  template <class T>
  static T Apply(T d, T a, T b) { return (d & a) ^ b; }
};

// One unit (byte, halfword, word or double word) at p; a and b hold the
// value in every byte.
template <class Op, class Unit>
inline void Store(uint8_t *p, uint64_t a, uint64_t b) {
  Unit d;
  std::memcpy(&d, p, sizeof d);
  d = Op::Apply(d, Unit(a), Unit(b));
  std::memcpy(p, &d, sizeof d);
}

// The aligned middle of a row: double words (which the compiler widens
// further), then a word.
template <class Op>
inline uint8_t *StoreMiddle(uint8_t *p, int bytes, uint64_t a, uint64_t b) {
  for (; bytes >= 8; bytes -= 8, p += 8) Store<Op, uint64_t>(p, a, b);
  if (bytes >= 4) {
    Store<Op, uint32_t>(p, a, b);
    p += 4;
  }
  return p;
}

// A run of fewer than 8 bytes in at most three stores.
inline void StoreShortRun(uint8_t *p, uint64_t value, int w) {
  if (w & 4) {
    std::memcpy(p, &value, 4);
    p += 4;
  }
  if (w & 2) {
    std::memcpy(p, &value, 2);
    p += 2;
  }
  if (w & 1) *p = uint8_t(value);
}

// The copy stores whole rows as blocks, one block for rows that touch (a
// box as wide as the screen); rows of a few bytes take a few stores.
inline uint8_t *CopyRows(uint8_t *p, uint8_t value, int rows, int firstWidth, int width, int gap) {
  if (gap == 0 && (rows == 1 || width == firstWidth)) {
    const long bytes = long(firstWidth) + long(rows - 1) * width;
    if (bytes < 8)
      StoreShortRun(p, value * 0x0101010101010101ull, int(bytes));
    else
      std::memset(p, value, size_t(bytes));
    return p + bytes;
  }
  // Narrow rows: the first width serves every row.
  if (firstWidth < 4) width = firstWidth;
  const uint64_t v = value * 0x0101010101010101ull;
  for (int w = firstWidth; rows > 0; --rows, w = width) {
    if (w < 8)
      StoreShortRun(p, v, w);
    else
      std::memset(p, value, size_t(w));
    p += w + gap;
  }
  return p;
}

// Rows of at least one byte.
template <class Op>
[[gnu::noinline]] uint8_t *FillSomeRows(uint8_t *p, uint32_t a32, uint32_t b32, int rows, int firstWidth, int width, int gap) {
  if constexpr (std::is_same_v<Op, CopyOp>) return CopyRows(p, uint8_t(a32), rows, firstWidth, width, gap);
  const uint64_t a = a32 * 0x0000000100000001ull, b = b32 * 0x0000000100000001ull;
  if (firstWidth < 4) {
    // Narrow rows: the first width serves every row.
    for (; rows > 0; --rows) {
      if (firstWidth == 1) {
        Store<Op, uint8_t>(p, a, b);
      } else {
        Store<Op, uint16_t>(p, a, b);
        if (firstWidth == 3) Store<Op, uint8_t>(p + 2, a, b);
      }
      p += firstWidth + gap;
    }
    return p;
  }
  for (int w = firstWidth; rows > 0; --rows, w = width) {
    int left = w;
    if (left > 0 && (reinterpret_cast<uintptr_t>(p) & 1)) {
      Store<Op, uint8_t>(p, a, b);
      p += 1;
      left -= 1;
    }
    if (left >= 2 && (reinterpret_cast<uintptr_t>(p) & 2)) {
      Store<Op, uint16_t>(p, a, b);
      p += 2;
      left -= 2;
    }
    p = StoreMiddle<Op>(p, left & ~3, a, b);
    if (left & 2) {
      Store<Op, uint16_t>(p, a, b);
      p += 2;
    }
    if (left & 1) {
      Store<Op, uint8_t>(p, a, b);
      p += 1;
    }
    p += gap;
  }
  return p;
}

// The row fill: one short copied row (a small fill) in the caller, the rest
// out of line.
template <class Op>
[[gnu::always_inline]] inline uint8_t *FillRows(uint8_t *p, uint32_t a32, uint32_t b32, int rows, int firstWidth,
                                               int width, int gap) {
  if (rows <= 0 || firstWidth <= 0) return p;
  if constexpr (std::is_same_v<Op, CopyOp>) {
    if (rows == 1 && firstWidth < 8) {
      StoreShortRun(p, uint8_t(a32) * 0x0101010101010101ull, firstWidth);
      return p + firstWidth + gap;
    }
  }
  return FillSomeRows<Op>(p, a32, b32, rows, firstWidth, width, gap);
}

}  // namespace vga256::row_fill
