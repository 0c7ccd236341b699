// The decoders' look-up tables: one entry per value of the next 12 (white)
// or 13 (black) input bits gives the run code those bits begin, and one per
// value of the next 8 bits gives the two-dimensional mode code.
#pragma once
#include <array>
#include <cstdint>

struct FaxRunEntry {
  int16_t run;     // pixels, or FaxNoCode / FaxEolCode
  uint8_t makeUp;  // 1: a make-up code, another code of the run follows
  uint8_t length;  // code length in bits (0 with no code)
};
inline constexpr int16_t FaxNoCode = -1;
inline constexpr int16_t FaxEolCode = -2;

enum FaxMode : uint8_t {
  FaxModeNone = 0,  // EOL, fill, the extension prefix: no mode code
  FaxModePass = 1,
  FaxModeHorizontal = 2,
  FaxModeV0 = 6,  // vertical modes 3 ... 9: a1 - b1 = mode - FaxModeV0
};
struct FaxModeEntry {
  uint8_t mode;
  uint8_t length;
};

extern const std::array<FaxRunEntry, 4096> FaxWhiteRuns;
extern const std::array<FaxRunEntry, 8192> FaxBlackRuns;
extern const std::array<FaxModeEntry, 256> FaxModes;
