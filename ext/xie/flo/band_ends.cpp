// The ends of bands: an input band that takes no more data, an output band
// that is complete (its element's inputs go when the last one closes, a
// client export's bookkeeping follows), and an input band copied to the
// output of the same number and bypassed from then on.
#include <algorithm>
#include <cstring>

#include "ext/xie/flo/strips.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

}  // namespace

void XieDisableSrcBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge) {
  ElementInputState *input = band->inputState;
  uint8_t bit = BitOf(band->band);
  if (input && (input->active & bit)) {
    if ((ep->element->flags & ElementIsClientImport) && flo->runState && flo->runState->importsAwaiting)
      flo->runState->importsAwaiting--;
    input->active &= uint8_t(~bit);
    if (!input->active && ep->activeInputs) ep->activeInputs--;
  }
  band->final = 1;
  if (purge) {
    band->current = band->availEnd;
    XieReleaseSrcLines(flo, ep, band);
  }
}

// Closing a band twice changes nothing: the counts it lowers are lowered
// once.
void XieCloseDestBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  uint8_t bit = BitOf(band->band);
  if (!(ep->openOutputs & bit)) return;
  ep->openOutputs &= uint8_t(~bit);
  FloElement *element = ep->element;
  if (!ep->openOutputs && !(element->flags & ElementIsClientImport)) {
    for (uint16_t i = 0; i < element->inputCount; i++) {
      ElementInputState &input = ep->inputs[i];
      for (uint32_t b = 0; b < 3; b++)
        if (input.pending & BitOf(b)) XieDisableSrcBand(flo, ep, &input.bands[b], 1);
    }
  }
  if (element->flags & ElementIsClientExport) {
    element->exportPending &= uint8_t(~bit);
    if (!(element->dataAvailable & bit) && flo->runState && flo->runState->exportsPending)
      flo->runState->exportsPending--;
  }
}

namespace {

// The output's strips end at its current line: a strip cut there is not
// final unless the band is complete, and strips made for lines past it
// are dropped.
void EndOutputAtCurrent(Photoflo *flo, ElementBandState *out) {
  while (XieStrip *last = XieListLast<XieStrip>(out->strips)) {
    if (last->first < out->current) break;
    out->queued = out->queued > last->units ? out->queued - last->units : 0;
    if (out->curStrip == last) out->curStrip = nullptr;
    XieListUnlink(*last);
    XieFreeStrip(flo, last);
  }
  bool complete = out->format && out->current >= out->format->height;
  XieStrip *last = XieListLast<XieStrip>(out->strips);
  if (last && XieStripEnd(last) > out->current) {
    uint32_t cut = uint32_t(XieStripEnd(last) - out->current);
    last->units -= cut;
    last->last = out->current - 1;
    out->queued = out->queued > cut ? out->queued - cut : 0;
  }
  if (last) last->final = complete;
  if (out->availEnd > out->current) out->availEnd = out->current;
  out->final = complete;
  out->lineAddr = nullptr;
}

}  // namespace

// The lines already queued are copied (nothing is forwarded until all are,
// so that no consumer's readiness can cut the copy short); later strips
// pass the element.  The output band is done here either way.
void XieCopyBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  ElementInputState *input = band->inputState;
  uint8_t bit = BitOf(band->band);
  if (!input || !(input->pending & bit)) return;
  ElementBandState *out = &ep->outputs[band->band];
  while (band->current < band->availEnd) {
    uint8_t *from = XieGetSrcLines(flo, ep, band, 1, 1);
    if (!from) break;
    uint8_t *to = XieGetDestLine(flo, ep, out, 0);
    if (!to) break;
    if (to != from) std::memcpy(to, from, std::min(out->pitch, band->pitch));
    band->current++;
    out->current++;
  }
  EndOutputAtCurrent(flo, out);
  XieForwardDestStrips(flo, ep, out);
  input->bypass |= bit;
  XieDisableSrcBand(flo, ep, band, 1);
  XieCloseDestBand(flo, ep, out);
}
