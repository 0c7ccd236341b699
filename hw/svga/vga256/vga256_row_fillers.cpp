// The five row fillers behind the banked box fill: they store one raster op
// into rows that the caller guarantees lie inside the current window, with
// bytes and halfwords at the edges and aligned words in between.
#include <cstring>

#include "vga256.h"

namespace {

struct CopyOp {
  static uint32_t Apply(uint32_t, uint32_t a, uint32_t) { return a; }
};
struct AndOp {
  static uint32_t Apply(uint32_t d, uint32_t a, uint32_t) { return d & a; }
};
struct OrOp {
  static uint32_t Apply(uint32_t d, uint32_t a, uint32_t) { return d | a; }
};
struct XorOp {
  static uint32_t Apply(uint32_t d, uint32_t a, uint32_t) { return d ^ a; }
};
struct GeneralOp {
  static uint32_t Apply(uint32_t d, uint32_t a, uint32_t b) { return (d & a) ^ b; }
};

// One unit (byte, halfword or word) at p; a and b hold the value in every byte.
template <class Op, class Unit>
inline void Store(uint8_t *p, uint32_t a, uint32_t b) {
  Unit d;
  std::memcpy(&d, p, sizeof d);
  d = Unit(Op::Apply(d, a, b));
  std::memcpy(p, &d, sizeof d);
}

template <class Op>
uint8_t *FillRows(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  if (rows <= 0 || firstWidth <= 0) return p;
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
    for (; left >= 4; left -= 4, p += 4) Store<Op, uint32_t>(p, a, b);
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

}  // namespace

uint8_t *vga256FillRowsCopy(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<CopyOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsAnd(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<AndOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsXor(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<XorOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsOr(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<OrOp>(p, a, b, rows, firstWidth, width, gap);
}
uint8_t *vga256FillRowsGeneral(uint8_t *p, uint32_t a, uint32_t b, int rows, int firstWidth, int width, int gap) {
  return FillRows<GeneralOp>(p, a, b, rows, firstWidth, width, gap);
}
