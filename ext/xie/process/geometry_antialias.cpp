// Geometry by area sampling: ANTIALIAS averages the source pixels that an
// output pixel's mapped area covers, GAUSSIAN sums a window around the
// mapped centre weighted by a Gaussian of the distance (bit bands take the
// area rule over the window).  Areas wholly outside the source take the
// band's constant.  As with point sampling, a mapping that climbs the
// source waits for all of it; otherwise only the current window is held.
#include <algorithm>
#include <cmath>

#include "ext/xie/process/geometry_walk.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/spatial_elements.h"

namespace {

constexpr uint16_t TechniqueGaussian = 10;

struct AreaBand : GeometryBand {
  // Offsets of an output pixel's source area from its mapped position, and
  // of a line's input rows from ty + d y.
  double xLo, xHi, yLo, yHi, topOffset, bottomOffset;
  int64_t first, last;               // input lines the current output line needs
  int32_t *columnStart, *columnEnd;  // axis-aligned: the columns of every output column
  bool gaussian;
  double sigma, normalize;
  int64_t radius;
  bool simple;

  void Rows(uint32_t y);
  void Needed(int64_t *from, int64_t *to) const {
    *from = std::max<int64_t>(first, 0);
    *to = std::min<int64_t>(last, int64_t(inputHeight) - 1);
  }
  bool Outside() const { return last < 0 || first > int64_t(inputHeight) - 1; }
  void Line(uint8_t *out, uint8_t *const *rows, uint32_t y, bool fill) const;
};
using AreaState = GeometryState<AreaBand>;

AreaState *StateOf(FloElement *element) { return GeometryStateOf<AreaBand>(element); }

// An inclusive range limited to [low, high]; its upper end lowered by one
// when it exceeds the lower.  Empty when hi < lo.
void Limit(int64_t &lo, int64_t &hi, int64_t low, int64_t high) {
  lo = std::max(lo, low);
  hi = std::min(hi, high);
  if (hi > lo) hi--;
}

// The rows and columns output pixel x of line y covers.
struct Area {
  int64_t r0, r1, lo, hi;
  bool Empty() const { return r1 < r0 || hi < lo; }
  uint64_t Count() const { return Empty() ? 0 : uint64_t(r1 - r0 + 1) * uint64_t(hi - lo + 1); }
};
Area AreaOf(const AreaBand &band, uint32_t x, uint32_t y) {
  const GeometryParams &p = *band.params;
  double px = p.tx + p.a * double(x) + p.b * double(y), py = p.ty + p.c * double(x) + p.d * double(y);
  Area area{GeometryTruncate(py + band.yLo), GeometryTruncate(py + band.yHi), 0, 0};
  if (band.columnStart) {
    area.lo = band.columnStart[x];
    area.hi = band.columnEnd[x];
  } else {
    area.lo = GeometryTruncate(px + band.xLo);
    area.hi = GeometryTruncate(px + band.xHi);
    Limit(area.lo, area.hi, 0, int64_t(band.inputWidth) - 1);
  }
  Limit(area.r0, area.r1, band.firstAvailable, band.lastAvailable);
  return area;
}

template <typename T>
const T *Pixels(const uint8_t *line) {
  return reinterpret_cast<const T *>(line);
}

template <typename T>
void StoreAt(uint8_t *out, uint32_t x, T v) {
  reinterpret_cast<T *>(out)[x] = v;
}

// The mean of the covered samples: integer classes in 64-bit sums.
template <typename T>
void AreaMean(uint8_t *out, uint8_t *const *rows, uint32_t y, const AreaBand &band) {
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    Area area = AreaOf(band, x, y);
    uint64_t count = area.Count();
    if constexpr (std::is_same_v<T, float>) {
      double sum = 0;
      for (int64_t r = area.r0; count && r <= area.r1; r++)
        for (int64_t k = area.lo; k <= area.hi; k++) sum += double(Pixels<float>(rows[r])[k]);
      StoreAt<float>(out, x, count ? XieConstantToSingle(sum / double(count)) : band.floatConstant);
    } else {
      uint64_t sum = 0;
      for (int64_t r = area.r0; count && r <= area.r1; r++)
        for (int64_t k = area.lo; k <= area.hi; k++) sum += Pixels<T>(rows[r])[k];
      StoreAt<T>(out, x, T(count ? sum / count : band.constant));
    }
  }
}

