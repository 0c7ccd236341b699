// ConvertFromRGB and ConvertToRGB at run time: the three bands walked in
// lockstep, each pixel's three values put through the folded matrix by the
// state's kernel (fixed point summed in 64 bits and limited to the output
// levels, or single floats), then the post step (gamut clip or the XYZ to
// L*a*b* transfer).  Non-finite floats pass through the cube root as they
// are, so no pixel value can stall a line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ext/xie/process/convert_rgb.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_elements.h"

namespace {

ConvertRGBState *StateOf(FloElement *element) { return static_cast<ConvertRGBState *>(element->runPrivate->priv); }

// The bytes are copied out, so the line needs no float alignment.
float FloatAt(const uint8_t *line, uint32_t x) {
  float v;
  std::memcpy(&v, line + size_t(x) * 4, 4);
  return v;
}
void SetFloat(uint8_t *line, uint32_t x, float v) { std::memcpy(line + size_t(x) * 4, &v, 4); }

// A constrained pixel (bits give 0 and 1).
uint32_t ValueAt(const uint8_t *line, int classIndex, uint32_t x) { return XiePixelAt(line, classIndex, x); }

void FloatRow(const ConvertRGBState &s, const float x[3], float out[3]) {
  for (int r = 0; r < 3; r++) out[r] = s.matrix[3 * r] * x[0] + s.matrix[3 * r + 1] * x[1] + s.matrix[3 * r + 2] * x[2];
}

// The cube root of the L*a*b* transfer; infinities and NaN come back as
// they are.
float CieCubeRoot(float v) { return float(std::cbrt(double(v))); }

// All three inputs are read before the first output is written, so every row of the matrix works
// on the pixel as it came in.
void Pixel(const ConvertRGBState &s, uint8_t *const out[3], const uint8_t *const in[3], uint32_t x) {
  float v[3], r[3];
  switch (s.kernel) {
    case ColorKernel::FloatMatrix:
    case ColorKernel::LabMatrix:
      for (int b = 0; b < 3; b++) v[b] = FloatAt(in[b], x);
      if (s.kernel == ColorKernel::LabMatrix) {
        // The inverse of PostStep's transfer: the factors are 1/116, 1/500 and 1/200. L* = 100
        // with a* = b* = 0 gives fy = fx = fz = 1, so white reaches the matrix as (1, 1, 1) and
        // the white point must already be in the matrix columns.
        float fy = (v[0] + 16) * 0.008620689655172414f, fx = fy + v[1] * 0.002f, fz = fy - v[2] * 0.005f;
        v[0] = fx * fx * fx, v[1] = fy * fy * fy, v[2] = fz * fz * fz;
      }
      FloatRow(s, v, r);
      for (int b = 0; b < 3; b++) SetFloat(out[b], x, r[b]);
      return;
    case ColorKernel::IntegerFloat:
      // Raw levels go in as they are, since the setup has divided each column by its band's levels
      // - 1.
      for (int b = 0; b < 3; b++) v[b] = float(ValueAt(in[b], s.inClass[b], x));
      FloatRow(s, v, r);
      for (int b = 0; b < 3; b++) SetFloat(out[b], x, r[b]);
      return;
    case ColorKernel::FixedPoint: {
      int64_t xi[3];
      for (int b = 0; b < 3; b++) xi[b] = ValueAt(in[b], s.inClass[b], x);
      // Half a unit makes the right shift round to nearest: with 20 fraction bits half is 524288,
      // and a sum worth 200.6 becomes 201.
      int64_t half = int64_t(1) << (s.fraction - 1);
      for (int b = 0; b < 3; b++) {
        int64_t acc = s.fixedOffset[b] + half + s.fixedMatrix[3 * b] * xi[0] + s.fixedMatrix[3 * b + 1] * xi[1] +
                      s.fixedMatrix[3 * b + 2] * xi[2];
        // The sign is tested before the cast, because a negative sum would turn into a huge
        // unsigned level.
        uint32_t value = acc < 0 ? 0 : uint32_t(std::min<int64_t>(acc >> s.fraction, s.outMaximum[b]));
        XieSetPixelAt(out[b], s.outClass[b], x, value);
      }
      return;
    }
  }
}

// The fixed-point kernel on three byte bands, without a class test per
// pixel.
void ByteFixedLine(const ConvertRGBState &s, uint8_t *const out[3], const uint8_t *const in[3], uint32_t width) {
  // The arithmetic has to match Pixel's FixedPoint case, as the bands' classes alone decide which
  // of the two a fixed-point line goes through.
  int64_t half = int64_t(1) << (s.fraction - 1);
  for (uint32_t x = 0; x < width; x++) {
    int64_t x0 = in[0][x], x1 = in[1][x], x2 = in[2][x];
    for (int b = 0; b < 3; b++) {
      const int64_t *m = s.fixedMatrix + 3 * b;
      int64_t acc = s.fixedOffset[b] + half + m[0] * x0 + m[1] * x1 + m[2] * x2;
      out[b][x] = uint8_t(acc < 0 ? 0 : std::min<int64_t>(acc >> s.fraction, s.outMaximum[b]));
    }
  }
}

// One band of another class, in or out, is enough to send the line through Pixel.
bool AllBytes(const ConvertRGBState &s) {
  for (int b = 0; b < 3; b++)
    if (s.inClass[b] != ClassIndexByte || s.outClass[b] != ClassIndexByte) return false;
  return true;
}

// Works in place on the floats Pixel has just stored, so it cannot follow the FixedPoint kernel;
// the setup sets post to None for constrained outputs.
void PostStep(const ConvertRGBState &s, uint8_t *const out[3], uint32_t x) {
  if (s.post == ColorPostStep::GamutClip) {
    for (int b = 0; b < 3; b++) {
      float v = FloatAt(out[b], x);
      // NaN fails both comparisons and is stored unchanged.
      SetFloat(out[b], x, v < 0 ? 0.0f : v > 1 ? 1.0f : v);
    }
  } else if (s.post == ColorPostStep::XYZToLab) {
    // All three roots are taken before the first store, which overwrites X while a* still needs
    // it. (1, 1, 1) gives L* = 100 and a* = b* = 0.
    float cx = CieCubeRoot(FloatAt(out[0], x)), cy = CieCubeRoot(FloatAt(out[1], x)),
          cz = CieCubeRoot(FloatAt(out[2], x));
    SetFloat(out[0], x, 116 * cy - 16);
    SetFloat(out[1], x, 500 * (cx - cy));
    SetFloat(out[2], x, 200 * (cy - cz));
  }
}

// The private record has to exist before StateOf can reach it. ConvertRGBInitialize leaves the
// state alone, so what is folded here is what the kernels use.
int ConvertToRGBCreate(Photoflo *flo, FloElement *element) {
  if (!XieCreateElementPrivate(flo, element, sizeof(ConvertRGBState), false, true)) return 0;
  return XieConvertToRGBSetup(element, StateOf(element));
}
int ConvertFromRGBCreate(Photoflo *flo, FloElement *element) {
  if (!XieCreateElementPrivate(flo, element, sizeof(ConvertRGBState), false, true)) return 0;
  return XieConvertFromRGBSetup(element, StateOf(element));
}

int ConvertRGBInitialize(Photoflo *flo, FloElement *element) {
  XieInitAllInputs(flo, element, 0, 1);
  XieInitOutputBands(flo, element, 0, -1);
  return FloFailed(flo) ? 0 : 1;
}

int ConvertRGBActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const ConvertRGBState &s = *StateOf(element);
  ElementBandState *in[3], *outBands[3];
  uint8_t *src[3], *dst[3];
  for (int b = 0; b < 3; b++) {
    in[b] = &ep->inputs[0].bands[b];
    outBands[b] = &ep->outputs[b];
    src[b] = XieCurrentSrcLine(flo, ep, in[b]);
    // A destination line is asked for only once the source line is there; a band lacking either
    // ends the call before any pixel is written.
    dst[b] = src[b] ? XieCurrentDestLine(flo, ep, outBands[b]) : nullptr;
    if (!dst[b]) return 1;
  }
  uint32_t width = in[0]->format->width;
  bool bytes = s.kernel == ColorKernel::FixedPoint && AllBytes(s);
  for (bool done = false; !done && !FloFailed(flo);) {
    if (bytes)
      ByteFixedLine(s, dst, src, width);
    else
      for (uint32_t x = 0; x < width; x++) {
        Pixel(s, dst, src, x);
        if (s.post != ColorPostStep::None) PostStep(s, dst, x);
      }
    // All three bands move on even when one has run out, so they stay in step; done is looked at
    // only after the last of them.
    for (int b = 0; b < 3; b++) {
      src[b] = XieNextSrcLine(flo, ep, in[b]);
      dst[b] = XieNextDestLine(flo, ep, outBands[b]);
      done = done || !src[b] || !dst[b];
    }
  }
  for (int b = 0; b < 3; b++) XieReleaseSrcLines(flo, ep, in[b]);
  return 1;
}

}  // namespace

// The two tables differ only in create: the kernel and post step stored there steer the shared
// activate.
const ElementOps XieConvertToRGBOps = {
    .create = ConvertToRGBCreate,
    .initialize = ConvertRGBInitialize,
    .activate = ConvertRGBActivate,
    .reset = XieResetElement,
    .destroy = XieDestroyElement,
};
const ElementOps XieConvertFromRGBOps = {
    .create = ConvertFromRGBCreate,
    .initialize = ConvertRGBInitialize,
    .activate = ConvertRGBActivate,
    .reset = XieResetElement,
    .destroy = XieDestroyElement,
};
