// The walk that Geometry's sampling families share: which bands run, the
// source lines each output line holds (the whole source when the mapping
// climbs it, else only the current window), the output lines made and
// forwarded, and the source's readiness for the next activation; and the
// coordinate truncation and bit read their kernels share.  A family
// supplies its band record, derived from GeometryBand, with
//   void Rows(uint32_t y)                         the rows of output line y,
//   void Needed(int64_t *first, int64_t *last)    the source lines they need, limited to the source,
//   bool Outside()                                whether a mapped-whole line lies wholly outside,
//   void Line(uint8_t *out, uint8_t *const *rows, uint32_t y, bool fill)   the line, or the constant.
#pragma once
#include <algorithm>
#include <cstdint>

#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/spatial_definitions.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_values.h"

// What every band of a Geometry element holds, whatever its sampling.
struct GeometryBand {
  const GeometryParams *params;
  int classIndex;
  uint32_t levels, constant;
  float floatConstant;
  uint32_t outputWidth, inputWidth, inputHeight;
  int64_t firstAvailable, lastAvailable;  // source lines the kernels may read
};

// A source coordinate truncated toward zero, saturating.
inline int64_t GeometryTruncate(double v) { return SaturateToInt<int32_t>(v, INT32_MIN); }

// Bit x of a bit band's line.
inline uint32_t GeometryBitAt(const uint8_t *line, int64_t x) { return (line[x / 8] >> (x % 8)) & 1; }

template <typename Band>
struct GeometryState {
  bool wholeImage;  // d < 0: the mapping climbs the source
  Band bands[3];
};

template <typename Band>
GeometryState<Band> *GeometryStateOf(FloElement *element) {
  return static_cast<GeometryState<Band> *>(element->runPrivate->priv);
}

// Band b's common fields from the element's formats and parameters; 0 with
// the error recorded when its class has no pixel kernels.
inline int SetUpGeometryBand(Photoflo *flo, FloElement *element, uint8_t b, GeometryBand &band) {
  const GeometryParams *p = XieParams<GeometryParams>(element);
  const BandFormat &in = element->inputs[0].formats[b], &out = element->outFormats[b];
  band.params = p;
  band.classIndex = XieClassIndex(in.dataClass);
  if (band.classIndex < 0) {
    XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  band.levels = in.levels;
  band.constant = band.classIndex == ClassIndexFloat ? 0 : XieConstantToLevel(p->constant[b], in.levels);
  band.floatConstant = XieConstantToSingle(p->constant[b]);
  band.outputWidth = out.width;
  band.inputWidth = in.width;
  band.inputHeight = in.height;
  return 1;
}

// Input band b, ready once the whole source or the first output line's
// lines (through `lastNeeded`) are queued.
inline int InitGeometrySource(Photoflo *flo, FloElement *element, uint8_t b, int64_t lastNeeded, bool wholeImage) {
  uint32_t height = element->inputs[0].formats[b].height;
  int64_t threshold = wholeImage ? int64_t(height) : lastNeeded + 1;
  threshold = std::clamp<int64_t>(threshold, 1, std::max<int64_t>(height, 1));
  return XieInitBand(flo, element, &element->runPrivate->inputs[0].bands[b], height, uint32_t(threshold), -1);
}

template <typename Band>
int GeometryCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(GeometryState<Band>)), false, false);
}

