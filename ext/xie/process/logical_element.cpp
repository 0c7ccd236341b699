// Logical at run time: the sixteen bitwise operators on whole 32-bit words
// of any pixel class (the constant replicated into a word once per start),
// every result limited to the band's levels by the replicated levels - 1
// mask and the padding bits past the line's last pixel cleared; with a
// process domain the source line is copied and the operator applied in
// place to the bit ranges of the runs inside.
#include <algorithm>

#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/flo/process_domain.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

enum LogicalInput { Source1 = 0, Source2 = 1 };

struct LogicalBand;
// Whole words: dst = op(k, src1) over the words of `bits` bits, k the
// pattern or src2's word.
using LogicalKernel = void (*)(uint8_t *dst, const uint8_t *src1, const uint8_t *src2, const LogicalBand *band,
                               uint32_t bits);
// In place on the bits [offset, offset + count) of dst.
using LogicalRunKernel = void (*)(uint8_t *dst, const uint8_t *src2, const LogicalBand *band, uint32_t count,
                                  uint32_t offset);

struct LogicalBand {
  LogicalKernel kernel;
  LogicalRunKernel runKernel;
  uint32_t pattern;    // the constant replicated over a word
  uint32_t levelMask;  // levels - 1 replicated over a word
  uint32_t bits;       // without a domain: bits the kernel covers (src2's width when narrower)
  uint32_t tailBits;   // src1's bits copied from `bits` on
  uint32_t pixelBits;  // bits per pixel
  uint32_t lineBits;   // width x bits per pixel
};

// k the constant or src2, s src1 (the sixteen graphics functions).
template <int Op>
uint32_t Apply(uint32_t k, uint32_t s) {
  switch (Op) {
    case 0:
      return 0;
    case 1:
      return k & s;
    case 2:
      return k & ~s;
    case 3:
      return k;
    case 4:
      return ~k & s;
    case 5:
      return s;
    case 6:
      return k ^ s;
    case 7:
      return k | s;
    case 8:
      return ~(k | s);
    case 9:
      return ~k ^ s;
    case 10:
      return ~s;
    case 11:
      return k | ~s;
    case 12:
      return ~k;
    case 13:
      return ~k | s;
    case 14:
      return ~(k & s);
    default:
      return ~0u;
  }
}

template <int Op>
void WordKernel(uint8_t *dst, const uint8_t *src1, const uint8_t *src2, const LogicalBand *band, uint32_t bits) {
  const uint32_t words = uint32_t((uint64_t(bits) + 31) / 32), mask = band->levelMask, pattern = band->pattern;
  for (uint32_t w = 0; w < words; w++) {
    uint32_t k = src2 ? XieWordAt(src2, w) : pattern, v = Apply<Op>(k, XieWordAt(src1, w)) & mask;
    std::memcpy(dst + size_t(w) * 4, &v, 4);
  }
}

template <int Op>
void RunKernel(uint8_t *dst, const uint8_t *src2, const LogicalBand *band, uint32_t count, uint32_t offset) {
  const uint32_t mask = band->levelMask, pattern = band->pattern;
  XieMapBitWords(dst, offset, count,
                 [&](uint32_t w, uint32_t v) { return Apply<Op>(src2 ? XieWordAt(src2, w) : pattern, v) & mask; });
}

template <int... Ops>
struct KernelTables {
  static constexpr LogicalKernel words[] = {WordKernel<Ops>...};
  static constexpr LogicalRunKernel runs[] = {RunKernel<Ops>...};
};
using Tables = KernelTables<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>;

LogicalBand *BandsOf(FloElement *element) { return static_cast<LogicalBand *>(element->runPrivate->priv); }
bool HasSource2(const FloElement *element) { return XieField16(element, FieldSource2) != 0; }
bool HasDomain(const FloElement *element) { return XieField16(element, FieldDomainTag) != 0; }
uint8_t BandMaskOf(const FloElement *element) { return element->definition[FieldBandMask] & XieBandsOf(element); }

int LogicalCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(LogicalBand) * 3), true, false);
}

// Without a domain: the kernel over whole words, src1's bits past src2's
// width, and the padding cleared.
void WholeLine(uint8_t *d, const uint8_t *s1, const uint8_t *s2, const LogicalBand &band, uint32_t pitchBits) {
  band.kernel(d, s1, s2, &band, band.bits);
  if (band.tailBits) XieCopyBits(d, s1, band.tailBits, band.bits);
  if (pitchBits > band.lineBits) XieClearBits(d, pitchBits - band.lineBits, band.lineBits);
}

// With a domain: src1's line, then the operator on the runs inside (up to
// the narrower width with src2).
bool DomainLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, uint8_t *d, const uint8_t *s1,
                const uint8_t *s2, const LogicalBand &band, uint32_t narrow) {
  if (d != s1) std::memcpy(d, s1, out->pitch);
  return XieWalkDomainRuns(
      flo, ep, out,
      [&](uint32_t x, uint32_t n) {
        uint32_t inside = x < narrow ? std::min(n, narrow - x) : 0;
        if (inside) band.runKernel(d, s2, &band, inside * band.pixelBits, x * band.pixelBits);
      },
      [](uint32_t, uint32_t) {});
}

int LogicalActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const LogicalBand *bands = BandsOf(element);
  bool domain = HasDomain(element), pair = HasSource2(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    const LogicalBand &band = bands[b];
    if (!band.kernel) continue;
    ElementBandState *out = &ep->outputs[b], *src1 = &ep->inputs[Source1].bands[b];
    uint32_t pitchBits = out->format->pitch, width = out->format->width;
    if (!pair) {
      XieProcessLines(flo, ep, src1, out, [&](uint8_t *d, const uint8_t *s) {
        if (domain) return DomainLine(flo, ep, out, d, s, nullptr, band, width);
        WholeLine(d, s, nullptr, band, pitchBits);
        return true;
      });
      continue;
    }
    ElementBandState *src2 = &ep->inputs[Source2].bands[b];
    uint32_t narrow = std::min(width, src2->format->width);
    SourcesEnd end =
        XieProcessLinePairs(flo, ep, src1, src2, out, [&](uint8_t *d, const uint8_t *s1, const uint8_t *s2) {
          if (domain) return DomainLine(flo, ep, out, d, s1, s2, band, narrow);
          WholeLine(d, s1, s2, band, pitchBits);
          return true;
        });
    XieEndSourcePair(flo, ep, end, src1, src2);
  }
  if (domain) XieSkipUnwalkedDomainLines(flo, ep, BandMaskOf(element));
  return 1;
}

// The constant c as a level, replicated over a word by the band's pixel
// size.
uint32_t PatternOf(double constant, uint32_t levels) {
  uint32_t c = XieConstantToLevel(constant, levels);
  if (levels == 2) return c ? ~0u : 0;
  if (levels >= 3 && levels <= 256) return (c & 0xFF) * 0x01010101u;
  if (levels >= 257 && levels <= 65536) return (c & 0xFFFF) * 0x00010001u;
  return c & 0xFFFFFF;
}

uint32_t LevelMaskOf(const BandFormat &format) {
  uint32_t top = format.levels - 1;
  switch (format.dataClass) {
    case BandClassByte:
      return (top & 0xFF) * 0x01010101u;
    case BandClassPair:
      return (top & 0xFFFF) * 0x00010001u;
    case BandClassQuad:
      return top;
    default:
      return ~0u;  // bits, and floats taken as their bit patterns
  }
}

bool SetUpBand(FloElement *element, LogicalBand &band, uint8_t b, bool pair, bool domain, double constant) {
  const BandFormat &out = element->outFormats[b];
  uint8_t op = element->definition[FieldOperator];
  if (!IsPixelClass(out.dataClass) || op > 15) return false;
  band.kernel = Tables::words[op];
  band.runKernel = Tables::runs[op];
  band.levelMask = LevelMaskOf(out);
  band.pixelBits = out.stride;
  band.lineBits = uint32_t(std::min<uint64_t>(uint64_t(out.width) * out.stride, out.pitch));
  band.bits = out.pitch;
  if (!pair) {
    band.pattern = PatternOf(constant, out.levels);
  } else if (!domain) {
    uint64_t narrow = uint64_t(element->inputs[Source2].formats[b].width) * out.stride;
    if (narrow < band.lineBits) {
      band.bits = uint32_t(narrow);
      band.tailBits = out.pitch - band.bits;
    }
  }
  return true;
}

int LogicalInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  LogicalBand *bands = BandsOf(element);
  uint8_t mask = BandMaskOf(element);
  bool pair = HasSource2(element), domain = HasDomain(element);
  const auto *params = XieParams<ConstantParams>(element);
  for (uint8_t b = 0; b < 3; b++) {
    bands[b] = LogicalBand{};
    if (b < element->bandCount && (mask & (1u << b)) &&
        !SetUpBand(element, bands[b], b, pair, domain, pair ? 0 : params->constant[b])) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
  }
  if (!XieInitInputBands(flo, element, &ep->inputs[Source1], 0, 1, mask, uint8_t(~mask & 0x7))) return 0;
  if (!mask) return 1;
  if (pair && !XieInitInputBands(flo, element, &ep->inputs[Source2], 0, 1, mask, 0)) return 0;
  if (!XieInitProcessDomain(flo, element, XieField16(element, FieldDomainTag),
                            int32_t(XieField32(element, FieldDomainX)), int32_t(XieField32(element, FieldDomainY)),
                            mask))
    return 0;
  return XieInitOutputBands(flo, element, 0, domain ? Source1 : -1);
}

int LogicalReset(Photoflo *flo, FloElement *element) {
  XieResetProcessDomain(element);
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieLogicalOps = {
    .create = LogicalCreate,
    .initialize = LogicalInitialize,
    .activate = LogicalActivate,
    .reset = LogicalReset,
    .destroy = XieDestroyElement,
};
