// ImportLUT and ImportROI at run time, and the loading and passing of
// stored strips that ImportPhotomap uses too: every stored strip reaches
// the consumers by reference (a clone sharing the stored buffer), never
// copied, and each is passed once.
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/import/stored_strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_resources.h"

namespace {

uint8_t BandMask(uint8_t count) { return uint8_t((1u << (count < 3 ? count : 3)) - 1); }

int Create(Photoflo *flo, FloElement *element) { return XieCreateElementPrivate(flo, element, 0, false, false); }

int InitializeLUT(Photoflo *flo, FloElement *element) {
  LUT *lut = XieParams<ImportLUTParams>(element)->lut;
  if (!XieLoadStoredBands(flo, element, lut->strips, BandMask(element->inputs[0].bandCount), 0)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

int InitializeROI(Photoflo *flo, FloElement *element) {
  ROI *roi = XieParams<ImportROIParams>(element)->roi;
  if (!XieLoadStoredBands(flo, element, &roi->strips, 1, 0)) return 0;
  return XieInitOutputBands(flo, element, 0, -1);
}

// A stored table or record is one final strip: one activation delivers
// every band and closes every output.
int Activate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++)
    if (!XiePassStoredStrip(flo, ep, b)) return 0;
  return 1;
}

}  // namespace

int XieLoadStoredBands(Photoflo *flo, FloElement *element, XieLink *lists, uint8_t mask, uint8_t bypass) {
  ElementPrivate *ep = element->runPrivate;
  ElementInputState &input = ep->inputs[0];
  if (!XieInitInputBands(flo, element, &input, 0, 1, mask, bypass)) return 0;
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++)
    if ((mask & (1u << b)) && !XieLoadStripList(flo, ep, &input.bands[b], &lists[b])) return 0;
  return 1;
}

int XiePassStoredStrip(Photoflo *flo, ElementPrivate *ep, uint8_t b) {
  if (!(ep->openOutputs & (1u << b))) return 1;
  ElementBandState &in = ep->inputs[0].bands[b];
  XieStrip *strip = XieListFirst<XieStrip>(in.strips);
  if (!strip) {
    XieSetElementFloError(flo, ep->element, FloErrorAccess);
    return 0;
  }
  if (!XiePassStrip(flo, ep, &ep->outputs[b], strip)) return 0;
  in.current = uint32_t(XieStripEnd(strip));
  XieReleaseSrcLines(flo, ep, &in);
  return 1;
}

const ElementOps ImportLUTVector = {.create = Create,
                                    .initialize = InitializeLUT,
                                    .activate = Activate,
                                    .reset = XieResetElement,
                                    .destroy = XieDestroyElement};
const ElementOps ImportROIVector = {.create = Create,
                                    .initialize = InitializeROI,
                                    .activate = Activate,
                                    .reset = XieResetElement,
                                    .destroy = XieDestroyElement};
