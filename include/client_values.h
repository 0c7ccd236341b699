// Turning values a client sent into sizes and integers the server can use:
// sizes are computed in 64 bits and refused past a bound before anything is
// allocated, and floats are limited before they become integers, so no client
// number can wrap a product or reach an undefined conversion.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// The largest block any client value may size (well inside ServerAlloc's
// long and the host's address space).
inline constexpr uint64_t MaxClientBlock = uint64_t(1) << 31;

// A size under construction: products and sums of client values in 64 bits,
// remembering any step that overflowed.  Check it with fits() before use.
class CheckedSize {
 public:
  constexpr CheckedSize(uint64_t v = 0) : value_(v) {}
  constexpr CheckedSize operator*(CheckedSize o) const {
    CheckedSize r;
    r.overflow_ = overflow_ || o.overflow_ || __builtin_mul_overflow(value_, o.value_, &r.value_);
    return r;
  }
  constexpr CheckedSize operator+(CheckedSize o) const {
    CheckedSize r;
    r.overflow_ = overflow_ || o.overflow_ || __builtin_add_overflow(value_, o.value_, &r.value_);
    return r;
  }
  // True when no step overflowed and the result is at most limit.
  constexpr bool fits(uint64_t limit = MaxClientBlock) const { return !overflow_ && value_ <= limit; }
  constexpr uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0;
  bool overflow_ = false;
};

// Pads a bit count up to a multiple of pad bits (pad a power of two or any
// positive count); the result stays checked.
constexpr CheckedSize PaddedBits(CheckedSize bits, uint64_t pad) {
  if (pad <= 1) return bits;
  CheckedSize sum = bits + (pad - 1);
  return sum.fits(std::numeric_limits<uint64_t>::max()) ? CheckedSize(sum.value() / pad * pad) : sum;
}

// Saturating conversion of a client float to an integer type: NaN gives the
// nan value (the low end by default), infinities and values beyond the
// type's range give its limits; ordinary values truncate toward zero as a
// plain cast would.
template <typename Int>
constexpr Int SaturateToInt(double v, Int nanValue = std::numeric_limits<Int>::min()) {
  if (std::isnan(v)) return nanValue;
  constexpr double lo = double(std::numeric_limits<Int>::min());
  constexpr double hi = double(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return Int(v);
}

// A client float limited to [lo, hi], NaN to nanValue: for values that feed
// further float arithmetic before any conversion.
constexpr double LimitFloat(double v, double lo, double hi, double nanValue) {
  if (std::isnan(v)) return nanValue;
  return v < lo ? lo : v > hi ? hi : v;
}

// True when a list of count items of itemSize bytes starting at offset lies
// inside a container of size bytes (all in 64 bits).
constexpr bool FitsWithin(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t size) {
  CheckedSize end = CheckedSize(count) * itemSize + offset;
  return end.fits(size);
}
