// Point's lookup kernels, one per source and output class: bits to bits by
// the two entries (set, invert, copy or clear), bits to pixels through
// entries 0 and 1, pixels to bits where the entry is not 0, and pixels to
// pixels; byte sources through the expanded table.
#include "ext/xie/process/point_kernels.h"

#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/process/pixel_lines.h"

namespace {

template <int Class>
uint32_t Pixel(const uint8_t *line, uint32_t x) {
  return XiePixelAt(line, Class, x);
}

template <int Source>
uint32_t LookUp(const uint8_t *src, const PointLUT &lut, uint32_t x) {
  if constexpr (Source == ClassIndexByte) return lut.byteTable ? lut.byteTable[src[x]] : lut.Entry(src[x]);
  return lut.Entry(Pixel<Source>(src, x));
}

template <int Source, int Output>
void Lookup(const uint8_t *src, uint8_t *out, const PointLUT &lut, uint32_t first, uint32_t count) {
  if constexpr (Output == ClassIndexBit) {
    XieStoreBitRun(out, first, count, [&](uint32_t x) { return LookUp<Source>(src, lut, x) != 0; });
  } else if constexpr (Source == ClassIndexByte && Output == ClassIndexByte) {
    if (lut.byteTable) {
      const uint32_t *table = lut.byteTable;
      for (size_t x = first, end = size_t(first) + count; x < end; x++) out[x] = uint8_t(table[src[x]]);
      return;
    }
    for (size_t x = first, end = size_t(first) + count; x < end; x++) out[x] = uint8_t(lut.Entry(src[x]));
  } else {
    for (size_t x = first, end = size_t(first) + count; x < end; x++)
      XieSetPixelAt(out, Output, x, LookUp<Source>(src, lut, x));
  }
}

// Bits to bits: the two entries say what becomes of the source.
void BitsToBits(const uint8_t *src, uint8_t *out, const PointLUT &lut, uint32_t first, uint32_t count) {
  bool zero = lut.Entry(0) != 0, one = lut.Entry(1) != 0;
  if (zero && one) return XieSetBits(out, count, first);
  if (!zero && !one) return XieClearBits(out, count, first);
  if (out != src) XieCopyBits(out, src, count, first);
  if (zero) XieInvertBits(out, count, first);
}

template <int Source>
PointKernel Row(int output) {
  switch (output) {
    case ClassIndexBit:
      return Lookup<Source, ClassIndexBit>;
    case ClassIndexByte:
      return Lookup<Source, ClassIndexByte>;
    case ClassIndexPair:
      return Lookup<Source, ClassIndexPair>;
    case ClassIndexQuad:
      return Lookup<Source, ClassIndexQuad>;
    default:
      return nullptr;
  }
}

}  // namespace

PointKernel XiePointKernel(int sourceClass, int outputClass) {
  switch (sourceClass) {
    case ClassIndexBit:
      return outputClass == ClassIndexBit ? BitsToBits : Row<ClassIndexBit>(outputClass);
    case ClassIndexByte:
      return Row<ClassIndexByte>(outputClass);
    case ClassIndexPair:
      return Row<ClassIndexPair>(outputClass);
    case ClassIndexQuad:
      return Row<ClassIndexQuad>(outputClass);
    default:
      return nullptr;
  }
}

void XieExpandByteTable(const PointLUT &lut, uint32_t *table) {
  for (uint32_t v = 0; v < 256; v++) table[v] = lut.Entry(v);
}

uint8_t XieLUTEntryBytes(uint32_t levels) {
  return levels >= 1 && levels <= 256 ? 1 : levels <= 65536 && levels ? 2 : 4;
}
