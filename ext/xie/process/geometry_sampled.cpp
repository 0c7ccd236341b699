// Geometry by nearest neighbour and bilinear interpolation: every output
// pixel (x, y) samples the source at a x + b y + tx, c x + d y + ty (taken
// at x + 0.0001, y + 0.0001).  Scaling and flips (b = c = 0) use a column
// table made once; rotations and shears step the position along the line.
// A mapping that climbs the source (d < 0) waits for the whole source;
// otherwise only the source lines of the current output line are held.
#include <algorithm>
#include <cmath>

#include "ext/xie/process/geometry_walk.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/spatial_elements.h"

namespace {

// Moves the sample off exact pixel borders. A mirror of a 10 pixel line with a = -1 and tx = 10
// puts x = 0 at 9.9999, which is column 9; without the offset it would fall on 10, outside the
// source.
constexpr double Offset = 0.0001;
constexpr uint16_t TechniqueBilinear = 8;

// Declared ahead because the kernel type takes a band and the band stores a kernel.
struct SampledBand;
// Kernels: (output line, source lines by number, output line number, band).
using SampledKernel = void (*)(uint8_t *out, uint8_t *const *rows, uint32_t y, const SampledBand &band);

// Adds to the shared geometry band what sampling needs. Rows must be called for an output line
// before Needed, Outside or Line, because these read the row range it leaves behind; the scaled
// kernels do not even look at y.
struct SampledBand : GeometryBand {
  // Lowest and highest source Y along the current output line; equal when the mapping is scaled.
  double yLow, yHigh;
  int64_t firstRow, lastRow;
  // Stays null for nearest neighbour and for mapped bands.
  double *columnFractions;  // scaled bilinear
  int32_t *columnIndex;     // scaled: source column per output column, -1 outside
  bool bilinear, scaled;
  SampledKernel kernel;

  void Rows(uint32_t y);
  void Needed(int64_t *first, int64_t *last) const;
  // True when the whole line lies above the source or below its last available line.
  bool Outside() const { return lastRow < 0 || firstRow > lastAvailable; }
  void Line(uint8_t *out, uint8_t *const *rows, uint32_t y, bool fill) const;
};
using SampledState = GeometryState<SampledBand>;

SampledState *StateOf(FloElement *element) { return GeometryStateOf<SampledBand>(element); }

template <typename T>
T *Pixels(uint8_t *line) {
  return reinterpret_cast<T *>(line);
}
template <typename T>
const T *Pixels(const uint8_t *line) {
  return reinterpret_cast<const T *>(line);
}

template <typename T>
T ConstantOf(const SampledBand &band) {
  // Float bands keep their constant in a separate field, so it is not rounded to an integer.
  if constexpr (std::is_same_v<T, float>)
    return band.floatConstant;
  else
    return T(band.constant);
}

// A weighted mean stored in the pixel type (truncated for integers).
template <typename T>
T Stored(double v) {
  // The weights are not negative and add up to 1, so a mean of T values stays in T's range and the
  // narrowing loses only the fraction.
  if constexpr (std::is_same_v<T, float>)
    return XieConstantToSingle(v);
  else
    return T(SaturateToInt<uint32_t>(v, 0));
}

template <typename T>
double Bilinear(const uint8_t *upper, const uint8_t *lower, int64_t k, double fx, double fy) {
  // Reads columns k and k + 1 of both lines, so callers must make sure that k is below the last
  // column. With fx = 0.25 and fy = 0.5 the weights are 0.375 and 0.125 on each line.
  const T *s0 = Pixels<T>(upper), *s1 = Pixels<T>(lower);
  return (1 - fx) * (1 - fy) * double(s0[k]) + fx * (1 - fy) * double(s0[k + 1]) + (1 - fx) * fy * double(s1[k]) +
         fx * fy * double(s1[k + 1]);
}

// Source row r's fraction; a position between -1 and 0 counts as row 0.
double FractionOf(double v, int64_t whole) { return std::max(0.0, v - double(whole)); }

template <typename T>
void FillLine(uint8_t *out, const SampledBand &band) {
  T *d = Pixels<T>(out);
  T c = ConstantOf<T>(band);
  for (uint32_t x = 0; x < band.outputWidth; x++) d[x] = c;
}
void FillBitLine(uint8_t *out, const SampledBand &band) {
  // Fills whole 32-bit words, padding included: 100 pixels take 16 bytes.
  std::memset(out, band.constant ? 0xFF : 0, (size_t(band.outputWidth) + 31) / 32 * 4);
}

// The row of a scaled line: the first line it needs.
int64_t ScaledRow(const SampledBand &band) { return std::max<int64_t>(band.firstRow, 0); }

template <typename T>
void NearestScaled(uint8_t *out, uint8_t *const *rows, uint32_t, const SampledBand &band) {
  // One source row serves the whole line, since Y does not change with x when c is 0.
  const T *s = Pixels<T>(rows[ScaledRow(band)]);
  T *d = Pixels<T>(out), c = ConstantOf<T>(band);
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    int32_t k = band.columnIndex[x];
    // A negative index marks a column outside the source and must be tested before s is read.
    d[x] = k < 0 ? c : s[k];
  }
}

