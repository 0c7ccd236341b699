// Colour conversion into the rendering colour model, colour to pixel, and
// the highlight colour of a colour table.  Only the RGB model has
// converters; indexed colours follow the renderer's colour table, whose
// entries may themselves be indexed, for a bounded number of steps.
#include "ext/pex/mi/colour_conversion.h"

#include <cmath>
#include <cstring>

#include "client_values.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "x_protocol.h"

namespace {

constexpr int ModelRows = 5;
constexpr int ColourTypes = 7;
// An indexed colour whose entry is indexed again is followed this often,
// then taken as white (a chain of entries may loop).
constexpr int MaxIndexSteps = 8;
constexpr float White[3] = {1.0f, 1.0f, 1.0f};

void StoreFloats(const float (&rgb)[3], uint8_t **dst) {
  std::memcpy(*dst, rgb, sizeof rgb);
  *dst += sizeof rgb;
}

void IndexedColour(ddRenderer *renderer, uint16_t index, int steps, float (&rgb)[3]);

// The colour of a colour-table entry (Indexed or RgbFloat) as RGB.
void EntryColour(ddRenderer *renderer, const ddColourSpecifier &colour, int steps, float (&rgb)[3]) {
  if (colour.colourType == PEXColourRgbFloat) {
    std::memcpy(rgb, colour.value.components, sizeof rgb);
    return;
  }
  if (colour.colourType == PEXColourIndexed && steps < MaxIndexSteps) {
    IndexedColour(renderer, colour.value.index, steps + 1, rgb);
    return;
  }
  std::memcpy(rgb, White, sizeof rgb);
}

void IndexedColour(ddRenderer *renderer, uint16_t index, int steps, float (&rgb)[3]) {
  uint16_t status = 0;
  void *found = nullptr;
  ddLutEntryForRender(PEXColourLUT, renderer ? renderer->lut[PEXColourLUT] : nullptr, index, &status, &found);
  // The default handed out is refilled on each call: copy before the next.
  ddColourSpecifier colour = static_cast<const miColourEntry *>(found)->colour;
  EntryColour(renderer, colour, steps, rgb);
}

void IndexedToRgb(ddRenderer *renderer, const uint8_t **src, uint8_t **dst) {
  uint16_t index;
  std::memcpy(&index, *src, sizeof index);
  *src += 4;
  float rgb[3];
  IndexedColour(renderer, index, 0, rgb);
  StoreFloats(rgb, dst);
}

void Rgb8ToRgb(ddRenderer *, const uint8_t **src, uint8_t **dst) {
  float rgb[3];
  for (int i = 0; i < 3; i++) rgb[i] = float((*src)[i]) / 255.0f;
  *src += 4;
  StoreFloats(rgb, dst);
}

void Rgb16ToRgb(ddRenderer *, const uint8_t **src, uint8_t **dst) {
  uint16_t values[3];
  std::memcpy(values, *src, sizeof values);
  float rgb[3];
  for (int i = 0; i < 3; i++) rgb[i] = float(values[i]) / 65535.0f;
  *src += 8;
  StoreFloats(rgb, dst);
}

// By rendering colour model (rows 0 and 1 alike; the other models have no
// converters), then by source colour type.
constexpr miColourConverter RgbRow[ColourTypes] = {IndexedToRgb, miNoColourConversion, nullptr, nullptr,
                                                   nullptr,      Rgb8ToRgb,            Rgb16ToRgb};
constexpr const miColourConverter *Converters[ModelRows] = {RgbRow, RgbRow, nullptr, nullptr, nullptr};

// The colour type a conversion under the model writes.
int16_t ConvertedType(int16_t model) {
  return model == miModelCie || model == miModelHsv || model == miModelHls ? model : int16_t(PEXColourRgbFloat);
}

// A component goes to the pixel as it is, outside 0..1 too (lit colours
// are not limited); NaN reads as 0.
float Component(float c) { return std::isnan(c) ? 0.0f : c; }

// trunc(v) to 64 bits, of which the low 32 are used.
uint32_t Truncated(double v) { return uint32_t(SaturateToInt<int64_t>(v, 0)); }

uint32_t ColourSpacePixel(const miColourApproxEntry &a, const float (&c)[3]) {
  return Truncated(double(c[0]) * a.max1) * a.mult1 + Truncated(double(c[1]) * a.max2) * a.mult2 +
         Truncated(double(c[2]) * a.max3) * a.mult3 + a.basePixel;
}

uint32_t ColourRangePixel(const miColourApproxEntry &a, const float (&c)[3]) {
  double w[3] = {a.weight1, a.weight2, a.weight3};
  double sum = w[0] + w[1] + w[2];
  // Weights that sum to nothing weigh the components alike.
  if (!std::isfinite(sum) || sum == 0.0) {
    w[0] = w[1] = w[2] = 1.0;
    sum = 3.0;
  }
  double g = (w[0] / sum * c[0] + w[1] / sum * c[1] + w[2] / sum * c[2]) * a.max1;
  return Truncated(a.mult1 * g) + Truncated(a.mult2 * g) + Truncated(a.mult3 * g) + a.basePixel;
}

}  // namespace

