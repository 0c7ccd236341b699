// BandCombine and BandSelect at run time: they copy no pixels.  BandCombine
// hands the strips of its three sources on as the bands of one image;
// BandSelect hands on the strips of the band it selects, and for band 0
// lets them pass the element entirely.
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/process/process_definitions.h"
#include "ext/xie/process/process_elements.h"

namespace {

int CreateWithoutState(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, 0, false, false);
}

int BandCombineInitialize(Photoflo *flo, FloElement *element) {
  return XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
}

int BandCombineActivate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  for (uint8_t i = 0; i < 3; i++)
    if (!XiePassStrips(flo, ep, &ep->inputs[i].bands[0], &ep->outputs[i])) return 0;
  return 1;
}

uint8_t SelectedBand(const FloElement *element) { return element->definition[FieldBandNumber]; }

// Band 0 is bypassed: its strips reach the consumers as output band 0
// without this element being activated.
int BandSelectInitialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  uint8_t band = SelectedBand(element);
  if (band == 0) return XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, 0, 0x1);
  return XieInitInputBands(flo, element, &ep->inputs[0], 0, 1, uint8_t(1u << band), 0) &&
         XieInitOutputBands(flo, element, 0, -1);
}

int BandSelectActivate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  return XiePassStrips(flo, ep, &ep->inputs[0].bands[SelectedBand(element)], &ep->outputs[0]);
}

int BandSelectReset(Photoflo *flo, FloElement *element) {
  return SelectedBand(element) == 0 ? 1 : XieResetElement(flo, element);
}

}  // namespace

const ElementOps XieBandCombineOps = {
    .create = CreateWithoutState,
    .initialize = BandCombineInitialize,
    .activate = BandCombineActivate,
    .reset = XieResetElement,
    .destroy = XieDestroyElement,
};
const ElementOps XieBandSelectOps = {
    .create = CreateWithoutState,
    .initialize = BandSelectInitialize,
    .activate = BandSelectActivate,
    .reset = BandSelectReset,
    .destroy = XieDestroyElement,
};
