// The folding of a colour conversion into one matrix: the technique's rows
// (CIE matrices with their white point, YCbCr and YCC from their luma
// values), then the levels of the input and output bands, the offsets and
// the fixed-point form.  Everything is done in double; the fixed-point
// values are limited to 32 bits and the kernels sum in 64, so no client
// matrix can overflow them.
#include <algorithm>
#include <cmath>

#include "client_values.h"
#include "ext/xie/process/convert_rgb.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/technique_definitions.h"

namespace {

enum ColorTechnique : uint16_t { CIELab = 2, CIEXYZ = 4, YCbCr = 6, YCC = 8 };
// The same number may stand in several of these enums, since each is compared with the number of a
// different technique entry.
enum WhiteAdjust : uint16_t { WhiteNone = 1, WhiteShift = 2 };
enum Gamut : uint16_t { GamutClipRGB = 2 };

// Row-major: m[3 * r + k] is the weight of input k in output r. The offsets are added to the
// outputs, except that XieConvertToRGBSetup first stores them as input biases, which
// PrepareColorKernels converts.
struct Folding {
  double m[9];
  double o[3];
};

// 0 matches no technique below, which leaves the matrix all zero.
uint16_t TechniqueOf(const FloElement *element) { return element->technique ? element->technique->number : 0; }
uint16_t NumberOf(const TechniqueEntry *entry) { return entry ? entry->number : 0; }

// The client's matrix as single floats, offsets 0.
void Load(Folding &f, const double *matrix) {
  // The bounds lie just inside the range of a float, so the cast cannot overflow to infinity.
  for (int i = 0; i < 9; i++) f.m[i] = double(float(LimitFloat(matrix[i], -3.4e38, 3.4e38, 0)));
  f.o[0] = f.o[1] = f.o[2] = 0;
}
// A column scales an input, a row an output. Neither touches the offsets, which therefore have to
// be in band levels already.
void ScaleColumn(Folding &f, int k, double by) {
  for (int r = 0; r < 3; r++) f.m[3 * r + k] *= by;
}
void ScaleRow(Folding &f, int r, double by) {
  for (int k = 0; k < 3; k++) f.m[3 * r + k] *= by;
}
// Clears the offsets too, so a bias must be stored after this call.
void SetRows(Folding &f, std::initializer_list<double> values) {
  std::copy(values.begin(), values.end(), f.m);
  f.o[0] = f.o[1] = f.o[2] = 0;
}

// M^-1 (1, 1, 1): the row sums of the inverse from the cofactors (left
// undivided when the matrix is singular).
void InverseRowSums(const double *m, double *w) {
  // Cofactors row by row. For a diagonal matrix of 2, 4, 5 the determinant is 40 and w becomes
  // (0.5, 0.25, 0.2).
  double c[9] = {m[4] * m[8] - m[5] * m[7], m[5] * m[6] - m[3] * m[8], m[3] * m[7] - m[4] * m[6],
                 m[2] * m[7] - m[1] * m[8], m[0] * m[8] - m[2] * m[6], m[1] * m[6] - m[0] * m[7],
                 m[1] * m[5] - m[2] * m[4], m[2] * m[3] - m[0] * m[5], m[0] * m[4] - m[1] * m[3]};
  double det = m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
  for (int i = 0; i < 3; i++) {
    double sum = c[i] + c[3 + i] + c[6 + i];  // row i of the adjugate
    w[i] = det != 0 ? sum / det : sum;
  }
}

uint32_t LevelsOf(const BandFormat &f) { return f.levels; }
bool Constrained(const BandFormat &f) { return f.dataClass < BandClassUnconstrained; }

void StoreFloats(ConvertRGBState *s, const Folding &f) {
  for (int i = 0; i < 9; i++) s->matrix[i] = float(LimitFloat(f.m[i], -3.4e38, 3.4e38, 0));
}

// Truncates toward zero, then saturates: 0.5 with 20 fraction bits is 524288, and values from 2048
// up no longer fit there, against 524288 with 12 bits.
int64_t Fixed(double v, uint8_t fraction) { return SaturateToInt<int32_t>(std::trunc(v * double(1u << fraction)), 0); }

// The levels folded in: inputs counted from 0 to 1, constrained outputs
// from 0 to their maximum, and the kernel for the classes.
void PrepareColorKernels(const FloElement *element, Folding &f, ConvertRGBState *s, bool toRGB, uint16_t technique) {
  const ElementInput &in = element->inputs[0];
  for (int b = 0; b < 3; b++) {
    s->inClass[b] = XieClassIndex(in.formats[b].dataClass);
    s->outClass[b] = XieClassIndex(element->outFormats[b].dataClass);
  }
  // Band 0 speaks for all three. The kernel stays as the caller left it, FloatMatrix from the
  // zeroed state or LabMatrix, and so does the post step.
  if (!Constrained(in.formats[0])) {
    StoreFloats(s, f);
    return;
  }
  uint32_t smallest = UINT32_MAX, largest = 0;
  bool outConstrained = Constrained(element->outFormats[0]);
  for (int b = 0; b < 3; b++) {
    for (const BandFormat *format : {&in.formats[b], outConstrained ? &element->outFormats[b] : nullptr})
      if (format) smallest = std::min(smallest, LevelsOf(*format)), largest = std::max(largest, LevelsOf(*format));
    ScaleColumn(f, b, 1.0 / (double(LevelsOf(in.formats[b])) - 1));
  }
  if (!outConstrained) {
    s->kernel = ColorKernel::IntegerFloat;
    StoreFloats(s, f);
    return;
  }
  // The fixed-point kernel limits to the output levels itself, and a post step would read its
  // pixels as floats.
  s->post = ColorPostStep::None;
  for (int r = 0; r < 3; r++) {
    s->outMaximum[r] = LevelsOf(element->outFormats[r]) - 1;
    ScaleRow(f, r, double(s->outMaximum[r]));
  }
  // Here the offsets are biases to subtract from the input: M(x - o) = Mx - Mo. It has to follow
  // the scaling, as o is in input levels. With 256 levels throughout, a bias of 128 and a weight
  // of 1.402 add about -179.5 to red.
  if (toRGB && (technique == YCbCr || technique == YCC)) {
    double o[3];
    for (int r = 0; r < 3; r++) o[r] = -(f.m[3 * r] * f.o[0] + f.m[3 * r + 1] * f.o[1] + f.m[3 * r + 2] * f.o[2]);
    std::copy(o, o + 3, f.o);
  }
  s->kernel = ColorKernel::FixedPoint;
  // More fraction bits leave less room for the weight. From a bit band to 65536 levels a weight
  // can be 65535, which fits 32 bits with 12 fraction bits but would saturate with 20.
  s->fraction = smallest > 2 && largest <= 256 ? 20 : 12;
  for (int i = 0; i < 9; i++) s->fixedMatrix[i] = Fixed(f.m[i], s->fraction);
  for (int i = 0; i < 3; i++) s->fixedOffset[i] = Fixed(f.o[i], s->fraction);
  StoreFloats(s, f);
}

}  // namespace