void miNoColourConversion(ddRenderer *, const uint8_t **src, uint8_t **dst) {
  std::memcpy(*dst, *src, 3 * sizeof(float));
  *src += 3 * sizeof(float);
  *dst += 3 * sizeof(float);
}

miColourConverter miColourConverterFor(int16_t model, int16_t colourType) {
  if (colourType < 0 || colourType >= ColourTypes) return nullptr;
  const miColourConverter *row = model >= 0 && model < ModelRows ? Converters[model] : RgbRow;
  return row ? row[colourType] : nullptr;
}

int miConvertColour(ddRenderer *renderer, const ddColourSpecifier &src, int16_t model, ddColourSpecifier *dst) {
  miColourConverter convert = miColourConverterFor(model, src.colourType);
  if (!convert) return 1;
  ddColourSpecifier from = src;
  if (convert == miNoColourConversion) {
    *dst = from;
    return 0;
  }
  ddColourSpecifier to = {};
  to.colourType = ConvertedType(model);
  const uint8_t *in = reinterpret_cast<const uint8_t *>(&from.value);
  uint8_t *out = reinterpret_cast<uint8_t *>(to.value.components);
  convert(renderer, &in, &out);
  *dst = to;
  return 0;
}

int miColourToPixel(ddRenderer *renderer, uint16_t approxIndex, const ddColourSpecifier &colour, uint32_t *pixel) {
  uint16_t status = 0;
  void *found = nullptr;
  ddLutEntryForRender(PEXColourApproxLUT, renderer ? renderer->lut[PEXColourApproxLUT] : nullptr, approxIndex,
                      &status, &found);
  const miColourApproxEntry approx = *static_cast<const miColourApproxEntry *>(found);
  const float c[3] = {Component(colour.value.components[0]), Component(colour.value.components[1]),
                      Component(colour.value.components[2])};
  // Stored entries have the RGB model; any other leaves the pixel alone.
  if (approx.approxModel < miModelRgb || approx.approxModel > miModelHls) return 0;
  *pixel = approx.approxType == PEXColourSpace ? ColourSpacePixel(approx, c) : ColourRangePixel(approx, c);
  return 0;
}

void miHighestEntryColour(const ddLutHandle *table, ddColourSpecifier *dest) {
  const miColourEntry *best = nullptr;
  if (table && table->lutType == PEXColourLUT && table->header && table->header->entries) {
    auto *entries = reinterpret_cast<const miColourEntry *>(table->header->entries);
    for (uint32_t i = 0; i < table->header->numDefinable; i++)
      if (entries[i].head.status != PEXEntryUndefined && (!best || entries[i].head.index > best->head.index))
        best = &entries[i];
  }
  if (best) {
    *dest = best->colour;
    return;
  }
  *dest = {};
  dest->colourType = PEXColourRgbFloat;
  dest->value.components[0] = 1.0f;
  dest->value.components[1] = 0.41f;
  dest->value.components[2] = 0.71f;
}
