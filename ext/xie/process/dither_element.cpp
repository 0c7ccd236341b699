// Dither at run time: the selected bands brought to fewer levels by error
// diffusion (Floyd-Steinberg weights, two error lines per band) or by an
// ordered threshold matrix in fixed point.  A band whose levels do not
// change passes through unchanged.
#include <algorithm>
#include <cmath>

#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/process/spatial_elements.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// Error buffers and step sizes for one band reduced by error diffusion. The two extra entries let
// DiffuseLine read the upper left and upper right neighbours without testing for the line's ends;
// it writes entries 1 to width and leaves entries 0 and width + 1 alone.
struct DiffusionBand {
  float *previous, *current;  // width + 2 errors each; entry x + 1 is pixel x's
  // For 256 levels brought to 2, r is 255 and half is 127.5, so an output level stands for a span
  // of 255 input values.
  float r, inverse, half;     // input steps per output step, its inverse, half of it
  uint32_t width, levels;
  int inClass, outClass;
};
// Fixed-point data for one band dithered by the matrix. Both scale and the thresholds carry
// fraction fractional bits, so they can be added directly.
struct OrderedBand {
  uint32_t *matrix;  // rows x columns thresholds
  uint32_t columns, rows, fraction, scale, width, inMax;
  int inClass, outClass;
};
// Shared by both techniques: each fills its own array and leaves the other cleared, which lets one
// reset serve both.
struct DitherState {
  uint8_t mask;  // bands dithered (the others pass)
  DiffusionBand diffusion[3];
  OrderedBand ordered[3];
};

DitherState *StateOf(FloElement *element) { return static_cast<DitherState *>(element->runPrivate->priv); }
// Bits for bands the element does not have are dropped, so a client's mask cannot select them.
uint8_t MaskOf(const FloElement *element) { return element->definition[FieldDitherBandMask] & XieBandsOf(element); }

// The 16 x 16 matrix of every threshold 0 .. 255; smaller orders take its
// top-left corner.
constexpr uint8_t Thresholds[16][16] = {
    {1, 235, 59, 219, 15, 231, 55, 215, 2, 232, 56, 216, 12, 228, 52, 212},
    {129, 65, 187, 123, 143, 79, 183, 119, 130, 66, 184, 120, 140, 76, 180, 116},
    {33, 193, 17, 251, 47, 207, 31, 247, 34, 194, 18, 248, 44, 204, 28, 244},
    {161, 97, 145, 81, 175, 111, 159, 95, 162, 98, 146, 82, 172, 108, 156, 92},
    {9, 225, 49, 209, 5, 239, 63, 223, 10, 226, 50, 210, 6, 236, 60, 220},
    {137, 73, 177, 113, 133, 69, 191, 127, 138, 74, 178, 114, 134, 70, 188, 124},
    {41, 201, 25, 241, 37, 197, 21, 255, 42, 202, 26, 242, 38, 198, 22, 252},
    {169, 105, 153, 89, 165, 101, 149, 85, 170, 106, 154, 90, 166, 102, 150, 86},
    {3, 233, 57, 217, 13, 229, 53, 213, 0, 234, 58, 218, 14, 230, 54, 214},
    {131, 67, 185, 121, 141, 77, 181, 117, 128, 64, 186, 122, 142, 78, 182, 118},
    {35, 195, 19, 249, 45, 205, 29, 245, 32, 192, 16, 250, 46, 206, 30, 246},
    {163, 99, 147, 83, 173, 109, 157, 93, 160, 96, 144, 80, 174, 110, 158, 94},
    {11, 227, 51, 211, 7, 237, 61, 221, 8, 224, 48, 208, 4, 238, 62, 222},
    {139, 75, 179, 115, 135, 71, 189, 125, 136, 72, 176, 112, 132, 68, 190, 126},
    {43, 203, 27, 243, 39, 199, 23, 253, 40, 200, 24, 240, 36, 196, 20, 254},
    {171, 107, 155, 91, 167, 103, 151, 87, 168, 104, 152, 88, 164, 100, 148, 84},
};
// Rows never exceed columns in the shapes below, and both are powers of two; OrderLine relies on
// this when it masks the line number.
struct MatrixShape {
  uint32_t rows, columns;
};
MatrixShape ShapeOf(uint8_t order) {
  constexpr MatrixShape shapes[8] = {{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 8}, {8, 8}, {8, 16}, {16, 16}};
  // Order 5 gives 4 rows of 8 columns, for example. An order outside 1 to 8 gets the full matrix,
  // in agreement with MatrixEntry and MatrixLevels.
  return order >= 1 && order <= 8 ? shapes[order - 1] : MatrixShape{16, 16};
}
// Entry (i, j) of the order's matrix, and its levels.
uint32_t MatrixEntry(uint8_t order, uint32_t i, uint32_t j) {
  if (order < 1 || order >= 8) return Thresholds[i][j];
  // The shift keeps the top bits, so the entries fall in 0 .. 2^order - 1. With order 4, 1 becomes
  // 0 and then 1, while 235 becomes 14 and then 15.
  return uint32_t(Thresholds[i][j] >> (8 - order)) ^ 1u;
}
uint32_t MatrixLevels(uint8_t order) { return order >= 1 && order < 8 ? 1u << order : 256; }

