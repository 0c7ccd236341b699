// The process domain of an element (its last input: an ROI or a bitonal
// control plane, placed on the output by an offset; phototag 0 for the
// whole image): set up at initialise, then walked line by line as runs of
// pixels inside the domain (to process) and outside it (to pass through).
#pragma once
#include <cstdint>

#include "ext/xie/flo/strips.h"

// 1, or 0 when the domain input's bands could not be set up.  For a control
// plane of one band on an element of more, the other output bands of
// `bandMask` (the bands the element walks) get their own copy of every
// plane strip.
int XieInitProcessDomain(Photoflo *flo, FloElement *element, uint16_t domainTag, int32_t offsetX, int32_t offsetY,
                         uint8_t bandMask = 0x7);
void XieResetProcessDomain(FloElement *element);

// The procedure pairs (ProcessDomain.startLine and nextRun).
int XieDomainWholeStart(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge);
int32_t XieDomainWholeNextRun(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
int XieDomainROIStart(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge);
int32_t XieDomainROINextRun(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
int XieDomainPlaneStart(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int purge);
int32_t XieDomainPlaneNextRun(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
