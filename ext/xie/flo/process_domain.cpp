// Walking an element's output lines through its process domain.  Every
// line is covered from pixel 0 to the band's width by runs, inside
// (positive) and outside (negative), without gaps or overlap, whatever the
// domain's offset: positions are computed in 64 bits and clipped to the
// band, so no offset or gap can wrap.  ROI records are checked whole once,
// control-plane lines are read from the domain band of the same number.
#include "ext/xie/flo/process_domain.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/pixel_bits.h"
#include "ext/xie/flo/roi_region.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

// The band's width as a run can report it.
int64_t WidthOf(const ElementBandState *band) { return std::min<int64_t>(band->format->width, INT32_MAX); }

ElementInputState &DomainInput(ElementPrivate *ep) { return ep->inputs[ep->element->inputCount - 1]; }

// The rest of the line as one outside run (or 0 when the line is done).
int32_t RestOutside(ElementBandState *band) {
  int64_t width = WidthOf(band);
  if (band->domainX >= width) return 0;
  int32_t run = int32_t(width - band->domainX);
  band->domainX = int32_t(width);
  return -run;
}

// Takes a plane band that does not meet the output band out of readiness.
void Exclude(ElementInputState &input, ElementBandState &plane, ElementBandState &out) {
  plane.threshold = UINT32_MAX;
  input.ready &= uint8_t(~BitOf(plane.band));
  input.enabled &= uint8_t(~BitOf(plane.band));
  out.domainNone = 1;
}

void SetUpPlane(FloElement *element, ElementPrivate *ep) {
  ElementInputState &input = DomainInput(ep);
  const ProcessDomain &domain = ep->domain;
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    ElementBandState &out = ep->outputs[b], &plane = input.bands[b];
    if (!(input.pending & BitOf(b))) {
      out.domainNone = 1;
      continue;
    }
    int64_t x = domain.offsetX, y = domain.offsetY;
    bool misses = x + plane.format->width <= 0 || int64_t(out.format->width) <= x || y + plane.format->height <= 0 ||
                  int64_t(out.format->height) <= y;
    if (misses) Exclude(input, plane, out);
  }
}

uint32_t Read32(const uint8_t *at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The ROI record from unit 0 of the domain's band 0, once; null while it
// has not arrived.
const uint8_t *FetchRecord(Photoflo *flo, ElementPrivate *ep) {
  if (ep->domain.data) return static_cast<const uint8_t *>(ep->domain.data);
  ElementBandState &band = DomainInput(ep).bands[0];
  auto *strip = XieListFirst<XieStrip>(band.strips);
  if (!strip || strip->first != 0) return nullptr;
  const uint8_t *record = XieUnitAddress(strip, 0, 1);
  if (!XieROIRecordIsWhole(record, strip->units)) {
    XieSetElementFloError(flo, ep->element, FloErrorImplementation);
    return nullptr;
  }
  ep->domain.data = record;
  return record;
}

}  // namespace

int XieInitProcessDomain(Photoflo *flo, FloElement *element, uint16_t domainTag, int32_t offsetX, int32_t offsetY,
                         uint8_t bandMask) {
  ElementPrivate *ep = element->runPrivate;
  ProcessDomain &domain = ep->domain;
  domain = ProcessDomain{};
  if (domainTag == 0) {
    domain.startLine = XieDomainWholeStart;
    domain.nextRun = XieDomainWholeNextRun;
    return 1;
  }
  ElementInputState &input = DomainInput(ep);
  bool roi = input.input->formats[0].dataClass == BandClassROI;
  // One plane band serves every output band walked: bands 1 and 2 take
  // copies.
  if (!roi && input.input->bandCount == 1 && element->bandCount > 1)
    input.bands[0].replicate = uint8_t(bandMask & (element->bandCount == 3 ? 0x6 : 0x2));
  if (!XieInitInputBands(flo, element, &input, 0, 1, 0x7, 0)) return 0;
  domain.offsetX = offsetX;
  domain.offsetY = offsetY;
  domain.startLine = roi ? XieDomainROIStart : XieDomainPlaneStart;
  domain.nextRun = roi ? XieDomainROINextRun : XieDomainPlaneNextRun;
  if (!roi) SetUpPlane(element, ep);
  return 1;
}

void XieResetProcessDomain(FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  if (!ep) return;
  ep->domain = ProcessDomain{};
  for (ElementBandState &band : ep->outputs) {
    band.domainCursor = nullptr;
    band.domainIndex = 0;
    band.domainX = 0;
    band.domainRunStart = 0;
    band.domainOutside = band.domainInside = band.domainNone = 0;
  }
}

int XieDomainWholeStart(Photoflo *, ElementPrivate *, ElementBandState *band, int) {
  band->domainX = 0;
  return 1;
}

int32_t XieDomainWholeNextRun(Photoflo *, ElementPrivate *, ElementBandState *band) {
  int64_t width = WidthOf(band);
  if (band->domainX >= width) return 0;
  band->domainX = int32_t(width);
  return int32_t(width);
}

