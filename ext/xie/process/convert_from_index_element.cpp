// ConvertFromIndex at run time: at every start the colormap is read once
// for every index the input can name into a table of colours shifted to
// the output precision; each line is then one table read per pixel (three
// for a decomposed visual).  Indices are masked to the table's size before
// they are looked up, so no pixel value can read past it.
#include <cstring>

#include "colormap.h"
#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

enum VisualClassNumber : uint16_t { TrueColor = 4, DirectColor = 5 };

struct ConvertFromIndexState {
  const ConvertFromIndexParams *facts;
  uint32_t tableMask;  // 2^k - 1
  uint32_t width;
  WireRGBEntry *colors;    // 2^k entries, shifted to the precision
  uint8_t *indexBuffer;    // a bit input as bytes
  uint8_t *outBuffers[3];  // bit outputs as bytes
};

ConvertFromIndexState *StateOf(FloElement *element) {
  return static_cast<ConvertFromIndexState *>(element->runPrivate->priv);
}

// Bits of the table: 1 for one or two entries, else enough for them all.
uint32_t TableBits(uint32_t entries) {
  uint32_t bits = 1;
  while (bits < 16 && (1u << bits) < entries) bits++;
  return bits;
}

int ConvertFromIndexCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(ConvertFromIndexState), false, false);
}

// The pixel of table index i: i itself, or i in every primary's field.
uint32_t PixelOf(const ConvertFromIndexParams &f, uint32_t i) {
  if (!f.redMask) return i;
  return ((i << f.redShift) & f.redMask) | ((i << f.greenShift) & f.greenMask) | ((i << f.blueShift) & f.blueMask);
}

bool ReadColormap(Photoflo *flo, FloElement *element, ConvertFromIndexState *state) {
  const ConvertFromIndexParams &f = *state->facts;
  uint32_t count = 1u << TableBits(f.entries);
  state->tableMask = count - 1;
  auto *pixels = static_cast<uint32_t *>(XieAllocForElement(flo, element, CheckedSize(count) * 4));
  state->colors =
      static_cast<WireRGBEntry *>(XieAllocForElement(flo, element, CheckedSize(count) * sizeof(WireRGBEntry)));
  bool ok = pixels && state->colors;
  if (ok) {
    for (uint32_t i = 0; i < count; i++) pixels[i] = PixelOf(f, i);
    ok = ColormapQueryColors(f.colormap, int(count), pixels, state->colors).error == ErrorSuccess;
    if (!ok) XieSetElementFloResourceError(flo, element, FloErrorColormap, XieField32(element, FieldIndexColormap));
  }
  XieCountedFree(pixels);
  if (!ok) return false;
  for (uint32_t i = 0; i < count; i++) {
    WireRGBEntry &c = state->colors[i];
    c.red = uint16_t(c.red >> f.valueShift);
    c.green = uint16_t(c.green >> f.valueShift);
    c.blue = uint16_t(c.blue >> f.valueShift);
  }
  return true;
}

int ConvertFromIndexInitialize(Photoflo *flo, FloElement *element) {
  auto *state = StateOf(element);
  *state = ConvertFromIndexState{};
  state->facts = XieParams<ConvertFromIndexParams>(element);
  state->width = element->outFormats[0].width;
  CheckedSize buffer = CheckedSize(state->width) + 7;
  if (element->inputs[0].formats[0].dataClass == BandClassBit &&
      !(state->indexBuffer = static_cast<uint8_t *>(XieAllocForElement(flo, element, buffer))))
    return 0;
  if (element->outFormats[0].dataClass == BandClassBit)
    for (uint8_t b = 0; b < element->bandCount; b++)
      if (!(state->outBuffers[b] = static_cast<uint8_t *>(XieAllocForElement(flo, element, buffer)))) return 0;
  if (!ReadColormap(flo, element, state)) return 0;
  return XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
}

