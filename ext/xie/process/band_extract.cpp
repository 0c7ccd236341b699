// BandExtract at run time: one band as a weighted sum of three plus a bias.
// Floats are summed in single precision.  Constrained data is summed in
// integers: per band a table of products (scaled by 64) or a shift when the
// weight is a power of two, added into one accumulator per output pixel and
// stored limited to the output's levels; three power-of-two weights on
// bytes that cannot leave the levels are summed four pixels to a word.
// Weights whose sums could pass 2^25 are refused, so that the scaled sums
// fit 32 bits; they are added as unsigned words, whose wrap-around leaves
// the final sum exact.
#include <cmath>

#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

constexpr double SumLimit = 33554432.0;  // 2^25
constexpr uint32_t FractionBits = 6;

struct BandExtractState {
  uint32_t bias;  // trunc(bias) on the all-shift path, trunc(bias x 64) otherwise; replicated for four pixels
  float floatBias;
  float floatCoefficient[3];
  uint32_t *table[3];       // 2^depth entries, or null
  uint32_t *accumulator;    // one word per output pixel
  uint32_t maskOrShift[3];  // the table's index mask, or the shift count
  uint8_t read;             // the source bands read
  uint8_t add;              // the bands added into the sum
  uint8_t clamp;            // sums can leave 0 .. levels - 1
  uint8_t allShifts;        // every weight a power of two: no tables, no fixed point
  uint8_t fourPixels;       // bytes summed four to a word
};

BandExtractState *StateOf(FloElement *element) { return static_cast<BandExtractState *>(element->runPrivate->priv); }

int BandExtractCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(BandExtractState)), false, true);
}

void FreeBuffers(BandExtractState *state) {
  for (uint32_t *&table : state->table) table = XieCountedFree(table);
  state->accumulator = XieCountedFree(state->accumulator);
}

// -1 for a weight of 0, log2 of a whole positive power of two on a band of
// more than two levels, else -2 (a table).
int ShiftClassOf(float coefficient, uint32_t levels) {
  if (coefficient == 0) return -1;
  int exponent;
  double mantissa = std::frexp(double(coefficient), &exponent);
  bool power = coefficient >= 1 && mantissa == 0.5 && exponent - 1 <= 24;
  return power && levels > 2 ? exponent - 1 : -2;
}

int Refuse(Photoflo *flo, FloElement *element, double sum) {
  XieSetElementFloValueError(flo, element, uint32_t(SaturateToInt<int32_t>(std::trunc(sum), 0)));
  return 0;
}

// The three bands' pixels, scaled, added into the accumulator.
void AddBand(uint32_t *acc, const uint8_t *line, int classIndex, uint32_t width, const uint32_t *table,
             uint32_t maskOrShift) {
  for (uint32_t x = 0; x < width; x++) {
    uint32_t v = XiePixelAt(line, classIndex, x);
    acc[x] += table ? table[v & maskOrShift] : v << maskOrShift;
  }
}

void Store(uint8_t *out, int classIndex, const uint32_t *acc, uint32_t width, uint32_t levels,
           const BandExtractState &state) {
  if (classIndex == ClassIndexBit) {
    XieStoreBitRun(out, 0, width, [&](uint32_t x) { return int32_t(acc[x]) > 0; });
    return;
  }
  uint32_t shift = state.allShifts ? 0 : FractionBits;
  int64_t top = int64_t(levels) - 1;
  for (uint32_t x = 0; x < width; x++) {
    int64_t v = int32_t(acc[x]) >> shift;
    XieSetPixelAt(out, classIndex, x, uint32_t(v < 0 ? 0 : v > top ? top : v));
  }
}

