// The uncompressed layouts read into canonical lines.  Every routine gives
// the values of the one field rule (XieReadStreamField); the byte-aligned
// ones only move whole bytes where that rule allows it.  Orders and output
// widths are template parameters, so a routine's loop holds no test of
// them.
#include "ext/xie/flo/uncompressed_unpack.h"

#include <cstring>

#include "client_values.h"

namespace {

// The branch for 32 and above is needed because shifting a 32-bit value by its full width is
// undefined. LowBits(3) is 7.
constexpr uint32_t LowBits(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// The field rule with the orders fixed.
template <bool FillMS, bool PixelMS>
inline uint32_t Field(const uint8_t *stream, uint64_t bit, uint32_t bits) {
  // Each turn takes what the field has in one byte, at most 8 bits, so a field may start and end
  // anywhere. Five bits at bit 6 of the bytes 0x02 0x60 under MSFirst fill give the chunks 2 and
  // 3. With MSFirst pixels the value is 2 << 3 | 3 = 19, otherwise 2 | 3 << 2 = 14. A field of 0
  // bits reads nothing and gives 0.
  uint32_t value = 0, low = 0;
  while (bits) {
    uint32_t byte = stream[bit >> 3], offset = uint32_t(bit & 7);
    uint32_t take = bits < 8 - offset ? bits : 8 - offset;
    uint32_t chunk = (FillMS ? byte >> (8 - offset - take) : byte >> offset) & LowBits(take);
    if (PixelMS) {
      value = (take >= 32 ? 0 : value << take) | chunk;
    } else {
      value |= chunk << low;
      low += take;
    }
    bit += take;
    bits -= take;
  }
  return value;
}

// Canonical writers: bits least significant first, multi-byte pixels
// least significant byte first.
struct BitOut {
  static void Put(uint8_t *line, uint32_t x, uint32_t v) {
    // Only the one bit is replaced, so pixels already written to the same byte survive. Pixel 10
    // is bit 2 of byte 1.
    uint8_t bit = uint8_t(1u << (x & 7));
    line[x >> 3] = uint8_t((line[x >> 3] & ~bit) | (v & 1 ? bit : 0));
  }
};
struct ByteOut {
  static void Put(uint8_t *line, uint32_t x, uint32_t v) { line[x] = uint8_t(v); }
};
struct PairOut {
  // The bytes are stored one by one, so the result does not depend on the host's byte order or on
  // the line's alignment: 0x0ABC becomes BC 0A.
  static void Put(uint8_t *line, uint32_t x, uint32_t v) {
    line[2 * x] = uint8_t(v);
    line[2 * x + 1] = uint8_t(v >> 8);
  }
};
struct QuadOut {
  static void Put(uint8_t *line, uint32_t x, uint32_t v) {
    for (int k = 0; k < 4; k++) line[4 * x + k] = uint8_t(v >> (8 * k));
  }
};

template <bool FillMS, bool PixelMS, typename Out>
void GeneralSingle(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t bitOffset, uint32_t depth,
                   uint32_t stride) {
  // The position is kept in 64 bits because width times stride can pass 32. Stepping by stride
  // rather than depth skips the padding between pixels.
  uint64_t bit = bitOffset;
  for (uint32_t x = 0; x < width; x++, bit += stride) Out::Put(dst, x, Field<FillMS, PixelMS>(src, bit, depth));
}

// Whole-byte pixels: the pixel's first ceil(depth / 8) bytes, the last one
// holding only the field's remaining bits.
template <bool FillMS, bool PixelMS, int Bytes, typename Out>
void AlignedSingle(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t bitOffset, uint32_t depth,
                   uint32_t stride) {
  // The division drops odd bits, so this routine is right only for a bitOffset and a stride that
  // are multiples of 8.
  const uint8_t *at = src + bitOffset / 8;
  // Depth 12 in two bytes leaves 4 bits for the last one, and depth 24 in three leaves 8. Depth
  // must need exactly Bytes bytes, or the subtraction gives a wrong count.
  const uint32_t step = stride / 8, lastBits = depth - 8 * (Bytes - 1);
  for (uint32_t x = 0; x < width; x++, at += step) {
    uint32_t value = 0;
    for (int k = 0; k < Bytes; k++) {
      uint32_t bits = k == Bytes - 1 ? lastBits : 8;
      // Under MSFirst fill a partial last byte holds its bits at the high end, hence the shift.
      // For depth 12 the bytes AB C0 give the chunks 0xAB and 0xC, which make 0xABC with MSFirst
      // pixels and 0xCAB otherwise.
      uint32_t chunk = (FillMS ? uint32_t(at[k]) >> (8 - bits) : uint32_t(at[k])) & LowBits(bits);
      value = PixelMS ? value << bits | chunk : value | chunk << (8 * k);
    }
    Out::Put(dst, x, value);
  }
}

// A field that fills one whole byte reads the same under either fill or pixel order, so a plain
// copy will do. The unnamed parameters keep the signature shared by the single-band routines.
void CopyBytes(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t bitOffset, uint32_t, uint32_t) {
  std::memcpy(dst, src + bitOffset / 8, width);
}

// Used when the stream's low byte comes first, which is already the canonical layout of a pair.
void CopyPairs(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t bitOffset, uint32_t, uint32_t) {
  std::memcpy(dst, src + bitOffset / 8, size_t(width) * 2);
}

// Bit lines in whole bytes: copied, or each byte's bits reversed; the
// bits past the width are cleared.
template <bool FillMS>
void AlignedBits(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t bitOffset, uint32_t, uint32_t) {
  const uint8_t *at = src + bitOffset / 8;
  uint64_t bytes = PaddedBits(CheckedSize(width), 8).value() / 8;
  for (uint64_t i = 0; i < bytes; i++) {
    uint8_t b = at[i];
    // The first pixel is bit 7 under MSFirst fill but bit 0 in a canonical line. Swapping nibbles,
    // then bit pairs, then single bits reverses the byte: 0x01 goes through 0x10 and 0x40 to 0x80.
    if (FillMS) {
      b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
      b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
      b = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
    }
    dst[i] = b;
  }
  // A width of 13 keeps the low 5 bits of the second byte. The test matters: at a multiple of 8
  // the mask would be 0 and wipe the last byte, and at width 0 there is no last byte.
  if (width % 8) dst[bytes - 1] &= uint8_t(LowBits(width % 8));
}

// Turns the run-time orders into one of four instantiations, so they are tested once at selection
// and not for each pixel.
template <typename Out>
XieSingleUnpack General(bool fillMS, bool pixelMS) {
  if (fillMS) return pixelMS ? GeneralSingle<true, true, Out> : GeneralSingle<true, false, Out>;
  return pixelMS ? GeneralSingle<false, true, Out> : GeneralSingle<false, false, Out>;
}

template <int Bytes, typename Out>
XieSingleUnpack Aligned(bool fillMS, bool pixelMS) {
  if (fillMS) return pixelMS ? AlignedSingle<true, true, Bytes, Out> : AlignedSingle<true, false, Bytes, Out>;
  return pixelMS ? AlignedSingle<false, true, Bytes, Out> : AlignedSingle<false, false, Bytes, Out>;
}

template <bool FillMS, bool PixelMS>
void GeneralTriple(const uint8_t *src, uint8_t *const dst[3], uint32_t width, uint32_t bitOffset,
                   const uint8_t depths[3], uint32_t stride) {
  // Marks the start of the pixel, while `at` walks its three adjacent fields. Depths 5, 6 and 5
  // are read at bits 0, 5 and 11, and the next pixel starts at stride whatever the depths add up
  // to.
  uint64_t bit = bitOffset;
  for (uint32_t x = 0; x < width; x++, bit += stride) {
    uint64_t at = bit;
    for (int i = 0; i < 3; i++) {
      uint32_t v = Field<FillMS, PixelMS>(src, at, depths[i]);
      at += depths[i];
      // Each band picks its own writer by depth, so one pixel can feed lines of different layouts.
      // PairOut keeps 16 bits at most.
      if (depths[i] == 1)
        BitOut::Put(dst[i], x, v);
      else if (depths[i] <= 8)
        ByteOut::Put(dst[i], x, v);
      else
        PairOut::Put(dst[i], x, v);
    }
  }
}

void FieldPairs(const uint8_t *src, uint8_t *dst, uint32_t width, const XieFieldPlace &p) {
  const uint8_t *at = src + p.byteOffset;
  for (uint32_t x = 0; x < width; x++, at += p.byteStride) {
    // With swap the first stream byte is the high one: 12 34 reads as 0x1234, without it as
    // 0x3412.
    uint32_t v = p.swap ? uint32_t(at[0]) << 8 | at[1] : uint32_t(at[1]) << 8 | at[0];
    PairOut::Put(dst, x, v);
  }
}

void FieldBytes(const uint8_t *src, uint8_t *dst, uint32_t width, const XieFieldPlace &p) {
  const uint8_t *at = src + p.byteOffset;
  for (uint32_t x = 0; x < width; x++, at += p.byteStride) dst[x] = *at;
}

void FieldMaskedBytes(const uint8_t *src, uint8_t *dst, uint32_t width, const XieFieldPlace &p) {
  const uint8_t *at = src + p.byteOffset;
  for (uint32_t x = 0; x < width; x++, at += p.byteStride) dst[x] = uint8_t((*at & p.mask) >> p.shift);
}

void FieldBits(const uint8_t *src, uint8_t *dst, uint32_t width, const XieFieldPlace &p) {
  const uint8_t *at = src + p.byteOffset;
  // The mask alone decides the pixel, so the place's shift is not used here. Output is packed
  // eight pixels to a byte.
  for (uint32_t x = 0; x < width; x++, at += p.byteStride) BitOut::Put(dst, x, (*at & p.mask) ? 1 : 0);
}

}  // namespace

// Any order value other than StreamMSFirst is taken as least significant first, here and in the
// choosers below.
uint32_t XieReadStreamField(const uint8_t *stream, uint64_t bit, uint32_t bits, uint8_t fillOrder, uint8_t pixelOrder) {
  bool fillMS = fillOrder == StreamMSFirst, pixelMS = pixelOrder == StreamMSFirst;
  if (fillMS) return pixelMS ? Field<true, true>(stream, bit, bits) : Field<true, false>(stream, bit, bits);
  return pixelMS ? Field<false, true>(stream, bit, bits) : Field<false, false>(stream, bit, bits);
}

XieSingleUnpack XieChooseSingleUnpack(uint32_t depth, uint32_t stride, uint32_t leftPad, uint32_t pitch,
                                      uint8_t fillOrder, uint8_t pixelOrder) {
  bool fillMS = fillOrder == StreamMSFirst, pixelMS = pixelOrder == StreamMSFirst;
  // `lines` means that every line starts on a byte boundary, `bytes` that every pixel does too.
  bool lines = leftPad % 8 == 0 && pitch % 8 == 0, bytes = lines && stride % 8 == 0;
  // Callers must be ready for null, the answer for a depth no routine handles.
  if (depth == 0 || depth > 24) return nullptr;
  if (depth == 1) {
    // A 1-bit field has no pixel order, so only the fill order selects the routine.
    if (lines && stride == 1) return fillMS ? AlignedBits<true> : AlignedBits<false>;
    return General<BitOut>(fillMS, pixelMS);
  }
  if (depth <= 8) {
    if (!bytes) return General<ByteOut>(fillMS, pixelMS);
    return depth == 8 && stride == 8 ? CopyBytes : Aligned<1, ByteOut>(fillMS, pixelMS);
  }
  if (depth <= 16) {
    if (!bytes) return General<PairOut>(fillMS, pixelMS);
    // MSFirst pixels of 16 bits need their bytes exchanged, so they take the aligned loop instead
    // of the copy.
    return depth == 16 && stride == 16 && !pixelMS ? CopyPairs : Aligned<2, PairOut>(fillMS, pixelMS);
  }
  if (!bytes) return General<QuadOut>(fillMS, pixelMS);
  // Depths 17 to 24 span three stream bytes but are written as four, the top one 0.
  return Aligned<3, QuadOut>(fillMS, pixelMS);
}

XieTripleUnpack XieChooseTripleUnpack(uint8_t fillOrder, uint8_t pixelOrder) {
  bool fillMS = fillOrder == StreamMSFirst, pixelMS = pixelOrder == StreamMSFirst;
  if (fillMS) return pixelMS ? GeneralTriple<true, true> : GeneralTriple<true, false>;
  return pixelMS ? GeneralTriple<false, true> : GeneralTriple<false, false>;
}

// Picks a separate routine and place for each band when every field lies in whole bytes or inside
// one byte. False means no such layout fits, and `places` may have been filled in by then, so
// neither array is to be used.
bool XieChooseFieldUnpacks(const uint8_t depths[3], uint32_t leftPad, uint32_t stride, uint8_t fillOrder,
                           uint8_t pixelOrder, XieFieldUnpack routines[3], XieFieldPlace places[3]) {
  if (leftPad % 8 || stride % 8) return false;
  const uint8_t base = uint8_t(leftPad / 8);
  const bool fillMS = fillOrder == StreamMSFirst;
  auto all = [&](uint8_t d) { return depths[0] == d && depths[1] == d && depths[2] == d; };
  for (int i = 0; i < 3; i++)
    places[i] = XieFieldPlace{.byteStride = stride / 8, .byteOffset = base, .mask = 0, .shift = 0, .swap = 0};
  if (all(16)) {
    for (int i = 0; i < 3; i++) {
      routines[i] = FieldPairs;
      places[i].byteOffset = uint8_t(base + 2 * i);
      // Only fields of more than one byte depend on the pixel order, so this is the one case that
      // reads it.
      places[i].swap = pixelOrder == StreamMSFirst;
    }
    return true;
  }
  if (all(8)) {
    for (int i = 0; i < 3; i++) {
      routines[i] = FieldBytes;
      places[i].byteOffset = uint8_t(base + i);
    }
    return true;
  }
  if (all(4)) {
    // Two nibbles in the first byte, the third in the second; the first
    // stream bits are the low nibble under LSFirst fill, the high under
    // MSFirst.
    const uint8_t first = fillMS ? 4 : 0, second = fillMS ? 0 : 4;
    const uint8_t shifts[3] = {first, second, first};
    for (int i = 0; i < 3; i++) {
      routines[i] = FieldMaskedBytes;
      // Only the third field moves on to the next byte, where it takes the position the first
      // field has in its own.
      places[i].byteOffset = uint8_t(base + (i == 2));
      places[i].shift = shifts[i];
      places[i].mask = uint8_t(0x0F << shifts[i]);
    }
    return true;
  }
  // Depths 5, 6 and 5, for example, end here, since a field would cross a byte boundary.
  if (uint32_t(depths[0]) + depths[1] + depths[2] > 8) return false;
  // All three in the first byte, consecutive in fill order.
  uint32_t used = 0;
  for (int i = 0; i < 3; i++) {
    // Depths 3, 3 and 2 get the shifts 5, 2, 0 and masks 0xE0, 0x1C, 0x03 under MSFirst fill, and
    // the shifts 0, 3, 6 and masks 0x07, 0x38, 0xC0 otherwise.
    uint32_t shift = fillMS ? 8 - used - depths[i] : used;
    used += depths[i];
    // A band of depth 1 must come out as a bit line, not as a byte for each pixel.
    routines[i] = depths[i] == 1 ? FieldBits : FieldMaskedBytes;
    places[i].shift = uint8_t(shift);
    places[i].mask = uint8_t(LowBits(depths[i]) << shift);
  }
  return true;
}
