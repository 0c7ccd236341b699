// The import elements' definitions: Define procedures for the create table,
// the parameter blocks of the imports from drawables and resources, and the
// accessors the exports and the implementation choice use.
#pragma once
#include <cstdint>

#include "ext/xie/protocol/photoflo.h"

struct DrawableHeader;
struct LUT;
struct Photomap;
struct ROI;

FloElement *DefineImportClientLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportClientPhoto(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportClientROI(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportDrawable(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportDrawablePlane(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportPhotomap(Photoflo *flo, uint16_t phototag, const uint8_t *element);
FloElement *DefineImportROI(Photoflo *flo, uint16_t phototag, const uint8_t *element);

// Where ImportClientPhoto's notify flag, decode technique fields and
// parameters lie.
constexpr uint32_t ImportPhotoNotifyOffset = 4;
constexpr uint32_t ImportPhotoTechniqueOffset = 44;
constexpr uint32_t ImportPhotoParamsOffset = 48;

// Set by validation: the drawable or the resource record (held, for the
// resources, until the run's conclude).
struct ImportDrawableParams {
  XieParamHeader header;
  DrawableHeader *drawable;
};
struct ImportLUTParams {
  XieParamHeader header;
  LUT *lut;
};
struct ImportPhotomapParams {
  XieParamHeader header;
  Photomap *photomap;
};
struct ImportROIParams {
  XieParamHeader header;
  ROI *roi;
};

Photomap *XieImportedPhotomap(const FloElement *element);
// The server's pixmap format of a depth (bits per pixel, scanline pad), or
// null when it has none.
struct PixmapFormat;
const PixmapFormat *XiePixmapFormatOf(uint8_t depth);
// The decode technique and parameters of the data an import delivers
// encoded (ImportClientPhoto, ImportPhotomap); null, 0 and 0 for any other
// element.
const uint8_t *XieGetSourceDecodeParams(const FloElement *element, uint16_t *technique, uint32_t *bytes);