uint32_t IndexAt(const uint8_t *line, int classIndex, uint32_t x) {
  return classIndex == ClassIndexBit ? line[x] : XiePixelAt(line, classIndex, x);
}

// The colour entry of each primary for index v.
void EntriesOf(const ConvertFromIndexState &s, uint32_t v, const WireRGBEntry *e[3]) {
  const ConvertFromIndexParams &f = *s.facts;
  if (f.visualClass == TrueColor || f.visualClass == DirectColor) {
    e[0] = &s.colors[((v & f.redMask) >> f.redShift) & s.tableMask];
    e[1] = &s.colors[((v & f.greenMask) >> f.greenShift) & s.tableMask];
    e[2] = &s.colors[((v & f.blueMask) >> f.blueShift) & s.tableMask];
  } else {
    e[0] = e[1] = e[2] = &s.colors[v & s.tableMask];
  }
}

// One line: values of one band (red) or three (red, green, blue; grey
// visuals give red in all three).
void LookUpLine(const ConvertFromIndexState &s, const uint8_t *in, int inIndex, uint8_t *out[3], int outIndex,
                uint8_t bands) {
  bool grey = s.facts->visualClass <= 1;
  for (uint32_t x = 0; x < s.width; x++) {
    const WireRGBEntry *e[3];
    EntriesOf(s, IndexAt(in, inIndex, x), e);
    uint16_t values[3] = {e[0]->red, grey ? e[0]->red : e[1]->green, grey ? e[0]->red : e[2]->blue};
    for (uint8_t b = 0; b < bands; b++) XieSetPixelAt(out[b], outIndex, x, values[b]);
  }
}

int ConvertFromIndexActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const ConvertFromIndexState &s = *StateOf(element);
  ElementBandState *in = &ep->inputs[0].bands[0];
  uint8_t bands = element->bandCount;
  int inIndex = XieClassIndex(in->format->dataClass), outIndex = XieClassIndex(element->outFormats[0].dataClass);
  uint8_t *src = XieCurrentSrcLine(flo, ep, in), *dst[3] = {};
  auto outputs = [&](bool next) {
    bool all = true;
    for (uint8_t b = 0; b < bands; b++) {
      dst[b] = next ? XieNextDestLine(flo, ep, &ep->outputs[b]) : XieCurrentDestLine(flo, ep, &ep->outputs[b]);
      all = all && dst[b];
    }
    return all;
  };
  bool ready = src && outputs(false);
  while (ready && !FloFailed(flo)) {
    const uint8_t *indices = src;
    if (s.indexBuffer) indices = XieBitsToBytes(src, s.indexBuffer, s.width, 0, 1);
    uint8_t *targets[3] = {dst[0], dst[1], dst[2]};
    if (s.outBuffers[0])
      for (uint8_t b = 0; b < bands; b++) targets[b] = s.outBuffers[b];
    LookUpLine(s, indices, s.indexBuffer ? ClassIndexBit : inIndex, targets,
               s.outBuffers[0] ? ClassIndexByte : outIndex, bands);
    if (s.outBuffers[0])
      for (uint8_t b = 0; b < bands; b++) XieBytesToBits(s.outBuffers[b], dst[b], s.width, 1);
    src = XieNextSrcLine(flo, ep, in);
    ready = outputs(true) && src;
  }
  XieReleaseSrcLines(flo, ep, in);
  return 1;
}

int ConvertFromIndexReset(Photoflo *flo, FloElement *element) {
  if (element->runPrivate) {
    auto *state = StateOf(element);
    XieCountedFree(state->colors);
    XieCountedFree(state->indexBuffer);
    for (uint8_t *buffer : state->outBuffers) XieCountedFree(buffer);
    *state = ConvertFromIndexState{};
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieConvertFromIndexOps = {
    .create = ConvertFromIndexCreate,
    .initialize = ConvertFromIndexInitialize,
    .activate = ConvertFromIndexActivate,
    .reset = ConvertFromIndexReset,
    .destroy = XieDestroyElement,
};
