// The line walk of the pixel-wise process elements over the strip manager:
// a band's current line from its current strip or joined from its strips,
// the next line within the strip or from the manager, and the ends of a
// walk of two sources.
#include "ext/xie/process/pixel_lines.h"

namespace {

// The address of `current` in the band's current strip, or null.
uint8_t *InCurrentStrip(ElementBandState *band) {
  if (!band->curStrip || band->current < band->stripFirst || band->current >= band->stripEnd) return nullptr;
  band->lineAddr = XieUnitAddress(band->curStrip, band->current, band->pitch);
  return band->lineAddr;
}

}  // namespace

int XieClassIndex(uint8_t dataClass) {
  switch (dataClass) {
    case BandClassUnconstrained:
      return ClassIndexFloat;
    case BandClassBit:
      return ClassIndexBit;
    case BandClassByte:
      return ClassIndexByte;
    case BandClassPair:
      return ClassIndexPair;
    case BandClassQuad:
      return ClassIndexQuad;
    default:
      return -1;
  }
}

uint8_t *XieCurrentSrcLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  if (uint8_t *line = InCurrentStrip(band)) return line;
  if (band->current >= band->availEnd) return nullptr;
  return XieGetSrcLines(flo, ep, band, 1, 0);
}

uint8_t *XieNextSrcLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  band->current++;
  if (uint8_t *line = InCurrentStrip(band)) return line;
  band->lineAddr = nullptr;
  if (band->current >= band->availEnd) return nullptr;
  return XieGetSrcLines(flo, ep, band, 1, 1);
}

uint8_t *XieCurrentDestLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  if (uint8_t *line = InCurrentStrip(band)) return line;
  return XieGetDestLine(flo, ep, band, 0);
}

uint8_t *XieNextDestLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  band->current++;
  if (uint8_t *line = InCurrentStrip(band)) return line;
  band->lineAddr = nullptr;
  return XieGetDestLine(flo, ep, band, 1);
}

void XieEndSourcePair(Photoflo *flo, ElementPrivate *ep, SourcesEnd end, ElementBandState *src1,
                      ElementBandState *src2) {
  if (end == SourcesEnd::Source1Ended)
    XieDisableSrcBand(flo, ep, src2, 1);
  else if (end == SourcesEnd::Source2Ended)
    XieCopyBand(flo, ep, src1);
}

void XieSkipUnwalkedDomainLines(Photoflo *flo, ElementPrivate *ep, uint8_t bandMask) {
  FloElement *element = ep->element;
  ElementInputState &domain = ep->inputs[element->inputCount - 1];
  if ((bandMask & 1) || domain.input->formats[0].dataClass == BandClassROI || !(domain.pending & 1)) return;
  ElementBandState &plane = domain.bands[0];
  plane.current = plane.availEnd;
  XieReleaseSrcLines(flo, ep, &plane);
}

bool XieZeroRestOfBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *out) {
  uint8_t bit = uint8_t(1u << out->band);
  if (!(ep->openOutputs & bit)) return true;
  for (uint8_t *d = XieCurrentDestLine(flo, ep, out); d; d = XieNextDestLine(flo, ep, out))
    std::memset(d, 0, out->pitch);
  return !(ep->openOutputs & bit) || FloFailed(flo);
}
