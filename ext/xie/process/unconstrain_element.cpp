// Unconstrain at run time: constrained pixels of every class become single
// floats (bits 0.0 and 1.0), one widening kernel per band chosen at start.
#include <cstring>

#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_elements.h"

namespace {

using UnconstrainKernel = void (*)(const uint8_t *source, uint8_t *destination, uint32_t width);

UnconstrainKernel *KernelsOf(FloElement *element) {
  return static_cast<UnconstrainKernel *>(element->runPrivate->priv);
}

void StoreFloat(uint8_t *line, uint32_t x, float v) { std::memcpy(line + size_t(x) * 4, &v, 4); }

void ZeroKernel(const uint8_t *, uint8_t *d, uint32_t width) { std::memset(d, 0, size_t(width) * 4); }
void BitKernel(const uint8_t *s, uint8_t *d, uint32_t width) {
  for (uint32_t x = 0; x < width; x++) StoreFloat(d, x, float((s[x / 8] >> (x % 8)) & 1));
}
template <typename In>
void WideningKernel(const uint8_t *s, uint8_t *d, uint32_t width) {
  for (uint32_t x = 0; x < width; x++) {
    In v;
    std::memcpy(&v, s + size_t(x) * sizeof(In), sizeof(In));
    StoreFloat(d, x, float(v));
  }
}

int UnconstrainCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(UnconstrainKernel) * 3), false, false);
}

int UnconstrainInitialize(Photoflo *flo, FloElement *element) {
  int ok = XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
  const ElementInput &input = element->inputs[0];
  for (uint8_t b = 0; b < input.bandCount && b < 3; b++) {
    const BandFormat &f = input.formats[b];
    UnconstrainKernel kernel = nullptr;
    switch (f.dataClass) {
      case BandClassBit:
        kernel = f.levels == 1 ? ZeroKernel : BitKernel;
        break;
      case BandClassByte:
        kernel = WideningKernel<uint8_t>;
        break;
      case BandClassPair:
        kernel = WideningKernel<uint16_t>;
        break;
      case BandClassQuad:
        kernel = WideningKernel<uint32_t>;
        break;
      default:
        XieSetElementFloError(flo, element, FloErrorImplementation);
        return 0;
    }
    KernelsOf(element)[b] = kernel;
  }
  return ok;
}

int UnconstrainActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const UnconstrainKernel *kernels = KernelsOf(element);
  for (uint8_t b = 0; b < element->inputs[0].bandCount && b < 3; b++) {
    ElementBandState *in = &ep->inputs[0].bands[b];
    uint32_t width = in->format->width;
    XieProcessLines(flo, ep, in, &ep->outputs[b], [&](uint8_t *d, const uint8_t *s) {
      kernels[b](s, d, width);
      return true;
    });
  }
  return 1;
}

}  // namespace

const ElementOps XieUnconstrainOps = {
    .create = UnconstrainCreate,
    .initialize = UnconstrainInitialize,
    .activate = UnconstrainActivate,
    .reset = XieResetElement,
    .destroy = XieDestroyElement,
};
