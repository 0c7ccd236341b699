// Constrain at run time: at every start a kernel per band from the
// technique and the band's input and output classes, then the line walk
// that runs it; a band the technique cannot change hands its strips on
// by reference.
#include "ext/xie/process/constrain_kernels.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/process/process_elements.h"
#include "ext/xie/process/technique_definitions.h"

namespace {

ConstrainBand *BandsOf(FloElement *element) { return static_cast<ConstrainBand *>(element->runPrivate->priv); }

int ConstrainCreate(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, uint32_t(sizeof(ConstrainBand) * 3), false, false);
}

// The kernels are chosen anew at every start, so that changed levels or
// parameters take effect.
int ConstrainInitialize(Photoflo *flo, FloElement *element) {
  int ok = XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
  uint16_t technique = element->technique ? element->technique->number : 0;
  const auto *clip = XieTechParams<ClipScaleParams>(element);
  const ElementInput &input = element->inputs[0];
  for (uint8_t b = 0; b < input.bandCount && b < 3; b++)
    if (!XieChooseConstrainKernel(technique, input.formats[b], element->outFormats[b], technique == 2 ? clip : nullptr,
                                  b, &BandsOf(element)[b])) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
  return ok;
}

int ConstrainActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  const ConstrainBand *bands = BandsOf(element);
  for (uint8_t b = 0; b < element->inputs[0].bandCount && b < 3; b++) {
    ElementBandState *in = &ep->inputs[0].bands[b], *out = &ep->outputs[b];
    const ConstrainBand &band = bands[b];
    if (!band.kernel) {
      if (!XiePassStrips(flo, ep, in, out)) return 0;
      continue;
    }
    uint32_t width = in->format->width;
    XieProcessLines(flo, ep, in, out, [&](uint8_t *d, const uint8_t *s) {
      band.kernel(s, d, &band, width);
      return true;
    });
  }
  return 1;
}

}  // namespace

const ElementOps XieConstrainOps = {
    .create = ConstrainCreate,
    .initialize = ConstrainInitialize,
    .activate = ConstrainActivate,
    .reset = XieResetElement,
    .destroy = XieDestroyElement,
};