// Unselected bands pass through; each selected one is set up by `setUp`.
template <typename Band>
int GeometryInitialize(Photoflo *flo, FloElement *element,
                       int (*setUp)(Photoflo *, FloElement *, uint8_t, Band &, bool wholeImage)) {
  ElementPrivate *ep = element->runPrivate;
  GeometryState<Band> *state = GeometryStateOf<Band>(element);
  *state = GeometryState<Band>{};
  const GeometryParams *p = XieParams<GeometryParams>(element);
  state->wholeImage = p->d < 0;
  uint8_t bypass = 0;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (!p->selected[b]) bypass |= uint8_t(1u << b);
  ep->inputs[0].bypass = bypass;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (p->selected[b] && !setUp(flo, element, b, state->bands[b], state->wholeImage)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// d < 0: the whole source is mapped at once, once it has all arrived (an
// activation for another band finds this one still waiting).
template <typename Band>
void GeometryWholeImageLines(Photoflo *flo, ElementPrivate *ep, Band &band, ElementBandState *src,
                             ElementBandState *out) {
  if (out->current == 0 || src->lineArray[0] == nullptr) {
    if (!(src->inputState->ready & (1u << src->band))) return;
    if (!XieMapSrcLines(flo, ep, src, 0, 0, band.inputHeight, 0)) {
      XieSetElementFloError(flo, ep->element, FloErrorImplementation);
      return;
    }
    band.firstAvailable = 0;
    band.lastAvailable = int64_t(band.inputHeight) - 1;
  }
  while (!FloFailed(flo) && out->current < out->format->height) {
    uint8_t *d = XieGetDestLine(flo, ep, out, 1);
    if (!d) return;
    band.Rows(out->current);
    band.Line(d, src->lineArray, out->current, band.Outside());
    out->current++;
  }
  XieForwardDestStrips(flo, ep, out);
  XieDisableSrcBand(flo, ep, src, 1);
}

// d >= 0: only the lines of the current output line are held; when the
// lines run out, the source is ready again once every line the next output
// line needs, from its current line on, is queued.
template <typename Band>
void GeometryStreamingLines(Photoflo *flo, ElementPrivate *ep, Band &band, ElementBandState *src,
                            ElementBandState *out) {
  int64_t height = band.inputHeight;
  uint8_t bit = uint8_t(1u << src->band);
  int64_t first, last;
  while (!FloFailed(flo) && out->current < out->format->height) {
    band.Rows(out->current);
    band.Needed(&first, &last);
    bool fill = last < 0 || first > height - 1 || last < first;
    if (!fill) {
      if (!XieMapSrcLines(flo, ep, src, uint32_t(first), uint32_t(first), uint32_t(last - first + 1), 0)) break;
      band.firstAvailable = first;
      band.lastAvailable = last;
    }
    uint8_t *d = XieGetDestLine(flo, ep, out, 1);
    if (!d) break;
    band.Line(d, src->lineArray, out->current, fill);
    out->current++;
    if (first > height - 1 && (src->inputState->active & bit))
      XieDisableSrcBand(flo, ep, src, 1);  // the rest lies below the source
  }
  if (out->current >= out->format->height) {
    XieForwardDestStrips(flo, ep, out);
    XieDisableSrcBand(flo, ep, src, 1);
    return;
  }
  if (!(src->inputState->active & bit)) return;
  band.Rows(out->current);
  band.Needed(&first, &last);
  src->current = uint32_t(std::max<int64_t>(first, src->current));
  XieReleaseSrcLines(flo, ep, src);
  src->threshold = uint32_t(std::clamp<int64_t>(last - int64_t(src->current) + 1, 1, std::max<int64_t>(height, 1)));
  if (src->queued >= src->threshold)
    src->inputState->ready |= bit;
  else
    src->inputState->ready &= uint8_t(~bit);
}

template <typename Band>
int GeometryActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  GeometryState<Band> *state = GeometryStateOf<Band>(element);
  const GeometryParams *p = XieParams<GeometryParams>(element);
  for (uint8_t b = 0; b < element->bandCount && b < 3 && !FloFailed(flo); b++) {
    if (!p->selected[b] || !(ep->openOutputs & (1u << b))) continue;
    ElementBandState *src = &ep->inputs[0].bands[b], *out = &ep->outputs[b];
    if (state->wholeImage)
      GeometryWholeImageLines(flo, ep, state->bands[b], src, out);
    else
      GeometryStreamingLines(flo, ep, state->bands[b], src, out);
  }
  return !FloFailed(flo);
}