int XieConvertToRGBSetup(FloElement *element, ConvertRGBState *s) {
  *s = ConvertRGBState{};
  Folding f{};
  uint16_t technique = TechniqueOf(element);
  uint16_t gamut = 0;
  const ElementInput &in = element->inputs[0];
  if (technique == CIELab || technique == CIEXYZ) {
    const auto *p = XieTechParams<ColorCIEParams>(element);
    Load(f, p->matrix);
    uint16_t white = NumberOf(p->whiteAdjust);
    double w[3] = {p->whitePoint[0], p->whitePoint[1], p->whitePoint[2]};
    // Scaling the columns by this w makes every row sum to 1, so L*a*b* white, (1, 1, 1) after the
    // transfer, becomes full red, green and blue.
    if (technique == CIELab && white == WhiteNone) InverseRowSums(f.m, w);
    if ((technique == CIELab && white == WhiteNone) || white == WhiteShift)
      for (int k = 0; k < 3; k++) ScaleColumn(f, k, w[k]);
    if (technique == CIELab) s->kernel = ColorKernel::LabMatrix;
    gamut = NumberOf(p->gamut);
  } else if (technique == YCbCr) {
    const auto *p = XieTechParams<ColorYCbCrParams>(element);
    // Only green is a divisor here, so only it is kept away from 0.
    double lr = p->luma[0], lg = std::clamp(p->luma[1], 0.01, 0.99), lb = p->luma[2];
    // Columns are Y, Cb, Cr. Luma 0.299, 0.587, 0.114 gives 1.402 for Cr in red, 1.772 for Cb in
    // blue, and about -0.344 and -0.714 in green.
    SetRows(f,
            {1, 0, 2 - 2 * lr, (1 - lr - lb) / lg, -2 * lb * (1 - lb) / lg, -2 * lr * (1 - lr) / lg, 1, 2 - 2 * lb, 0});
    std::copy(p->bias, p->bias + 3, f.o);
    gamut = NumberOf(p->gamut);
  } else if (technique == YCC) {
    const auto *p = XieTechParams<ColorYCCParams>(element);
    double lr = p->luma[0], lg = std::max(p->luma[1], 0.01), lb = p->luma[2], scale = p->scale;
    // The chroma bands are plain differences, blue - Y and red - Y, so their weights in blue and
    // red are 1 until the scaling below.
    SetRows(f, {1, 0, 1, (1 - lr - lb) / lg, -lb / lg, -lr / lg, 1, 1, 0});
    if (Constrained(in.formats[0])) {
      ScaleColumn(f, 0, scale);
      ScaleColumn(f, 1, 1.6327 * scale);
      ScaleColumn(f, 2, 1.3409 * scale);
      // The chroma level that stands for zero: with 256 levels about 156 here and 137 for the
      // third band.
      f.o[1] = (double(in.formats[1].levels) - 1) * 0.612;
      f.o[2] = (double(in.formats[2].levels) - 1) * 0.5373;
    }
    gamut = NumberOf(p->gamut);
  }
  // Has to come before PrepareColorKernels, which drops the clip again for constrained outputs.
  if (gamut == GamutClipRGB) s->post = ColorPostStep::GamutClip;
  PrepareColorKernels(element, f, s, true, technique);
  return 1;
}