// Bytes with three shifts and no limit: each word of four pixels at once
// (every term and sum below 256, each pixel masked to its levels).
void FourPixels(uint8_t *out, uint8_t *const *lines, const FloElement *element, const BandExtractState &state,
                uint32_t width) {
  uint32_t masks[3];
  for (int b = 0; b < 3; b++) masks[b] = ((element->inputs[0].formats[b].levels - 1) & 0xFF) * 0x01010101u;
  for (uint32_t w = 0, words = (width + 3) / 4; w < words; w++) {
    uint32_t v = state.bias;
    for (int b = 0; b < 3; b++) v += (XieWordAt(lines[b], w) & masks[b]) << state.maskOrShift[b];
    std::memcpy(out + size_t(w) * 4, &v, 4);
  }
}

void FloatLine(uint8_t *out, uint8_t *const *lines, const BandExtractState &state, uint32_t width) {
  for (uint32_t x = 0; x < width; x++) {
    float s[3];
    for (int b = 0; b < 3; b++) std::memcpy(&s[b], lines[b] + size_t(x) * 4, 4);
    float v = state.floatBias +
              (state.floatCoefficient[0] * s[0] + state.floatCoefficient[1] * s[1] + state.floatCoefficient[2] * s[2]);
    std::memcpy(out + size_t(x) * 4, &v, 4);
  }
}

void ExtractLine(FloElement *element, const BandExtractState &state, uint8_t *out, uint8_t *const *lines,
                 const BandFormat &format) {
  if (element->inputs[0].formats[0].dataClass == BandClassUnconstrained)
    return FloatLine(out, lines, state, format.width);
  if (state.fourPixels) return FourPixels(out, lines, element, state, format.width);
  for (uint32_t x = 0; x < format.width; x++) state.accumulator[x] = state.bias;
  for (int b = 0; b < 3; b++)
    if (state.add & (1u << b))
      AddBand(state.accumulator, lines[b], XieClassIndex(element->inputs[0].formats[b].dataClass), format.width,
              state.table[b], state.maskOrShift[b]);
  Store(out, XieClassIndex(format.dataClass), state.accumulator, format.width, format.levels, state);
}

int BandExtractActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  BandExtractState *state = StateOf(element);
  ElementBandState *out = &ep->outputs[0], *src[3];
  uint8_t *lines[3] = {};
  int count = 0;
  for (uint8_t b = 0; b < 3; b++) {
    if (!(state->read & (1u << b))) continue;
    src[count] = &ep->inputs[0].bands[b];
    lines[b] = XieCurrentSrcLine(flo, ep, src[count++]);
  }
  auto present = [&] {
    for (uint8_t b = 0; b < 3; b++)
      if ((state->read & (1u << b)) && !lines[b]) return false;
    return true;
  };
  uint8_t *d = present() ? XieCurrentDestLine(flo, ep, out) : nullptr;
  while (d && present() && !FloFailed(flo)) {
    ExtractLine(element, *state, d, lines, *out->format);
    for (uint8_t b = 0; b < 3; b++)
      if (state->read & (1u << b)) lines[b] = XieNextSrcLine(flo, ep, &ep->inputs[0].bands[b]);
    d = XieNextDestLine(flo, ep, out);
  }
  for (int i = 0; i < count; i++) XieReleaseSrcLines(flo, ep, src[i]);
  return 1;
}

