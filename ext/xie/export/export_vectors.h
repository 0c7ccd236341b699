// The implementations of the export elements that are not photo exports,
// as the implementation choice copies them into an element.
#pragma once
#include "ext/xie/protocol/photoflo.h"

extern const ElementOps ExportClientHistogramVector;
extern const ElementOps ExportClientLUTVector;
extern const ElementOps ExportClientROIVector;
extern const ElementOps ExportDrawableVector;
extern const ElementOps ExportDrawablePlaneVector;
extern const ElementOps ExportLUTVector;
extern const ElementOps ExportROIVector;

// ExportAvailable for a client export whose notify asks for it (FirstData
// or NewData): band, and the count of units now available in data word 0.
void XieNotifyExportAvailable(Photoflo *flo, FloElement *element, uint8_t band, uint32_t count);
