// The export elements' definitions: Define procedures for the create
// table, the parameter blocks of the exports to drawables and resources,
// the element fields their implementations read, and the drawable and GC
// lookup that validation and every activation of a drawable export make.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

struct DrawableHeader;
struct GCRecord;
struct LUT;
struct ROI;

FloElement *DefineExportClientHistogram(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportClientLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportClientPhoto(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportClientROI(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportDrawable(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportDrawablePlane(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportPhotomap(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineExportROI(Photoflo *flo, uint16_t phototag, const uint8_t *element);

// Fields: every client export's notify at 6 (1 Disable, 2 FirstData, 3
// NewData); ExportClientHistogram's domain offsets at 8 and 12 and phototag
// at 16; ExportClientLUT's band order at 7, starts at 8, 12, 16 and lengths
// at 20, 24, 28; the drawable exports' destination x and y at 6 and 8;
// ExportLUT's merge at 6 and starts at 12, 16, 20.
constexpr uint32_t ExportNotifyOffset = 6;
enum ExportNotify : uint8_t { ExportNotifyDisable = 1, ExportNotifyFirstData = 2, ExportNotifyNewData = 3 };
constexpr uint32_t HistogramDomainXOffset = 8, HistogramDomainYOffset = 12, HistogramDomainOffset = 16;
constexpr uint32_t ClientLUTBandOrderOffset = 7, ClientLUTStartOffset = 8, ClientLUTLengthOffset = 20;
constexpr uint32_t ExportDrawableXOffset = 6, ExportDrawableYOffset = 8;
constexpr uint32_t ExportLUTMergeOffset = 6, ExportLUTStartOffset = 12;

// Set by validation: what the export writes into (held, for the
// resources, until the run's conclude).
struct ExportDrawableParams {
  XieParamHeader header;
  DrawableHeader *drawable;
  GCRecord *gc;
};
struct ExportLUTParams {
  XieParamHeader header;
  LUT *lut;
};
struct ExportROIParams {
  XieParamHeader header;
  ROI *roi;
};

// The element's drawable and GC looked up through the run client (gone:
// FloAccess), of one screen and depth (FloDrawable, FloGC, FloMatch), the
// GC brought up to date for the drawable; both kept in the parameter block.
// 1, or 0 with the error recorded.
int XieLookupDrawableAndGC(Photoflo *flo, FloElement *element);

// An export's input and outputs take its source's band count and formats.
inline void XieTakeExportSource(FloElement *element) {
  ElementInput &input = element->inputs[0];
  const FloElement *source = input.srcElement;
  input.bandCount = element->bandCount = source->bandCount;
  for (int b = 0; b < 3; b++) input.formats[b] = element->outFormats[b] = source->outFormats[b];
}

// ExportPhotomap's copy for the server's choice of encoding (not in the
// technique table): at most one word.
bool CopyServerChoiceParams(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words);