// Returns 0 so that an initialize method can report the error and fail in one statement.
int Implementation(Photoflo *flo, FloElement *element) {
  XieSetElementFloError(flo, element, FloErrorImplementation);
  return 0;
}

// Output class no wider than the input's, bits only as output.
bool HasKernel(int inClass, int outClass, bool bitInput) {
  // A negative index means that the class has no kernel here; float bands are refused on both
  // sides.
  if (inClass < 0 || outClass < 0 || inClass == ClassIndexFloat || outClass == ClassIndexFloat) return false;
  if (inClass == ClassIndexBit) return bitInput && outClass == ClassIndexBit;
  // This comparison depends on the class indices growing with pixel width, from bit through byte
  // and pair to quad.
  return outClass <= inClass;
}

int DitherCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(DitherState)), false, false);
}

// The dithered bands read a line at a time, the others pass.
int InitBands(Photoflo *flo, FloElement *element, uint8_t mask) {
  ElementPrivate *ep = element->runPrivate;
  // The mask arrives here without the bands whose levels stay the same. Activation reads this
  // stored mask, so it must match the split between dithered and passed bands given to the input
  // set-up below.
  StateOf(element)->mask = mask;
  if (!XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, mask, uint8_t(~mask & 0x7))) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// Clears the state without freeing, so DitherReset must run between two initializations or the old
// buffers are lost.
int DiffusionInitialize(Photoflo *flo, FloElement *element) {
  DitherState *state = StateOf(element);
  *state = DitherState{};
  uint8_t mask = MaskOf(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (!(mask & (1u << b))) continue;
    const BandFormat &in = element->inputs[0].formats[b], &out = element->outFormats[b];
    DiffusionBand &band = state->diffusion[b];
    band.inClass = XieClassIndex(in.dataClass);
    band.outClass = XieClassIndex(out.dataClass);
    if (!HasKernel(band.inClass, band.outClass, true)) return Implementation(flo, element);
    band.width = in.width;
    band.levels = out.levels;
    // A single output level would divide by zero; the ratio 1 is used instead, which also makes
    // the band pass through.
    band.r = out.levels > 1 ? float(double(in.levels - 1) / double(out.levels - 1)) : 1.0f;
    band.inverse = 1.0f / band.r;
    band.half = band.r / 2;
    // Leaving before the allocation keeps both error pointers null for a band that passes.
    if (band.r == 1.0f) {
      mask &= uint8_t(~(1u << b));
      continue;
    }
    CheckedSize bytes = (CheckedSize(band.width) + 2) * sizeof(float);
    band.previous = static_cast<float *>(XieAllocForElement(flo, element, bytes));
    band.current = static_cast<float *>(XieAllocForElement(flo, element, bytes));
    // If just one buffer was obtained it stays in the state, where DitherReset finds it.
    if (!band.previous || !band.current) return 0;
  }
  return InitBands(flo, element, mask);
}