int XieConvertFromRGBSetup(FloElement *element, ConvertRGBState *s) {
  *s = ConvertRGBState{};
  Folding f{};
  uint16_t technique = TechniqueOf(element);
  if (technique == CIELab || technique == CIEXYZ) {
    const auto *p = XieTechParams<ColorCIEParams>(element);
    Load(f, p->matrix);
    uint16_t white = NumberOf(p->whiteAdjust);
    double w[3] = {p->whitePoint[0], p->whitePoint[1], p->whitePoint[2]};
    // The row sums are the XYZ of RGB (1, 1, 1); dividing the rows by them brings that white to L*
    // = 100, a* = b* = 0.
    if (technique == CIELab && white == WhiteNone)
      for (int r = 0; r < 3; r++) w[r] = f.m[3 * r] + f.m[3 * r + 1] + f.m[3 * r + 2];
    bool adjust = (technique == CIELab && white == WhiteNone) || white == WhiteShift;
    // One component below 0.0001 leaves the whole matrix unadjusted, which also keeps the division
    // away from zero.
    if (adjust && w[0] >= 0.0001 && w[1] >= 0.0001 && w[2] >= 0.0001)
      for (int r = 0; r < 3; r++) ScaleRow(f, r, 1 / w[r]);
    if (technique == CIELab) s->post = ColorPostStep::XYZToLab;
  } else if (technique == YCbCr) {
    const auto *p = XieTechParams<ColorYCbCrParams>(element);
    // Red and blue are clamped as well, because 1 - lr and 1 - lb are divisors below.
    double lr = std::clamp(p->luma[0], 0.01, 0.99), lg = std::clamp(p->luma[1], 0.01, 0.99);
    double lb = std::clamp(p->luma[2], 0.01, 0.99);
    // Cb is (blue - Y) / (2 (1 - lb)) and Cr the same with red, so both run from -0.5 to 0.5
    // before the bias if the luma values sum to 1.
    SetRows(f, {lr, lg, lb, -0.5 * lr / (1 - lb), -0.5 * lg / (1 - lb), 0.5, 0.5, -0.5 * lg / (1 - lr),
                -0.5 * lb / (1 - lr)});
    std::copy(p->bias, p->bias + 3, f.o);
  } else if (technique == YCC) {
    const auto *p = XieTechParams<ColorYCCParams>(element);
    double lr = p->luma[0], lg = std::max(p->luma[1], 0.01), lb = p->luma[2], scale = p->scale;
    SetRows(f, {lr, lg, lb, -lr, -lg, 1 - lb, 1 - lr, -lg, -lb});
    if (Constrained(element->outFormats[0])) {
      // Undoes the column scaling of XieConvertToRGBSetup, so both must use the same factors.
      ScaleRow(f, 0, 1 / scale);
      ScaleRow(f, 1, 1 / (1.6327 * scale));
      ScaleRow(f, 2, 1 / (1.3409 * scale));
      f.o[1] = (double(element->outFormats[1].levels) - 1) * 0.612;
      f.o[2] = (double(element->outFormats[2].levels) - 1) * 0.5373;
    }
  }
  // With false the offsets stay as they are, in output levels, and are added after the matrix.
  PrepareColorKernels(element, f, s, false, technique);
  return 1;
}
