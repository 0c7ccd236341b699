// ExportLUT and ExportROI at run time: what they receive is only
// collected (by reference, never copied) in the element's lists, from
// which their conclude stores it into the resource when the run ends well.
#include "ext/xie/export/export_vectors.h"
#include "ext/xie/flo/flo_runtime.h"

namespace {

int Create(Photoflo *flo, FloElement *element) { return XieCreateElementPrivate(flo, element, 0, false, false); }

int InitializeLUT(Photoflo *flo, FloElement *element) {
  return XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
}

// Each table's strip goes to the output band of its number, which
// collects it.
int ActivateLUT(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    XieStrip *strip = XieListFirst<XieStrip>(in.strips);
    if (!strip) continue;
    if (!XiePassStrip(flo, ep, &ep->outputs[b], strip)) return 0;
    in.current = in.availEnd;
    XieReleaseSrcLines(flo, ep, &in);
  }
  return 1;
}

// The record's strips are bypassed straight into the collected list.
int InitializeROI(Photoflo *flo, FloElement *element) {
  return XieInitInputBands(flo, element, &element->runPrivate->inputs[0], 0, 1, 0x1, 0x1);
}

// Never scheduled: a bypassed band never becomes ready.
int ActivateROI(Photoflo *, FloElement *, ElementPrivate *) { return 0; }

int ResetROI(Photoflo *, FloElement *element) {
  XieResetInputBands(element);
  return 1;
}

}  // namespace

const ElementOps ExportLUTVector = {.create = Create,
                                    .initialize = InitializeLUT,
                                    .activate = ActivateLUT,
                                    .reset = XieResetElement,
                                    .destroy = XieDestroyElement};
const ElementOps ExportROIVector = {.create = Create,
                                    .initialize = InitializeROI,
                                    .activate = ActivateROI,
                                    .reset = ResetROI,
                                    .destroy = XieDestroyElement};
