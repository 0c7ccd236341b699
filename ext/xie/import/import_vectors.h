// The implementations of the import elements, as the implementation choice
// copies them into an element: one ElementOps vector per way an import
// can run.
#pragma once
#include "ext/xie/protocol/photoflo.h"

extern const ElementOps ImportClientLUTVector;
extern const ElementOps ImportClientPhotoStreamVector;
extern const ElementOps ImportClientPhotoFaxVector;
extern const ElementOps ImportClientPhotoJpegVector;
extern const ElementOps ImportClientPhotoSingleVector;
extern const ElementOps ImportClientPhotoTripleVector;
extern const ElementOps ImportClientROIVector;
extern const ElementOps ImportDrawableVector;
extern const ElementOps ImportDrawablePlaneVector;
extern const ElementOps ImportLUTVector;
extern const ElementOps ImportPhotomapStreamVector;
extern const ElementOps ImportPhotomapFaxVector;
extern const ElementOps ImportPhotomapJpegVector;
extern const ElementOps ImportPhotomapSingleVector;
extern const ElementOps ImportPhotomapTripleVector;
extern const ElementOps ImportROIVector;