template <typename T>
void BilinearScaled(uint8_t *out, uint8_t *const *rows, uint32_t, const SampledBand &band) {
  int64_t r = ScaledRow(band);
  // On the last available row there is no line below, so the row is blended with itself and keeps
  // its values.
  const uint8_t *upper = rows[r], *lower = r < band.lastAvailable ? rows[r + 1] : upper;
  // With c = 0 yLow is the line's single Y position, so one fraction holds for all its pixels.
  double fy = FractionOf(band.yLow, GeometryTruncate(band.yLow));
  T *d = Pixels<T>(out), c = ConstantOf<T>(band);
  int64_t lastColumn = int64_t(band.inputWidth) - 1;
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    int32_t k = band.columnIndex[x];
    // The last source column has no right neighbour, so it gives the constant as the columns
    // outside do.
    d[x] = k < 0 || k >= lastColumn ? c : Stored<T>(Bilinear<T>(upper, lower, k, band.columnFractions[x], fy));
  }
}

// Source position of pixel x of output line y.
struct Position {
  double x, y;
};
// Multiplied out for each x rather than summed, so rounding errors do not build up along the line.
// With a = 0, b = 1, c = -1, d = 0, tx = 0 and ty = 10, pixel (0, 3) maps to x 3.0001 and y
// 9.9999, which is column 3 of row 9.
Position PositionOf(const GeometryParams &p, uint32_t x, uint32_t y) {
  double x0 = p.a * Offset + p.b * (double(y) + Offset) + p.tx, y0 = p.c * Offset + p.d * (double(y) + Offset) + p.ty;
  return {x0 + p.a * double(x), y0 + p.c * double(x)};
}

template <typename T>
void NearestMapped(uint8_t *out, uint8_t *const *rows, uint32_t y, const SampledBand &band) {
  T *d = Pixels<T>(out), c = ConstantOf<T>(band);
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    Position p = PositionOf(*band.params, x, y);
    int64_t k = GeometryTruncate(p.x), r = GeometryTruncate(p.y);
    // The rows array is indexed by source line number and is read only for lines between the first
    // and last available, so this test has to come before the access.
    bool inside = r >= band.firstAvailable && r <= band.lastAvailable && k >= 0 && k < int64_t(band.inputWidth);
    d[x] = inside ? Pixels<T>(rows[r])[k] : c;
  }
}

template <typename T>
void BilinearMapped(uint8_t *out, uint8_t *const *rows, uint32_t y, const SampledBand &band) {
  T *d = Pixels<T>(out), c = ConstantOf<T>(band);
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    Position p = PositionOf(*band.params, x, y);
    int64_t k = GeometryTruncate(p.x), r = GeometryTruncate(p.y);
    // Strict upper limits, because the kernel also reads row r + 1 and column k + 1. With 10
    // source rows, positions in row 9 give the constant.
    bool inside = r >= band.firstAvailable && r < band.lastAvailable && k >= 0 && k < int64_t(band.inputWidth) - 1;
    d[x] = inside ? Stored<T>(Bilinear<T>(rows[r], rows[r + 1], k, FractionOf(p.x, k), FractionOf(p.y, r))) : c;
  }
}

// Bits: the share of 1-neighbours above one half gives 1.
double BitShare(const uint8_t *upper, const uint8_t *lower, int64_t k, double fx, double fy) {
  // Same weights as Bilinear, applied to single bits. Callers compare with > 0.5, so a share of
  // exactly one half gives 0.
  return (1 - fx) * (1 - fy) * GeometryBitAt(upper, k) + fx * (1 - fy) * GeometryBitAt(upper, k + 1) +
         (1 - fx) * fy * GeometryBitAt(lower, k) + fx * fy * GeometryBitAt(lower, k + 1);
}

