// Small routines on canonical pixel lines (whole 32-bit words; bit lines
// least significant bit first, multi-byte pixels least significant byte
// first): bitonal lines expanded to bytes and packed back, runs of bits
// cleared, set, inverted, copied and counted, and runs of pixels of each
// class copied (the parts of a line a process domain leaves alone).
#pragma once
#include <cstdint>

// Pixel x becomes the 0-level or the 1-level byte; whole 32-bit words are
// written (count rounded up to 4 bytes).
uint8_t *XieBitsToBytes(const uint8_t *bits, uint8_t *bytes, uint32_t count, uint8_t zeroLevel, uint8_t oneLevel);
// Pixel x becomes 1 when its byte is at least the threshold; the last word
// is written whole, its bits past count 0.
void XieBytesToBits(const uint8_t *bytes, uint8_t *bits, uint32_t count, uint32_t threshold);

// Bits first .. first + count - 1; the others are left as they are.
void XieClearBits(uint8_t *line, uint32_t count, uint32_t first);
void XieSetBits(uint8_t *line, uint32_t count, uint32_t first);
void XieInvertBits(uint8_t *line, uint32_t count, uint32_t first);
void XieCopyBits(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first);

// Pixels first .. first + count - 1 of the destination take the source's.
void XieCopyBytes(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first);
void XieCopyPairs(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first);
void XieCopyQuads(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first);
void XieCopyUnconstrained(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first);
// By pixel class: unconstrained at 0, then bit, byte, pair, quad.
using XiePixelCopyProc = void (*)(uint8_t *destination, const uint8_t *source, uint32_t count, uint32_t first);
extern const XiePixelCopyProc XiePassThroughCopies[5];
// The copy of a BandFormat class, or null for a class that is not pixels.
XiePixelCopyProc XiePassThroughCopyOf(uint8_t dataClass);

// Consecutive clear (set) bits from bit `from`, stopping before `limit`.
uint32_t XieCountClearBits(const uint8_t *line, uint32_t from, uint32_t limit);
uint32_t XieCountSetBits(const uint8_t *line, uint32_t from, uint32_t limit);