// Floyd-Steinberg along one line: each pixel takes 7/16 of its left
// neighbour's error and 1/16, 5/16 and 3/16 of the errors above; the output
// level is limited to the output's levels before its error is taken.
void DiffuseLine(DiffusionBand &band, const uint8_t *in, uint8_t *out) {
  // From 256 levels to 2, two pixels of 100 with no error above go as follows: the first gives
  // (100 + 127.5) / 255, level 0, error 100; the second has 100 + 43.75 = 143.75, which gives
  // level 1 and error -111.25.
  const float *prev = band.previous;
  float *cur = band.current;
  double left = 0, top = double(band.levels - 1);
  // The loop only sets bits, so the line must start at zero. Whole 32-bit words are cleared: 33
  // pixels take 8 bytes.
  if (band.outClass == ClassIndexBit) std::memset(out, 0, (size_t(band.width) + 31) / 32 * 4);
  for (uint32_t x = 0; x < band.width; x++) {
    double e = double(XiePixelAt(in, band.inClass, x)) + 0.4375 * left + 0.0625 * double(prev[x]) +
               0.3125 * double(prev[x + 1]) + 0.1875 * double(prev[x + 2]);
    double level = std::trunc((e + double(band.half)) * double(band.inverse));
    // Written as a negation so that a NaN also becomes level 0 before the conversion to an
    // integer.
    if (!(level > 0)) level = 0;
    if (level > top) level = top;
    // Taken from the limited level, so what a saturated pixel could not show is still passed to
    // its neighbours.
    float error = float(e - level * double(band.r));
    cur[x + 1] = error;
    left = double(error);
    uint32_t v = uint32_t(level);
    if (band.outClass == ClassIndexBit) {
      if (v) out[x / 8] = uint8_t(out[x / 8] | (1u << (x % 8)));
    } else {
      XieSetPixelAt(out, band.outClass, x, v);
    }
  }
  // This line's errors become the ones above the next line, and the older buffer is overwritten
  // then. Lines must therefore come once each, from top to bottom.
  std::swap(band.previous, band.current);
}

int DiffusionActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  DitherState *state = StateOf(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (state->mask & (1u << b))
      XieProcessLines(flo, ep, &ep->inputs[0].bands[b], &ep->outputs[b], [&](uint8_t *d, const uint8_t *s) {
        DiffuseLine(state->diffusion[b], s, d);
        return true;
      });
  return 1;
}

int OrderedInitialize(Photoflo *flo, FloElement *element) {
  DitherState *state = StateOf(element);
  *state = DitherState{};
  uint8_t mask = MaskOf(element);
  auto *params = XieTechParams<OrderedParams>(element);
  // Without technique parameters the matrix is 4 x 4 with 16 thresholds.
  uint8_t order = params ? params->order : 4;
  MatrixShape shape = ShapeOf(order);
  uint32_t d = MatrixLevels(order);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (!(mask & (1u << b))) continue;
    const BandFormat &in = element->inputs[0].formats[b], &out = element->outFormats[b];
    OrderedBand &band = state->ordered[b];
    band.inClass = XieClassIndex(in.dataClass);
    band.outClass = XieClassIndex(out.dataClass);
    // The test for fewer than two input levels protects the division by in.levels - 1 below.
    if (!HasKernel(band.inClass, band.outClass, false) || in.levels < 2) return Implementation(flo, element);
    // Wider pixels leave room for fewer fractional bits. For bytes with 256 output levels the
    // largest product is about 255 x 2^22, which fits in 32 bits with a threshold added.
    band.fraction = band.inClass == ClassIndexByte ? 22 : band.inClass == ClassIndexPair ? 14 : 6;
    uint64_t one = uint64_t(1) << band.fraction;
    // From 256 byte levels to 2 this is 4194304 / 255, rounded down to 16448. The product is
    // formed in 64 bits before the division.
    band.scale = uint32_t(uint64_t(out.levels - 1) * one / (in.levels - 1));
    band.width = in.width;
    band.inMax = in.levels - 1;
    // Equal level counts give exactly one, and such a band needs no matrix.
    if (band.scale == one) {
      mask &= uint8_t(~(1u << b));
      continue;
    }
    band.rows = shape.rows;
    band.columns = shape.columns;
    band.matrix = static_cast<uint32_t *>(
        XieAllocForElement(flo, element, CheckedSize(shape.rows) * shape.columns * sizeof(uint32_t)));
    if (!band.matrix) return 0;
    // Each threshold is (entry + 1/2) / d of an output step, so it stays below one step and cannot
    // lift the top level past out.levels - 1. With order 4 and bytes going to 2 levels, entry 1
    // gives 393216 and entry 15 gives 4063232; an input of 128 scales to 2105344, so it yields 0
    // at the first and 1 at the second.
    for (uint32_t i = 0; i < shape.rows; i++)
      for (uint32_t j = 0; j < shape.columns; j++)
        band.matrix[i * shape.columns + j] = uint32_t((one / 2 + one * MatrixEntry(order, i, j)) / d);
  }
  return InitBands(flo, element, mask);
}

