// The bit placement every bit-placing packer shares: values laid one
// after another from a line's first bit, bytes filled from bit 0 up (fill
// LSFirst) or bit 7 down (MSFirst), a value split at byte boundaries with
// its least (pixel LSFirst) or most significant part first, each part kept
// as a small number in the positions it takes.  Pad bits are zeros.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ext/xie/packers/packers.h"

template <bool FillMS, bool PixelMS>
class XieBitPlacer {
 public:
  XieBitPlacer(uint8_t *dst, const XiePackerParams *p) : out_(dst), cur_(p->carry), used_(p->bitOffset) {}

  void Put(uint32_t value, int depth) {
    while (depth > 0) {
      int take = std::min(8 - used_, depth);
      uint32_t mask = (1u << take) - 1;
      uint32_t part;
      if constexpr (PixelMS) {
        part = value >> (depth - take) & mask;
      } else {
        part = value & mask;
        value >>= take;
      }
      cur_ |= uint8_t(part << (FillMS ? 8 - used_ - take : used_));
      used_ += take;
      depth -= take;
      if (used_ == 8) Emit();
    }
  }

  void Zeros(int64_t bits) {
    if (bits <= 0) return;
    if (used_ + bits < 8) {
      used_ += int(bits);
      return;
    }
    bits -= 8 - used_;
    Emit();
    std::memset(out_, 0, size_t(bits / 8));
    out_ += bits / 8;
    used_ = int(bits % 8);
  }

  // The pad up to the pitch, then the byte the line ends in: written, or
  // kept for the next line when lines do not end on byte boundaries.
  void End(XiePackerParams *p, int64_t bitsWritten) {
    Zeros(int64_t(p->pitch) - bitsWritten);
    p->carry = 0;
    if (used_ == 0) return;
    if (p->pitch % 8) {
      p->carry = cur_;
    } else {
      *out_ = cur_;
    }
  }

 private:
  void Emit() {
    *out_++ = cur_;
    cur_ = 0;
    used_ = 0;
  }

  uint8_t *out_;
  uint8_t cur_;
  int used_;
};
