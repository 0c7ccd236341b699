// What the photo exports (ExportClientPhoto and ExportPhotomap) share: their
// implementations by the way the data goes out, the ExportAvailable rule of
// the client form, and the end of an encoded output band.
#pragma once
#include <cstdint>

#include "ext/xie/flo/flo_runtime.h"

extern const ElementOps ExportClientPhotoUnchangedVector;
extern const ElementOps ExportClientPhotoSingleVector;
extern const ElementOps ExportClientPhotoTripleVector;
extern const ElementOps ExportClientPhotoFaxVector;
extern const ElementOps ExportClientPhotoJpegVector;
extern const ElementOps ExportPhotomapUnchangedVector;
extern const ElementOps ExportPhotomapSingleVector;
extern const ElementOps ExportPhotomapTripleVector;
extern const ElementOps ExportPhotomapFaxVector;
extern const ElementOps ExportPhotomapJpegVector;

// The encode technique's parameter bytes of a photo export (host order).
const uint8_t *XiePhotoExportParams(FloElement *element);

// ExportAvailable for band b of a client photo export when its data became
// available since `wasAvailable` (the element's mask before the work):
// always with NewData, with FirstData only while none of the band's data
// has been taken; never with Disable or for a photomap.
void XiePhotoExportAvailable(Photoflo *flo, FloElement *element, uint8_t wasAvailable, uint8_t band);

// Ends an encoded output band at its current byte: the last strip cut
// there (an empty one made when every strip has gone on), it and the band
// final, and every strip forwarded.  0 with FloAlloc recorded.
int XieFinishEncodedBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *out);

// A band's lines offered to an encoder: pointers to at most `slots` lines
// from the band's current line (fewer when fewer are there), into the
// band's line-pointer array; their number.
uint32_t XieMapAvailableLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, uint32_t wanted);

// Cuts an encoded output band's last strip at the band's current byte (the
// room asked for beyond it was not used).
void XieCutEncodedBand(ElementBandState *out);