int XieDomainPlaneStart(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge) {
  band->domainX = 0;
  if (band->domainNone) return 1;
  ElementBandState &plane = DomainInput(ep).bands[band->band];
  int64_t v = int64_t(band->current) - ep->domain.offsetY;
  if (v < 0 || v >= plane.format->height) {
    band->domainOutside = 1;
    return 1;
  }
  band->domainOutside = 0;
  plane.current = uint32_t(v);
  uint8_t *line = nullptr;
  if (plane.curStrip && plane.current >= plane.stripFirst && plane.current < plane.stripEnd)
    line = XieUnitAddress(plane.curStrip, plane.current, plane.pitch);
  else
    line = XieGetSrcLines(flo, ep, &plane, 1, purge);
  if (!line) {
    if (purge) {
      XieReleaseSrcLines(flo, ep, &plane);
    } else {
      plane.threshold = plane.queued + 1;
      plane.inputState->ready &= uint8_t(~BitOf(plane.band));
    }
    return 0;
  }
  band->domainCursor = ep->domain.data = line;
  band->domainIndex = 0;
  return 1;
}

// Positions are output pixels; plane bit p lies on pixel p + offset x.
int32_t XieDomainPlaneNextRun(Photoflo *, ElementPrivate *ep, ElementBandState *band) {
  if (band->domainOutside || band->domainNone) return RestOutside(band);
  int64_t width = WidthOf(band), x = band->domainX, offset = ep->domain.offsetX;
  if (x >= width) return 0;
  const ElementBandState &plane = DomainInput(ep).bands[band->band];
  int64_t planeStart = std::max<int64_t>(0, offset), planeEnd = std::min<int64_t>(width, offset + plane.format->width);
  auto *line = static_cast<const uint8_t *>(band->domainCursor);
  if (x >= planeStart && x < planeEnd && XieCountSetBits(line, uint32_t(x - offset), uint32_t(x - offset + 1))) {
    uint32_t n = XieCountSetBits(line, uint32_t(x - offset), uint32_t(planeEnd - offset));
    band->domainX = int32_t(x + n);
    band->domainIndex = uint32_t(x + n - offset);
    return int32_t(n);
  }
  int64_t end = std::max(x, planeStart);
  if (end < planeEnd) end += XieCountClearBits(line, uint32_t(end - offset), uint32_t(planeEnd - offset));
  if (end >= planeEnd) end = width;  // right of the plane is outside too
  band->domainX = int32_t(end);
  band->domainIndex = uint32_t(std::max<int64_t>(0, end - offset));
  return -int32_t(end - x);
}

int XieDomainROIStart(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int) {
  band->domainX = 0;
  const uint8_t *record = FetchRecord(flo, ep);
  if (!record) return 0;
  if (band->domainNone) return 1;
  XieROIHeader roi;
  std::memcpy(&roi, record, sizeof roi);
  const ProcessDomain &domain = ep->domain;
  int64_t left = int64_t(roi.x) + domain.offsetX, top = int64_t(roi.y) + domain.offsetY;
  if (left >= int64_t(band->format->width) || left + roi.width <= 0 || top >= int64_t(band->format->height) ||
      top + roi.height <= 0) {
    band->domainNone = 1;
    return 1;
  }
  int64_t v = int64_t(band->current) - domain.offsetY;
  // The line record holding v, from the cursor on (or from the first when
  // the cursor starts below v).
  uint64_t at = sizeof(XieROIHeader);
  if (band->domainCursor) {
    auto *cursor = static_cast<const uint8_t *>(band->domainCursor);
    if (int64_t(int32_t(Read32(cursor))) <= v) at = uint64_t(cursor - record);
  }
  while (at < roi.end) {
    int64_t y = int32_t(Read32(record + at)), lines = Read32(record + at + 4);
    if (v < y) break;
    if (v < y + lines) {
      band->domainCursor = record + at;
      band->domainIndex = 0;
      band->domainOutside = 0;
      band->domainRunStart = left;
      return 1;
    }
    at += sizeof(XieROILine) + uint64_t(Read32(record + at + 8)) * sizeof(XieROIRun);
  }
  band->domainOutside = 1;
  if (at >= roi.end) band->domainCursor = nullptr;
  return 1;
}

int32_t XieDomainROINextRun(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  if (!ep->domain.data) {
    XieSetElementFloError(flo, ep->element, FloErrorImplementation);
    return 0;
  }
  if (band->domainOutside || band->domainNone) return RestOutside(band);
  int64_t width = WidthOf(band), x = band->domainX;
  if (x >= width) return 0;
  auto *line = static_cast<const uint8_t *>(band->domainCursor);
  uint32_t runCount = Read32(line + 8);
  while (band->domainIndex < runCount) {
    const uint8_t *run = line + sizeof(XieROILine) + uint64_t(band->domainIndex) * sizeof(XieROIRun);
    int64_t inside = band->domainRunStart + Read32(run), insideEnd = inside + Read32(run + 4);
    if (insideEnd <= x) {
      band->domainIndex++;
      band->domainRunStart = insideEnd;
      continue;
    }
    if (x < inside) {
      int64_t end = std::min(inside, width);
      band->domainX = int32_t(end);
      return -int32_t(end - x);
    }
    int64_t end = std::min(insideEnd, width);
    band->domainX = int32_t(end);
    band->domainIndex++;
    band->domainRunStart = insideEnd;
    return int32_t(end - x);
  }
  return RestOutside(band);
}