// Bits: 1 when about seven eighths of the covered samples are set.
void BitCoverage(uint8_t *out, uint8_t *const *rows, uint32_t y, const AreaBand &band) {
  XieStoreBitRun(out, 0, band.outputWidth, [&](uint32_t x) {
    Area area = AreaOf(band, x, y);
    uint64_t count = area.Count(), set = 0;
    if (!count) return band.constant != 0;
    for (int64_t r = area.r0; r <= area.r1; r++)
      for (int64_t k = area.lo; k <= area.hi; k++) set += GeometryBitAt(rows[r], k);
    return 8 * set / 7 >= count;
  });
}

// The weighted sum of the 2r x 2r window around the mapped centre, times
// normalize (the weights are not divided by their total).
template <typename T>
void GaussianSum(uint8_t *out, uint8_t *const *rows, uint32_t y, const AreaBand &band) {
  const GeometryParams &p = *band.params;
  double scale = band.simple ? 1.0 / (band.sigma * band.sigma) : 1.0 / (2 * band.sigma * band.sigma);
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    double cx = double(y) * p.b + p.tx + double(x) * p.a, cy = double(y) * p.d + p.ty + double(x) * p.c;
    int64_t r0 = GeometryTruncate(cy - double(band.radius - 1)), k0 = GeometryTruncate(cx - double(band.radius - 1));
    int64_t r1 = std::min(r0 + 2 * band.radius - 1, band.lastAvailable);
    int64_t k1 = std::min(k0 + 2 * band.radius - 1, int64_t(band.inputWidth) - 1);
    r0 = std::max(r0, band.firstAvailable);
    k0 = std::max<int64_t>(k0, 0);
    if (r1 < r0 || k1 < k0) {
      if constexpr (std::is_same_v<T, float>)
        StoreAt<float>(out, x, band.floatConstant);
      else
        StoreAt<T>(out, x, T(band.constant));
      continue;
    }
    double sum = 0;
    for (int64_t r = r0; r <= r1; r++)
      for (int64_t k = k0; k <= k1; k++) {
        double dx = double(k) - cx, dy = double(r) - cy, d2 = (dx * dx + dy * dy) * scale;
        double w = band.simple ? std::exp2(-d2) : std::exp(-d2);
        sum += w * double(Pixels<T>(rows[r])[k]);
      }
    sum *= band.normalize;
    if constexpr (std::is_same_v<T, float>)
      StoreAt<float>(out, x, XieConstantToSingle(sum));
    else
      StoreAt<T>(out, x, T(SaturateToInt<uint32_t>(LimitFloat(sum, 0, double(band.levels - 1), 0), 0)));
  }
}

void LineOf(uint8_t *out, uint8_t *const *rows, uint32_t y, const AreaBand &band) {
  switch (band.classIndex) {
    case ClassIndexBit:
      return BitCoverage(out, rows, y, band);
    case ClassIndexByte:
      return band.gaussian ? GaussianSum<uint8_t>(out, rows, y, band) : AreaMean<uint8_t>(out, rows, y, band);
    case ClassIndexPair:
      return band.gaussian ? GaussianSum<uint16_t>(out, rows, y, band) : AreaMean<uint16_t>(out, rows, y, band);
    case ClassIndexQuad:
      return band.gaussian ? GaussianSum<uint32_t>(out, rows, y, band) : AreaMean<uint32_t>(out, rows, y, band);
    default:
      return band.gaussian ? GaussianSum<float>(out, rows, y, band) : AreaMean<float>(out, rows, y, band);
  }
}

void FillLine(uint8_t *out, const AreaBand &band) {
  if (band.classIndex == ClassIndexBit) {
    std::memset(out, band.constant ? 0xFF : 0, (size_t(band.outputWidth) + 31) / 32 * 4);
    return;
  }
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    if (band.classIndex == ClassIndexFloat)
      StoreAt<float>(out, x, band.floatConstant);
    else
      XieSetPixelAt(out, band.classIndex, x, band.constant);
  }
}