// Bit form of NearestScaled: the column table is the same, but the pixels are packed by
// XieStoreBitRun.
void NearestScaledBit(uint8_t *out, uint8_t *const *rows, uint32_t, const SampledBand &band) {
  const uint8_t *s = rows[ScaledRow(band)];
  XieStoreBitRun(out, 0, band.outputWidth, [&](uint32_t x) {
    int32_t k = band.columnIndex[x];
    return k < 0 ? band.constant != 0 : GeometryBitAt(s, k) != 0;
  });
}
void BilinearScaledBit(uint8_t *out, uint8_t *const *rows, uint32_t, const SampledBand &band) {
  int64_t r = ScaledRow(band);
  // Without a row below there is nothing to blend, so the whole line takes the constant;
  // BilinearScaled instead reuses the last row.
  if (r < band.firstAvailable || r >= band.lastAvailable) return FillBitLine(out, band);
  const uint8_t *upper = rows[r], *lower = rows[r + 1];
  double fy = FractionOf(band.yLow, GeometryTruncate(band.yLow));
  int64_t lastColumn = int64_t(band.inputWidth) - 1;
  XieStoreBitRun(out, 0, band.outputWidth, [&](uint32_t x) {
    int32_t k = band.columnIndex[x];
    // Keeps k + 1 inside the source line for BitShare.
    if (k < 0 || k >= lastColumn) return band.constant != 0;
    return BitShare(upper, lower, k, band.columnFractions[x], fy) > 0.5;
  });
}
void NearestMappedBit(uint8_t *out, uint8_t *const *rows, uint32_t y, const SampledBand &band) {
  XieStoreBitRun(out, 0, band.outputWidth, [&](uint32_t x) {
    Position p = PositionOf(*band.params, x, y);
    int64_t k = GeometryTruncate(p.x), r = GeometryTruncate(p.y);
    // The conditions of NearestMapped: the last row and column still count as inside, as no
    // neighbour is read.
    bool inside = r >= band.firstAvailable && r <= band.lastAvailable && k >= 0 && k < int64_t(band.inputWidth);
    return inside ? GeometryBitAt(rows[r], k) != 0 : band.constant != 0;
  });
}
void BilinearMappedBit(uint8_t *out, uint8_t *const *rows, uint32_t y, const SampledBand &band) {
  XieStoreBitRun(out, 0, band.outputWidth, [&](uint32_t x) {
    Position p = PositionOf(*band.params, x, y);
    int64_t k = GeometryTruncate(p.x), r = GeometryTruncate(p.y);
    // Row r + 1 and column k + 1 must exist as well, as in BilinearMapped.
    bool inside = r >= band.firstAvailable && r < band.lastAvailable && k >= 0 && k < int64_t(band.inputWidth) - 1;
    return inside ? BitShare(rows[r], rows[r + 1], k, FractionOf(p.x, k), FractionOf(p.y, r)) > 0.5
                  : band.constant != 0;
  });
}

// Kernels by class index (float, bit, byte, pair, quad): nearest scaled,
// nearest mapped, bilinear scaled, bilinear mapped.
constexpr SampledKernel Kernels[PixelClassIndexCount][4] = {
    {NearestScaled<float>, NearestMapped<float>, BilinearScaled<float>, BilinearMapped<float>},
    {NearestScaledBit, NearestMappedBit, BilinearScaledBit, BilinearMappedBit},
    {NearestScaled<uint8_t>, NearestMapped<uint8_t>, BilinearScaled<uint8_t>, BilinearMapped<uint8_t>},
    {NearestScaled<uint16_t>, NearestMapped<uint16_t>, BilinearScaled<uint16_t>, BilinearMapped<uint16_t>},
    {NearestScaled<uint32_t>, NearestMapped<uint32_t>, BilinearScaled<uint32_t>, BilinearMapped<uint32_t>},
};

// Writes a line that needs no source at all; the default case covers the quad class.
void Fill(uint8_t *out, const SampledBand &band) {
  switch (band.classIndex) {
    case ClassIndexFloat:
      return FillLine<float>(out, band);
    case ClassIndexBit:
      return FillBitLine(out, band);
    case ClassIndexByte:
      return FillLine<uint8_t>(out, band);
    case ClassIndexPair:
      return FillLine<uint16_t>(out, band);
    default:
      return FillLine<uint32_t>(out, band);
  }
}

