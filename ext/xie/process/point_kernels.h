// The lookups of Point: a LUT band seen as entries of 1, 2 or 4 bytes, and
// kernels by source class and output class that look every pixel of a run
// up, the index limited to the entries the LUT holds (pixel values past a
// band's levels never read past the table).  Byte sources look up through a
// 256-entry table expanded once per run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The entries of one LUT band as they arrived.
struct PointLUT {
  const uint8_t *data;
  uint32_t count;             // entries held (at least 1)
  uint8_t entryBytes;         // 1, 2 or 4
  const uint32_t *byteTable;  // entries 0 .. 255, the index limited; null when not built
  uint32_t Entry(uint64_t index) const {
    uint32_t i = index < count ? uint32_t(index) : count - 1;
    if (entryBytes == 1) return data[i];
    if (entryBytes == 2) {
      uint16_t v;
      std::memcpy(&v, data + size_t(i) * 2, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, data + size_t(i) * 4, 4);
    return v;
  }
};

// Pixels [first, first + count) of src looked up into out (the same line
// for the in-place runs of a process domain).
using PointKernel = void (*)(const uint8_t *src, uint8_t *out, const PointLUT &lut, uint32_t first, uint32_t count);

// The kernel from a source class to an output class (pixel_lines.h class
// indices, bits to quads); null for a class that is not looked up.
PointKernel XiePointKernel(int sourceClass, int outputClass);
// The 256 entries a byte source indexes, each limited to the LUT.
void XieExpandByteTable(const PointLUT &lut, uint32_t *table);
// Bytes of one LUT entry for a LUT of `levels` levels.
uint8_t XieLUTEntryBytes(uint32_t levels);
