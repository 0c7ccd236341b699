// Constrain's kernels and their choice: HARD-CLIP limits values to the
// output's levels, CLIP-SCALE maps an input range linearly onto an output
// range.  Integer inputs go through fixed point, floats through single
// floats; every float reaches an integer only after a test that keeps NaN,
// infinities and values past the levels out, and CLIP-SCALE's bounds are
// limited to what the input pixels can hold before they are converted.
#include "ext/xie/process/constrain_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "client_values.h"
#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/technique_definitions.h"

namespace {

template <typename T>
T Load(const uint8_t *line, uint32_t x) {
  T v;
  std::memcpy(&v, line + size_t(x) * sizeof(T), sizeof(T));
  return v;
}
template <typename T>
void Store(uint8_t *line, uint32_t x, uint32_t v) {
  T t = T(v);
  std::memcpy(line + size_t(x) * sizeof(T), &t, sizeof(T));
}
uint32_t WordsOf(uint32_t width) { return (width + 31) / 32; }

// The largest value of a pixel width, and of a band (levels 0: the width's).
uint32_t WidthMaximum(int classIndex) {
  return classIndex == ClassIndexBit    ? 1
         : classIndex == ClassIndexByte ? 0xFF
         : classIndex == ClassIndexPair ? 0xFFFF
                                        : 0xFFFFFFFF;
}
uint32_t BandMaximum(const BandFormat &format, int classIndex) {
  return format.levels ? format.levels - 1 : WidthMaximum(classIndex);
}

// Whole lines of bits.
void ClearLine(const uint8_t *, uint8_t *d, const ConstrainBand *, uint32_t width) {
  std::memset(d, 0, size_t(WordsOf(width)) * 4);
}
void SetLine(const uint8_t *, uint8_t *d, const ConstrainBand *, uint32_t width) {
  std::memset(d, 0xFF, size_t(WordsOf(width)) * 4);
}
void CopyBitLine(const uint8_t *s, uint8_t *d, const ConstrainBand *, uint32_t width) {
  std::memmove(d, s, size_t(WordsOf(width)) * 4);
}
void InvertBitLine(const uint8_t *s, uint8_t *d, const ConstrainBand *, uint32_t width) {
  for (uint32_t w = 0; w < WordsOf(width); w++) {
    uint32_t v = ~XieWordAt(s, w);
    std::memcpy(d + size_t(w) * 4, &v, 4);
  }
}

// Bits to integers: the 0 and 1 outputs are outLow and outHigh.
template <typename Out>
void ExpandBits(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  for (uint32_t x = 0; x < width; x++) Store<Out>(d, x, (s[x / 8] >> (x % 8)) & 1 ? band->outHigh : band->outLow);
}

// Integers and floats to bits, by the side of a threshold.
template <typename In, typename Side>
void ThresholdBits(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width, Side high) {
  XieStoreBitRun(d, 0, width, [&](uint32_t x) { return high(Load<In>(s, x)) ? band->outHigh : band->outLow; });
}
template <typename In>
void HardClipToBits(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  ThresholdBits<In>(s, d, band, width, [](In v) { return v != 0; });
}
void HardClipFloatToBits(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  ThresholdBits<float>(s, d, band, width, [](float v) { return v >= 1.0f; });
}
template <typename In>
void ClipScaleToBits(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  int64_t t = band->low;
  if (band->reversed)
    ThresholdBits<In>(s, d, band, width, [t](In v) { return int64_t(v) <= t; });
  else
    ThresholdBits<In>(s, d, band, width, [t](In v) { return int64_t(v) > t; });
}
void ClipScaleFloatToBits(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  float t = band->thresholdF;
  if (band->reversed)
    ThresholdBits<float>(s, d, band, width, [t](float v) { return v <= t; });
  else
    ThresholdBits<float>(s, d, band, width, [t](float v) { return v > t; });
}

// Integers to integers.
template <typename In, typename Out>
void HardClipInt(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  uint32_t most = band->maximum;
  for (uint32_t x = 0; x < width; x++) Store<Out>(d, x, std::min<uint32_t>(Load<In>(s, x), most));
}
// NaN and values below 0 give 0; the comparison with the maximum is made
// in double, so a maximum of 2^32 - 1 is not rounded up past it.
template <typename Out>
void HardClipFloat(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  double most = band->maximum;
  for (uint32_t x = 0; x < width; x++) {
    double v = Load<float>(s, x);
    Store<Out>(d, x, !(v >= 0) ? 0 : v > most ? band->maximum : uint32_t(v));
  }
}

template <typename In, typename Out>
void ClipScaleInt(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  int64_t low = band->low, high = band->high;
  uint32_t slope = uint32_t(band->slope), offset = band->offset;
  auto scaled = [&](uint32_t v) { return std::min(uint32_t(offset + slope * v) >> band->shift, band->maximum); };
  auto pixel = [&](int64_t v) {
    if (!band->reversed) return v >= high ? band->outHigh : v <= low ? band->outLow : scaled(v);
    return v >= low ? band->outLow : v <= high ? band->outHigh : scaled(v);
  };
  for (uint32_t x = 0; x < width; x++) Store<Out>(d, x, pixel(Load<In>(s, x)));
}
// Between the bounds v x slope + offset, truncated; a result outside the
// output range (NaN included) is limited to it first.
template <typename Out>
void ClipScaleFloat(const uint8_t *s, uint8_t *d, const ConstrainBand *band, uint32_t width) {
  float low = band->lowF, high = band->highF;
  double most = std::max(band->outLow, band->outHigh);
  auto pixel = [&](float v) {
    if (!band->reversed) {
      if (v >= high) return band->outHigh;
      if (v <= low) return band->outLow;
    } else {
      if (v >= low) return band->outLow;
      if (v <= high) return band->outHigh;
    }
    return SaturateToInt<uint32_t>(LimitFloat(double(v * band->slopeF + band->offsetF), 0.0, most, 0.0), 0);
  };
  for (uint32_t x = 0; x < width; x++) Store<Out>(d, x, pixel(Load<float>(s, x)));
}

// Kernel tables by output class index then input class index.
template <typename Out>
constexpr ConstrainKernel HardClipRow[PixelClassIndexCount] = {HardClipFloat<Out>, ExpandBits<Out>,
                                                               HardClipInt<uint8_t, Out>, HardClipInt<uint16_t, Out>,
                                                               HardClipInt<uint32_t, Out>};
template <typename Out>
constexpr ConstrainKernel ClipScaleRow[PixelClassIndexCount] = {ClipScaleFloat<Out>, ExpandBits<Out>,
                                                                ClipScaleInt<uint8_t, Out>, ClipScaleInt<uint16_t, Out>,
                                                                ClipScaleInt<uint32_t, Out>};

// A client bound as a single float (limited to the finite ones).
float SingleOf(double v) { return float(LimitFloat(v, -FLT_MAX, FLT_MAX, 0.0)); }

// The single-float line through (L, out_low) and (H, out_high); flat when
// the two bounds became one float.
void ClipScaleLine(double inHigh, float low, uint32_t outLow, uint32_t outHigh, float *slope, float *offset) {
  float span = SingleOf(inHigh) - low;
  *slope = span != 0 && std::isfinite(span) ? float((double(outHigh) - double(outLow)) / span) : 0.0f;
  if (!std::isfinite(*slope)) *slope = 0;
  *offset = SingleOf(double(outLow) - double(low) * double(*slope));
}

// The outputs for the input values 0 and 1 of a bit band.
void ClipScaleBitOutputs(const ClipScaleParams &clip, uint8_t b, uint32_t *zero, uint32_t *one) {
  float low = SingleOf(clip.inLow[b]), high = SingleOf(clip.inHigh[b]);
  uint32_t outLow = clip.outLow[b], outHigh = clip.outHigh[b];
  if (low == 0 && high == 1) {
    *zero = outLow, *one = outHigh;
    return;
  }
  if (low == 1 && high == 0) {
    *zero = outHigh, *one = outLow;
    return;
  }
  float slope, offset;
  ClipScaleLine(clip.inHigh[b], low, outLow, outHigh, &slope, &offset);
  double most = std::max(outLow, outHigh);
  auto value = [&](float v) {
    if (low < high) {
      if (v <= low) return outLow;
      if (v >= high) return outHigh;
    } else {
      if (v >= low) return outLow;
      if (v <= high) return outHigh;
    }
    return SaturateToInt<uint32_t>(LimitFloat(std::trunc(double(offset + slope * v) + 0.5), 0.0, most, 0.0), 0);
  };
  *zero = value(0), *one = value(1);
}

// A bound for an integer input, truncated, limited to one step past the
// input's values.
int64_t IntegerBound(double v, uint32_t widthMaximum) {
  return int64_t(LimitFloat(std::trunc(v), -1.0, double(widthMaximum) + 1, 0.0));
}

void ChooseClipScaleInt(const ClipScaleParams &clip, uint8_t b, int in, int out, ConstrainBand *r) {
  static constexpr uint8_t Fraction[PixelClassIndexCount] = {0, 0, 22, 14, 6};
  uint32_t inMost = WidthMaximum(in);
  double inLow = LimitFloat(clip.inLow[b], -1.0, double(inMost) + 1, 0.0);
  double inHigh = LimitFloat(clip.inHigh[b], -1.0, double(inMost) + 1, 0.0);
  uint8_t f = Fraction[out];
  r->shift = f;
  r->low = IntegerBound(inLow + 0.5, inMost);
  r->high = IntegerBound(inHigh + 0.5, inMost);
  double quotient = (double(clip.outHigh[b]) - double(clip.outLow[b])) * double(uint64_t(1) << f) / (inHigh - inLow);
  r->slope = inHigh != inLow ? SaturateToInt<int32_t>(quotient, 0) : 0;
  int64_t start = int64_t(inLow);
  r->offset = uint32_t((uint64_t(clip.outLow[b]) << f) + (uint64_t(1) << (f - 1)) - uint64_t(start * r->slope));
  r->kernel = out == ClassIndexByte   ? ClipScaleRow<uint8_t>[in]
              : out == ClassIndexPair ? ClipScaleRow<uint16_t>[in]
                                      : ClipScaleRow<uint32_t>[in];
}

bool ChooseClipScale(const ClipScaleParams &clip, const BandFormat &input, uint8_t b, int in, int out,
                     ConstrainBand *r) {
  r->outLow = clip.outLow[b];
  r->outHigh = clip.outHigh[b];
  r->maximum = std::max(r->outLow, r->outHigh);  // no rounding leaves the output range
  r->reversed = !(clip.inLow[b] < clip.inHigh[b]);
  if (in == ClassIndexBit) {
    uint32_t zero, one;
    ClipScaleBitOutputs(clip, b, &zero, &one);
    if (out != ClassIndexBit) {
      r->outLow = zero, r->outHigh = one;
      r->kernel = out == ClassIndexByte   ? ExpandBits<uint8_t>
                  : out == ClassIndexPair ? ExpandBits<uint16_t>
                                          : ExpandBits<uint32_t>;
    } else {
      r->kernel = input.levels == 1 ? ClearLine
                  : zero == one     ? (zero ? SetLine : ClearLine)
                  : zero            ? InvertBitLine
                                    : CopyBitLine;
    }
    return true;
  }
  if (out == ClassIndexBit) {
    if (r->outLow == r->outHigh) {
      r->kernel = r->outLow ? SetLine : ClearLine;
      return true;
    }
    double mid = (clip.inLow[b] + clip.inHigh[b]) * 0.5;
    r->thresholdF = SingleOf(mid);
    r->low = IntegerBound(mid, WidthMaximum(in));
    static constexpr ConstrainKernel Row[PixelClassIndexCount] = {
        ClipScaleFloatToBits, nullptr, ClipScaleToBits<uint8_t>, ClipScaleToBits<uint16_t>, ClipScaleToBits<uint32_t>};
    r->kernel = Row[in];
    return true;
  }
  if (in != ClassIndexFloat) {
    ChooseClipScaleInt(clip, b, in, out, r);
    return true;
  }
  r->lowF = SingleOf(clip.inLow[b]);
  r->highF = SingleOf(clip.inHigh[b]);
  ClipScaleLine(clip.inHigh[b], r->lowF, r->outLow, r->outHigh, &r->slopeF, &r->offsetF);
  r->kernel = out == ClassIndexByte   ? ClipScaleRow<uint8_t>[0]
              : out == ClassIndexPair ? ClipScaleRow<uint16_t>[0]
                                      : ClipScaleRow<uint32_t>[0];
  return true;
}

bool ChooseHardClip(const BandFormat &input, const BandFormat &output, int in, int out, ConstrainBand *r) {
  r->maximum = BandMaximum(output, out);
  if (out == ClassIndexBit) {
    static constexpr ConstrainKernel Row[PixelClassIndexCount] = {
        HardClipFloatToBits, CopyBitLine, HardClipToBits<uint8_t>, HardClipToBits<uint16_t>, HardClipToBits<uint32_t>};
    r->outLow = 0, r->outHigh = 1;
    r->kernel = output.levels == 1 || (in == ClassIndexBit && input.levels == 1) ? ClearLine : Row[in];
    return true;
  }
  if (in == ClassIndexBit) {
    r->outLow = 0, r->outHigh = input.levels == 1 ? 0 : 1;
  } else if (in == out && BandMaximum(input, in) < r->maximum) {
    r->kernel = nullptr;  // nothing can change: the strips pass
    return true;
  }
  r->kernel = out == ClassIndexByte   ? HardClipRow<uint8_t>[in]
              : out == ClassIndexPair ? HardClipRow<uint16_t>[in]
                                      : HardClipRow<uint32_t>[in];
  return true;
}

}  // namespace

bool XieChooseConstrainKernel(uint16_t technique, const BandFormat &input, const BandFormat &output,
                              const ClipScaleParams *clip, uint8_t band, ConstrainBand *record) {
  *record = ConstrainBand{};
  int in = XieClassIndex(input.dataClass), out = XieClassIndex(output.dataClass);
  if (in < 0 || out <= ClassIndexFloat) return false;
  if (technique == 4) return ChooseHardClip(input, output, in, out, record);
  return technique == 2 && clip && ChooseClipScale(*clip, input, band, in, out, record);
}