// The source Y range of output line y and the rows it falls on.
void SampledBand::Rows(uint32_t y) {
  const GeometryParams &p = *params;
  double yDown = p.d * (double(y) + Offset) + p.ty;
  double left = yDown + p.c * Offset, right = yDown + p.c * (Offset + double(outputWidth) - 1);
  // A negative c puts the right end higher in the source, so the ends are sorted before the rows
  // are taken.
  yLow = std::min(left, right);
  yHigh = std::max(left, right);
  firstRow = GeometryTruncate(yLow);
  lastRow = GeometryTruncate(yHigh);
}

// The source lines output line y needs: [first, last], empty when last <
// first.
void SampledBand::Needed(int64_t *first, int64_t *last) const {
  *first = std::max<int64_t>(firstRow, 0);
  *last = std::min<int64_t>(lastRow + (bilinear ? 1 : 0), int64_t(inputHeight) - 1);
}

// One output line from the mapped source lines, or the constant.
void SampledBand::Line(uint8_t *out, uint8_t *const *rows, uint32_t y, bool fill) const {
  // The fill path does not touch rows, so it can serve a line for which no source line is held.
  if (fill)
    Fill(out, *this);
  else
    kernel(out, rows, y, *this);
}

// Builds the column tables for a scaled band. If the second allocation fails, the first table
// stays in the band for SampledReset to free.
int SetUpColumns(Photoflo *flo, FloElement *element, SampledBand &band) {
  const GeometryParams &p = *band.params;
  band.columnIndex =
      static_cast<int32_t *>(XieAllocForElement(flo, element, CheckedSize(band.outputWidth) * sizeof(int32_t)));
  if (!band.columnIndex) return 0;
  if (band.bilinear) {
    band.columnFractions =
        static_cast<double *>(XieAllocForElement(flo, element, CheckedSize(band.outputWidth) * sizeof(double)));
    if (!band.columnFractions) return 0;
  }
  // With b = 0 the source X does not depend on y, which is why one table serves every output line.
  double start = p.tx + p.a * Offset;
  for (uint32_t i = 0; i < band.outputWidth; i++) {
    // With a = 0.5 and tx = 0, output columns 0 to 3 map to 0.00005, 0.50005, 1.00005 and 1.50005:
    // source columns 0, 0, 1, 1, with fractions near 0 and one half in turn.
    double x = start + p.a * double(i);
    int64_t k = GeometryTruncate(x);
    bool inside = k >= 0 && k < int64_t(band.inputWidth);
    band.columnIndex[i] = inside ? int32_t(k) : -1;
    // The zero for an outside column is a filler; the kernels see the -1 index first and take the
    // constant.
    if (band.bilinear) band.columnFractions[i] = inside ? FractionOf(x, k) : 0;
  }
  return 1;
}

int SetUpBand(Photoflo *flo, FloElement *element, uint8_t b, SampledBand &band, bool wholeImage) {
  // Must come first, as the steps below use the parameters, sizes and class index it sets up.
  if (!SetUpGeometryBand(flo, element, b, band)) return 0;
  const GeometryParams *p = band.params;
  // Any other technique, or none, is sampled by nearest neighbour.
  band.bilinear = element->technique && element->technique->number == TechniqueBilinear;
  band.scaled = p->b == 0 && p->c == 0;
  // The column is 0 to 3 in the table's order; a bilinear rotation, for instance, takes 2 + 1 = 3.
  band.kernel = Kernels[band.classIndex][(band.bilinear ? 2 : 0) + (band.scaled ? 0 : 1)];
  if (band.scaled && !SetUpColumns(flo, element, band)) return 0;
  band.Rows(0);
  int64_t first, last;
  band.Needed(&first, &last);
  return InitGeometrySource(flo, element, b, last, wholeImage);
}

int SampledInitialize(Photoflo *flo, FloElement *element) {
  return GeometryInitialize<SampledBand>(flo, element, SetUpBand);
}

// Frees the column tables, then clears the bands so that no stale pointer is left for a later
// reset. Nothing is freed when the element has no private state.
int SampledReset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate; ep && ep->priv) {
    for (SampledBand &band : StateOf(element)->bands) {
      XieCountedFree(band.columnIndex);
      XieCountedFree(band.columnFractions);
    }
    *StateOf(element) = SampledState{};
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieGeometrySampledOps = {
    .create = GeometryCreate<SampledBand>,
    .initialize = SampledInitialize,
    .activate = GeometryActivate<SampledBand>,
    .reset = SampledReset,
    .destroy = XieDestroyElement,
};
