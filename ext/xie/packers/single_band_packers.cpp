// The single-band packers: plain copies, byte swaps and strided stores
// where the pixel stride is a whole number of the band's units, the shared
// bit placement everywhere else.  Every member writes the whole pitch, its
// pad bits and bytes as zeros.
#include <bit>
#include <cstring>
#include <type_traits>

#include "ext/xie/codecs/fax_technique.h"
#include "ext/xie/packers/bit_placement.h"
#include "ext/xie/packers/packers.h"
#include "ext/xie/packers/pixel_units.h"

// Each packer turns one server line into one client line through one of four templates: whole-unit
// copies, strided stores, bit copies, or bit-by-bit placement for the strides those cannot serve.
// Placement alone can end a line inside a byte, so it reads and leaves carry in the params record,
// and a band's lines must go through the same record in order. The copies and strided stores set
// carry to zero. The two field packers at the end only OR into bytes the caller has cleared. The
// unswapped copies rely on this assertion to put the least significant byte first.
static_assert(std::endian::native == std::endian::little, "server lines hold their units least significant byte first");

namespace {

// Rounds down, so it is exact only for a pitch that is a multiple of 8; Place, which takes other
// pitches, does not use it.
size_t LineBytes(const XiePackerParams *p) { return size_t(p->pitch) / 8; }

// Pixel order matters only where a value crosses a byte: 0xABC at depth 12, fill MSFirst, gives AB
// C0 with pixel MSFirst and BC A0 with pixel LSFirst.
template <typename Unit, bool FillMS, bool PixelMS>
void Place(const uint8_t *src, uint8_t *dst, XiePackerParams *p) {
  // The placer starts from p->carry with bitOffset bits taken and ORs new bits in, so both must
  // describe the end of the previous line.
  XieBitPlacer<FillMS, PixelMS> placer(dst, p);
  int depth = p->depth, pad = p->strideBits - depth;
  uint32_t mask = XieDepthMask(depth);
  for (int32_t x = 0; x < p->width; x++) {
    placer.Put(XieUnitAt<Unit>(src, x) & mask, depth);
    placer.Zeros(pad);
  }
  // Pitch 16 with three pixels at stride 4 gets 4 zero bits; pitch 12 gets none and leaves its
  // half byte in carry.
  placer.End(p, int64_t(p->strideBits) * p->width);
}

// The bytes of a copied line, then zeros up to the pitch.
void PadAfter(uint8_t *dst, size_t written, XiePackerParams *p) {
  // The comparison comes first because the unsigned difference would wrap if written exceeded the
  // line.
  if (LineBytes(p) > written) std::memset(dst + written, 0, LineBytes(p) - written);
  p->carry = 0;
}

// Serves only a stride equal to the unit size, and copies whole units without masking them to the
// depth.
template <typename Unit, bool Swapped>
void CopyUnits(const uint8_t *src, uint8_t *dst, XiePackerParams *p) {
  size_t bytes = sizeof(Unit) * size_t(p->width);
  if constexpr (!Swapped) {
    std::memcpy(dst, src, bytes);
  } else {
    for (int32_t x = 0; x < p->width; x++) {
      auto v = Unit(XieUnitAt<Unit>(src, x));
      // Most significant byte first: 0x1234 is stored as 12 34.
      for (size_t b = 0; b < sizeof(Unit); b++) dst[sizeof(Unit) * x + b] = uint8_t(v >> (8 * (sizeof(Unit) - 1 - b)));
    }
  }
  PadAfter(dst, bytes, p);
}

template <typename Unit, bool Swapped>
void StoreAtStride(const uint8_t *src, uint8_t *dst, XiePackerParams *p) {
  // On a shared line, clearing here would wipe bytes another band has already stored.
  if (!p->sharesLine) std::memset(dst, 0, LineBytes(p));
  for (int32_t x = 0; x < p->width; x++) {
    uint32_t v = XieUnitAt<Unit>(src, x);
    uint8_t *at = dst + p->byteOffset + size_t(x) * p->strideBytes;
    for (size_t b = 0; b < sizeof(Unit); b++) at[b] = uint8_t(v >> (8 * (Swapped ? sizeof(Unit) - 1 - b : b)));
  }
  p->carry = 0;
}

template <bool Reversed>
void CopyBits(const uint8_t *src, uint8_t *dst, XiePackerParams *p) {
  size_t bytes = (size_t(p->width) + 7) / 8;
  if constexpr (Reversed) {
    FaxReverseBitsInto(dst, src, bytes);
  } else {
    std::memcpy(dst, src, bytes);
  }
  // Source bits past the width may be set, so they are cleared: width 13 keeps five bits of the
  // second byte, mask 0x1F or, reversed, 0xF8. A width that fills its last byte must skip this,
  // since a mask for zero bits would erase it.
  if (int used = p->width & 7) dst[bytes - 1] &= uint8_t(Reversed ? 0xFF00 >> used : (1 << used) - 1);
  PadAfter(dst, bytes, p);
}

}  // namespace