// Output line y: out = (scale x v + threshold) >> F, v limited to the input
// levels first so that the product stays inside 32 bits.
void OrderLine(const OrderedBand &band, const uint8_t *in, uint8_t *out, uint32_t y) {
  uint32_t row = y & (band.rows - 1);
  uint32_t column = band.rows < band.columns && (y & band.rows) ? band.rows : 0;
  const uint32_t *thresholds = band.matrix + size_t(row) * band.columns;
  auto level = [&](uint32_t x, uint32_t col) {
    uint32_t v = std::min(XiePixelAt(in, band.inClass, x), band.inMax);
    return (band.scale * v + thresholds[col]) >> band.fraction;
  };
  if (band.outClass == ClassIndexBit) {
    uint32_t col = column;
    // The column advances inside the callback, so the result depends on the pixels being asked for
    // once each in ascending order.
    XieStoreBitRun(out, 0, band.width, [&](uint32_t x) {
      uint32_t v = level(x, col);
      col = col + 1 == band.columns ? 0 : col + 1;
      return v != 0;
    });
    return;
  }
  // Same arithmetic as level, with direct byte access in place of the access by class.
  if (band.inClass == ClassIndexByte && band.outClass == ClassIndexByte) {
    for (uint32_t x = 0; x < band.width; x++) {
      uint32_t v = std::min<uint32_t>(in[x], band.inMax);
      out[x] = uint8_t((band.scale * v + thresholds[column]) >> band.fraction);
      column = column + 1 == band.columns ? 0 : column + 1;
    }
    return;
  }
  for (uint32_t x = 0; x < band.width; x++) {
    XieSetPixelAt(out, band.outClass, x, level(x, column));
    column = column + 1 == band.columns ? 0 : column + 1;
  }
}

int OrderedActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  DitherState *state = StateOf(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    if (!(state->mask & (1u << b))) continue;
    ElementBandState *out = &ep->outputs[b];
    XieProcessLines(flo, ep, &ep->inputs[0].bands[b], out, [&](uint8_t *d, const uint8_t *s) {
      // The output band's current line number selects the matrix row, so the pattern stays fixed
      // to the image however the lines arrive.
      OrderLine(state->ordered[b], s, d, out->current);
      return true;
    });
  }
  return 1;
}

// Frees the buffers of both techniques, then clears the state so that a second reset does not free
// them again.
int DitherReset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate; ep && ep->priv) {
    DitherState *state = StateOf(element);
    for (uint8_t b = 0; b < 3; b++) {
      XieCountedFree(state->diffusion[b].previous);
      XieCountedFree(state->diffusion[b].current);
      XieCountedFree(state->ordered[b].matrix);
    }
    *state = DitherState{};
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieDitherErrorDiffusionOps = {
    .create = DitherCreate,
    .initialize = DiffusionInitialize,
    .activate = DiffusionActivate,
    .reset = DitherReset,
    .destroy = XieDestroyElement,
};
const ElementOps XieDitherOrderedOps = {
    .create = DitherCreate,
    .initialize = OrderedInitialize,
    .activate = OrderedActivate,
    .reset = DitherReset,
    .destroy = XieDestroyElement,
};