// The input rows output line y needs.
void AreaBand::Rows(uint32_t y) {
  double base = params->ty + params->d * double(y);
  first = GeometryTruncate(base + topOffset);
  last = GeometryTruncate(base + bottomOffset);
}

void AreaBand::Line(uint8_t *out, uint8_t *const *rows, uint32_t y, bool fill) const {
  if (fill)
    FillLine(out, *this);
  else
    LineOf(out, rows, y, *this);
}

int SetUpColumns(Photoflo *flo, FloElement *element, AreaBand &band) {
  auto *columns =
      static_cast<int32_t *>(XieAllocForElement(flo, element, CheckedSize(band.outputWidth) * 2 * sizeof(int32_t)));
  if (!columns) return 0;
  band.columnStart = columns;
  band.columnEnd = columns + band.outputWidth;
  const GeometryParams &p = *band.params;
  for (uint32_t x = 0; x < band.outputWidth; x++) {
    double px = p.tx + p.a * double(x);
    int64_t lo = GeometryTruncate(px + band.xLo), hi = GeometryTruncate(px + band.xHi);
    Limit(lo, hi, 0, int64_t(band.inputWidth) - 1);
    band.columnStart[x] = int32_t(std::clamp<int64_t>(lo, INT32_MIN, INT32_MAX));
    band.columnEnd[x] = int32_t(std::clamp<int64_t>(hi, INT32_MIN, INT32_MAX));
  }
  return 1;
}

void SetOffsets(AreaBand &band, const FloElement *element) {
  const GeometryParams &p = *band.params;
  double cw = p.c * double(band.outputWidth);
  if (band.gaussian) {
    auto *g = XieTechParams<GeometryGaussianParams>(element);
    band.radius = g && g->radius >= 1 ? g->radius : 2;
    band.sigma = g ? g->sigma : 1;
    band.normalize = g ? g->normalize : 1;
    band.simple = g && g->simple;
    double r = double(band.radius);
    band.xLo = band.yLo = -(r + 1.00001);
    band.xHi = band.yHi = r + 1.99999;
    band.topOffset = band.yLo + std::min(cw, 0.0);
    band.bottomOffset = band.yHi + std::max(cw, 0.0);
    return;
  }
  band.xLo = std::min(p.a, 0.0) + std::min(p.b, 0.0);
  band.xHi = std::max(p.a, 0.0) + std::max(p.b, 0.0);
  band.yLo = std::min(p.c, 0.0) + std::min(p.d, 0.0);
  band.yHi = std::max(p.c, 0.0) + std::max(p.d, 0.0);
  band.topOffset = std::min(cw, 0.0) + std::min(p.d, 0.0);
  band.bottomOffset = std::max(cw, 0.0) + std::max(p.d, 0.0);
}

int SetUpBand(Photoflo *flo, FloElement *element, uint8_t b, AreaBand &band, bool wholeImage) {
  if (!SetUpGeometryBand(flo, element, b, band)) return 0;
  const GeometryParams *p = band.params;
  band.gaussian = element->technique && element->technique->number == TechniqueGaussian;
  SetOffsets(band, element);
  bool areaRule = !band.gaussian || band.classIndex == ClassIndexBit;
  if (p->b == 0 && p->c == 0 && areaRule && !SetUpColumns(flo, element, band)) return 0;
  band.Rows(0);
  return InitGeometrySource(flo, element, b, band.last, wholeImage);
}

int AreaInitialize(Photoflo *flo, FloElement *element) { return GeometryInitialize<AreaBand>(flo, element, SetUpBand); }

int AreaReset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate; ep && ep->priv) {
    for (AreaBand &band : StateOf(element)->bands) XieCountedFree(band.columnStart);
    *StateOf(element) = AreaState{};
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieGeometryAntialiasOps = {
    .create = GeometryCreate<AreaBand>,
    .initialize = AreaInitialize,
    .activate = GeometryActivate<AreaBand>,
    .reset = AreaReset,
    .destroy = XieDestroyElement,
};