void XiePackBitLineCopy(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyBits<false>(s, d, p); }
void XiePackBitLineReversed(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyBits<true>(s, d, p); }
// A one-bit value never crosses a byte, so pixel order has no effect and one member per fill order
// is enough.
void XiePackBitsSpreadLSFirst(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<XieBitUnit, false, false>(s, d, p); }
void XiePackBitsSpreadMSFirst(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<XieBitUnit, true, false>(s, d, p); }

void XiePackByteLineCopy(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyUnits<uint8_t, false>(s, d, p); }
void XiePackBytesAtStride(const uint8_t *s, uint8_t *d, XiePackerParams *p) { StoreAtStride<uint8_t, false>(s, d, p); }
void XiePackBytesFillLSPixelLS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint8_t, false, false>(s, d, p); }
void XiePackBytesFillMSPixelLS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint8_t, true, false>(s, d, p); }
void XiePackBytesFillLSPixelMS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint8_t, false, true>(s, d, p); }
void XiePackBytesFillMSPixelMS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint8_t, true, true>(s, d, p); }

void XiePackPairLineCopy(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyUnits<uint16_t, false>(s, d, p); }
void XiePackPairLineSwapped(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyUnits<uint16_t, true>(s, d, p); }
void XiePackPairsAtStride(const uint8_t *s, uint8_t *d, XiePackerParams *p) { StoreAtStride<uint16_t, false>(s, d, p); }
void XiePackPairsAtStrideSwapped(const uint8_t *s, uint8_t *d, XiePackerParams *p) { StoreAtStride<uint16_t, true>(s, d, p); }
void XiePackPairsFillLSPixelLS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint16_t, false, false>(s, d, p); }
void XiePackPairsFillMSPixelLS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint16_t, true, false>(s, d, p); }
void XiePackPairsFillLSPixelMS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint16_t, false, true>(s, d, p); }
void XiePackPairsFillMSPixelMS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint16_t, true, true>(s, d, p); }

void XiePackQuadLineCopy(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyUnits<uint32_t, false>(s, d, p); }
void XiePackQuadLineSwapped(const uint8_t *s, uint8_t *d, XiePackerParams *p) { CopyUnits<uint32_t, true>(s, d, p); }
void XiePackQuadsAtStride(const uint8_t *s, uint8_t *d, XiePackerParams *p) { StoreAtStride<uint32_t, false>(s, d, p); }
void XiePackQuadsAtStrideSwapped(const uint8_t *s, uint8_t *d, XiePackerParams *p) { StoreAtStride<uint32_t, true>(s, d, p); }
void XiePackQuadsFillLSPixelLS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint32_t, false, false>(s, d, p); }
void XiePackQuadsFillMSPixelLS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint32_t, true, false>(s, d, p); }
void XiePackQuadsFillLSPixelMS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint32_t, false, true>(s, d, p); }
void XiePackQuadsFillMSPixelMS(const uint8_t *s, uint8_t *d, XiePackerParams *p) { Place<uint32_t, true, true>(s, d, p); }

// A set bit turns on the whole field and a clear bit writes nothing, so the field must start as
// zeros.
void XiePackBitsIntoField(const uint8_t *src, uint8_t *dst, XiePackerParams *p) {
  for (int32_t x = 0; x < p->width; x++)
    if (XieUnitAt<XieBitUnit>(src, x)) dst[p->byteOffset + size_t(x) * p->strideBytes] |= p->fieldMask;
}

// The mask keeps a shifted value out of neighbouring fields: value 5, shift 3, mask 0x38 ORs in
// 0x28.
void XiePackBytesIntoField(const uint8_t *src, uint8_t *dst, XiePackerParams *p) {
  for (int32_t x = 0; x < p->width; x++)
    dst[p->byteOffset + size_t(x) * p->strideBytes] |= uint8_t(p->fieldMask & (src[x] << p->fieldShift));
}