// The integer path: the range check, each band's shift or table, the bias
// and how sums are stored.
int SetUpIntegers(Photoflo *flo, FloElement *element, BandExtractState *state) {
  const auto *params = XieParams<BandExtractParams>(element);
  const ElementInput &src = element->inputs[0];
  const BandFormat &out = element->outFormats[0];
  float c[3], bias = XieConstantToSingle(params->bias);
  double hi = bias, lo = bias;
  int shift[3];
  for (int b = 0; b < 3; b++) {
    c[b] = XieConstantToSingle(params->coefficient[b]);
    double term = double(c[b]) * (double(src.formats[b].levels) - 1);
    (c[b] >= 0 ? hi : lo) += term;
    shift[b] = ShiftClassOf(c[b], src.formats[b].levels);
  }
  if (hi >= SumLimit) return Refuse(flo, element, hi);
  if (lo <= -SumLimit) return Refuse(flo, element, lo);
  uint8_t sourceClass = src.formats[0].dataClass;
  bool sameClass = src.formats[1].dataClass == sourceClass && src.formats[2].dataClass == sourceClass;
  bool direct =
      sameClass && (sourceClass == BandClassByte || sourceClass == BandClassPair) && out.dataClass != BandClassBit;
  state->clamp = lo < 0 || hi >= double(out.levels);
  state->allShifts = direct && shift[0] >= 0 && shift[1] >= 0 && shift[2] >= 0;
  double scaledBias = state->allShifts ? std::trunc(params->bias) : std::trunc(params->bias * 64);
  state->bias = uint32_t(SaturateToInt<int32_t>(scaledBias, 0));
  bool powerOfTwoLevels = true;
  for (int b = 0; b < 3; b++) powerOfTwoLevels &= (src.formats[b].levels & (src.formats[b].levels - 1)) == 0;
  state->fourPixels = state->allShifts && !state->clamp && sourceClass == BandClassByte &&
                      out.dataClass == BandClassByte && powerOfTwoLevels;
  if (state->fourPixels) state->bias = (state->bias & 0xFF) * 0x01010101u;
  for (int b = 0; b < 3; b++) {
    const BandFormat &f = src.formats[b];
    if (shift[b] == -1 && !direct) continue;
    state->add |= uint8_t(1u << b);
    if (shift[b] >= 0 && (state->allShifts || !direct)) {
      state->maskOrShift[b] = uint32_t(shift[b]) + (state->allShifts ? 0 : FractionBits);
      continue;
    }
    uint32_t size = 1u << f.depth;
    state->table[b] = static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(size) * 4));
    if (!state->table[b]) return 0;
    for (uint32_t j = 0; j < f.levels && j < size; j++)
      state->table[b][j] = uint32_t(SaturateToInt<int64_t>(std::trunc(double(c[b]) * j * 64), 0));
    state->maskOrShift[b] = size - 1;
  }
  // Every weight 0 off the direct path: band 0 still paces the lines, and
  // every pixel is the bias.
  state->read = state->add ? state->add : 1;
  if (!state->fourPixels) {
    state->accumulator =
        static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(element->outFormats[0].width) * 4));
    if (!state->accumulator) return 0;
  }
  return 1;
}

int BandExtractInitialize(Photoflo *flo, FloElement *element) {
  BandExtractState *state = StateOf(element);
  FreeBuffers(state);
  *state = BandExtractState{};
  const ElementInput &src = element->inputs[0];
  if (src.formats[0].dataClass == BandClassUnconstrained) {
    const auto *params = XieParams<BandExtractParams>(element);
    for (int b = 0; b < 3; b++) state->floatCoefficient[b] = XieConstantToSingle(params->coefficient[b]);
    state->floatBias = XieConstantToSingle(params->bias);
    state->read = 0x7;
  } else if (!SetUpIntegers(flo, element, state)) {
    return 0;
  }
  ElementPrivate *ep = element->runPrivate;
  return XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, state->read, 0) &&
         XieInitOutputBands(flo, element, 0, -1);
}

int BandExtractReset(Photoflo *flo, FloElement *element) {
  if (element->runPrivate) FreeBuffers(StateOf(element));
  return XieResetElement(flo, element);
}

int BandExtractDestroy(Photoflo *flo, FloElement *element) {
  if (element->runPrivate) FreeBuffers(StateOf(element));
  return XieDestroyElement(flo, element);
}

}  // namespace

const ElementOps XieBandExtractOps = {
    .create = BandExtractCreate,
    .initialize = BandExtractInitialize,
    .activate = BandExtractActivate,
    .reset = BandExtractReset,
    .destroy = BandExtractDestroy,
};
