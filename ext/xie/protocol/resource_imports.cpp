// The definitions of the imports that take their data from the server:
// ImportDrawable and ImportDrawablePlane (a window or pixmap, looked up and
// measured at every execution), ImportLUT, ImportPhotomap and ImportROI (a
// resource held from validation to the run's conclude, so that it outlives
// a destruction during the run).
#include "drawable.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_resources.h"
#include "ext/xie/protocol/xie_values.h"
#include "screen.h"
#include "window.h"

namespace {

// Makes import elements from a client's definition and readies them for a run. The Define
// functions attach a layout, a parameter block and a pair of check procedures to the element.
// Validation then looks up the resource named in the definition, leaves its pointer in the
// parameter block and fills the input formats (data as stored) and output formats (data as passed
// on). LUTs, photomaps and ROIs are counted while held, and their concludes give the reference
// back. Failures record a flo error and yield 0, so a validate can return the helper's result
// directly. The closing functions answer lookups about pixmap formats and a source's decode
// parameters.
int Resource(Photoflo *flo, FloElement *element, FloErrorClass errorClass, uint32_t id) {
  XieSetElementFloResourceError(flo, element, errorClass, id);
  return 0;
}

// A pixmap, or a window that is realized and can be drawn.
DrawableHeader *DrawableToRead(uint32_t id) {
  // The class lookup finds windows and pixmaps alike through their common header. The type has to
  // be tested before the cast to WindowRecord, because a pixmap has no realized field to read.
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  if (!drawable || drawable->type == DrawableInputOnlyWindow) return nullptr;
  if (drawable->type == DrawableWindow && !reinterpret_cast<WindowRecord *>(drawable)->realized) return nullptr;
  return drawable;
}

// Bytes: drawable 4, source x and y 8 and 10, width 12, height 14; the
// plane's bit plane at 20.
int ValidateDrawable(Photoflo *flo, FloElement *element, bool plane) {
  uint32_t id = XieField32(element, 4);
  DrawableHeader *drawable = DrawableToRead(id);
  if (!drawable) return Resource(flo, element, FloErrorDrawable, id);
  XieParams<ImportDrawableParams>(element)->drawable = drawable;
  // The coordinates are signed on the wire: 0xFFFF is read as -1 and refused, and the error then
  // carries the sign-extended value 0xFFFFFFFF.
  auto x = int16_t(XieField16(element, 8)), y = int16_t(XieField16(element, 10));
  uint16_t width = XieField16(element, 12), height = XieField16(element, 14);
  if (x < 0) return XieValueFailure(flo, element, uint32_t(int32_t(x)));
  if (y < 0) return XieValueFailure(flo, element, uint32_t(int32_t(y)));
  // The sum is made in int, so 16-bit operands cannot wrap. With x 600 in a drawable 640 wide, a
  // width of 40 just fits, while 100 gives 700 and fails with 100 as the reported value.
  if (width == 0 || x + width > drawable->width) return XieValueFailure(flo, element, width);
  if (height == 0 || y + height > drawable->height) return XieValueFailure(flo, element, height);
  // The shift is made in 64 bits because a depth of 32 gives 4294967296, one more than a uint32_t
  // holds.
  uint64_t levels = uint64_t(1) << drawable->depth;
  if (plane) {
    uint32_t bit = XieField32(element, 20);
    // Exactly one bit must be set, and it must lie within the depth. At depth 8, 128 passes (128 &
    // 127 is 0), 6 fails (6 & 5 is 4) and 256 fails because it reaches the 256 levels.
    if (bit == 0 || (bit & (bit - 1)) || bit >= levels) return XieValueFailure(flo, element, bit);
  }
  const PixmapFormat *format = XiePixmapFormatOf(drawable->depth);
  // Without a pixmap format for the depth there are no bits per pixel and no scanline pad to work
  // out a pitch from, so the drawable itself is reported as unusable.
  if (!format) return Resource(flo, element, FloErrorDrawable, id);
  // Levels past 24 bits cannot be an image of this extension; a plane of
  // such a drawable still can.
  if (!plane && drawable->depth > 24) return XieElementFailure(flo, element, FloErrorMatch);
  uint32_t pitch;
  // The scanline pad is kept in bits and is passed in bytes, so a pad of 32 goes in as 4.
  if (!XieLinePitch(format->bitsPerPixel, width, 0, uint8_t(format->scanlinePad / 8), &pitch))
    return XieValueFailure(flo, element, width);
  // The input format describes the drawable's own memory: stride holds the bits per pixel and
  // pitch the padded line. Levels become 0 when 2^depth does not fit in 32 bits, which can happen
  // here only for a plane, since other drawables deeper than 24 have been refused above.
  BandFormat &in = element->inputs[0].formats[0];
  in = BandFormat{.dataClass = 0,
                  .band = 0,
                  .interleave = 0,
                  .depth = drawable->depth,
                  .width = width,
                  .height = height,
                  .levels = levels > UINT32_MAX ? 0 : uint32_t(levels),
                  .stride = format->bitsPerPixel,
                  .pitch = pitch};
  element->inputs[0].bandCount = element->bandCount = 1;
  element->outFormats[0] = in;
  // A single plane has the values 0 and 1, hence two levels on the output, while the input keeps
  // the drawable's full depth and levels. This must be settled before the formats are derived from
  // the levels below.
  if (plane) element->outFormats[0].levels = 2;
  return XieSetBandFormatsFromLevels(flo, element) ? 1 : XieElementFailure(flo, element, FloErrorMatch);
}

int ValidateImportDrawable(Photoflo *flo, FloElement *element) { return ValidateDrawable(flo, element, false); }
int ValidateImportDrawablePlane(Photoflo *flo, FloElement *element) { return ValidateDrawable(flo, element, true); }

// Resource ID at 4.
int ValidateImportLUT(Photoflo *flo, FloElement *element) {
  uint32_t id = XieField32(element, 4);
  auto *lut = static_cast<LUT *>(FindResourceByType(id, Xie.lutType));
  if (!lut) return Resource(flo, element, FloErrorLUT, id);
  // The count is raised and the pointer recorded before the checks that may still fail, so the
  // conclude has the reference to give back after such a failure too.
  lut->refCount++;
  XieParams<ImportLUTParams>(element)->lut = lut;
  // No bands means that the LUT holds no data: ReplaceLUT sets the count to 0 before it stores and
  // leaves it so when storing fails.
  if (lut->bandCount == 0) return XieElementFailure(flo, element, FloErrorAccess);
  if (lut->bandCount != 1 && lut->bandCount != 3) return XieElementFailure(flo, element, FloErrorImplementation);
  element->inputs[0].bandCount = element->bandCount = lut->bandCount;
  for (uint8_t b = 0; b < lut->bandCount; b++) {
    const LUTBand &band = lut->bands[b];
    BandFormat format = {};
    format.dataClass = BandClassLUT;
    format.band = b;
    // A LUT band borrows the image fields: width carries the band order and height the number of
    // entries, so a table of 256 entries has height 256. ReplaceLUT reads them back in the same
    // way.
    format.width = band.bandOrder;
    format.height = band.length;
    format.levels = band.levels;
    element->inputs[0].formats[b] = element->outFormats[b] = format;
  }
  return 1;
}

// Photomap ID at 4.  What the photomap holds decides the implementation,
// and another run may store something else into it: the flo is chosen and
// linked anew at every execution.
int ValidateImportPhotomap(Photoflo *flo, FloElement *element) {
  uint32_t id = XieField32(element, 4);
  auto *photomap = static_cast<Photomap *>(FindResourceByType(id, Xie.photomapType));
  if (!photomap) return Resource(flo, element, FloErrorPhotomap, id);
  photomap->refCount++;
  XieParams<ImportPhotomapParams>(element)->photomap = photomap;
  if (photomap->bandCount == 0) return XieElementFailure(flo, element, FloErrorAccess);
  flo->flags |= PhotofloChanged;
  element->inputs[0].bandCount = photomap->bandCount;
  // The two counts can differ. Interleaved triple-band data is stored as one band, so the input
  // count is 1 while the element puts out 3. StorePhotomap describes the other two bands for this
  // case, which is why the loop below copies three formats whatever the stored count.
  element->bandCount = photomap->dataClass == PhotomapTripleBand ? 3 : 1;
  for (int b = 0; b < 3; b++) {
    element->inputs[0].formats[b] = photomap->formats[b];
    element->outFormats[b] = photomap->formats[b];
    // Only the output loses the interleave; the input format still tells how the stored bytes are
    // arranged.
    element->outFormats[b].interleave = 0;
  }
  return XieSetBandFormatsFromLevels(flo, element) ? 1 : XieElementFailure(flo, element, FloErrorImplementation);
}

// ROI ID at 4.
int ValidateImportROI(Photoflo *flo, FloElement *element) {
  uint32_t id = XieField32(element, 4);
  auto *roi = static_cast<ROI *>(FindResourceByType(id, Xie.roiType));
  if (!roi) return Resource(flo, element, FloErrorROI, id);
  // An empty ROI is refused before the count is raised, so this failure leaves no new reference to
  // release.
  if (XieListEmpty(roi->strips)) return XieElementFailure(flo, element, FloErrorAccess);
  roi->refCount++;
  XieParams<ImportROIParams>(element)->roi = roi;
  element->inputs[0].bandCount = element->bandCount = 1;
  element->inputs[0].formats[0].dataClass = element->outFormats[0].dataClass = BandClassROI;
  return 1;
}

// The run's outcome is ignored because an import stores nothing in its resource: the reference
// goes back either way. The delete procedure is passed along for a LUT whose ID was destroyed
// during the run, when this reference may be the last.
int ConcludeImportLUT(Photoflo *, FloElement *element, int) {
  XieReleaseHeldResource(XieParams<ImportLUTParams>(element)->lut, XieDeleteLUT);
  return 1;
}
int ConcludeImportPhotomap(Photoflo *, FloElement *element, int) {
  XieReleaseHeldResource(XieParams<ImportPhotomapParams>(element)->photomap, XieDeletePhotomap);
  return 1;
}
int ConcludeImportROI(Photoflo *, FloElement *element, int) {
  XieReleaseHeldResource(XieParams<ImportROIParams>(element)->roi, XieDeleteROI);
  return 1;
}

// Neither drawable form has a conclude, since ValidateDrawable stores a plain pointer without
// raising a count. That pointer is good only for the execution whose validation looked it up.
const ElementCheckOps DrawableChecks = {.validate = ValidateImportDrawable, .conclude = nullptr};
const ElementCheckOps DrawablePlaneChecks = {.validate = ValidateImportDrawablePlane, .conclude = nullptr};
const ElementCheckOps LUTChecks = {.validate = ValidateImportLUT, .conclude = ConcludeImportLUT};
const ElementCheckOps PhotomapChecks = {.validate = ValidateImportPhotomap, .conclude = ConcludeImportPhotomap};
const ElementCheckOps ROIChecks = {.validate = ValidateImportROI, .conclude = ConcludeImportROI};

// The word count includes the four bytes before the layout's first field, and the two must agree:
// "lsssslbbbb" is 20 bytes, which with those four makes 24, or 6 words. The one input describes
// the stored data and is fed by no other element, so no source tag is listed as required, unlike
// for the exports.
FloElement *Define(Photoflo *flo, uint16_t phototag, const uint8_t *element, uint16_t words, uint32_t paramSize,
                   const char *layout, const ElementCheckOps *checks) {
  return XieDefineElement(flo, phototag, element,
                          {.words = words,
                           .exact = true,
                           .inputCount = 1,
                           .paramSize = paramSize,
                           .flags = ElementIsImport,
                           .layout = layout,
                           .checkOps = checks,
                           .required = {}});
}

}  // namespace

FloElement *DefineImportDrawable(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 6, sizeof(ImportDrawableParams), "lsssslbbbb", &DrawableChecks);
}
FloElement *DefineImportDrawablePlane(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  // The second l is the bit plane at byte 20 that ValidateDrawable reads; it makes this definition
  // one word longer than ImportDrawable's.
  return Define(flo, phototag, element, 7, sizeof(ImportDrawableParams), "lssssllbbbb", &DrawablePlaneChecks);
}
FloElement *DefineImportLUT(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 2, sizeof(ImportLUTParams), "l", &LUTChecks);
}
FloElement *DefineImportPhotomap(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 3, sizeof(ImportPhotomapParams), "lbbbb", &PhotomapChecks);
}
FloElement *DefineImportROI(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, 2, sizeof(ImportROIParams), "l", &ROIChecks);
}

// The result points into ScreenTable and is not the caller's to free. It is null when the server
// has no format of that depth.
const PixmapFormat *XiePixmapFormatOf(uint8_t depth) {
  for (int i = 0; i < ScreenTable.pixmapFormatCount; i++)
    if (ScreenTable.pixmapFormats[i].depth == depth) return &ScreenTable.pixmapFormats[i];
  return nullptr;
}

Photomap *XieImportedPhotomap(const FloElement *element) {
  // The element type is tested first because params is an untyped block, and the cast below fits
  // only what DefineImportPhotomap sized.
  if (XieElementTypeOf(element) != ElementImportPhotomap || !element->params) return nullptr;
  return static_cast<const ImportPhotomapParams *>(element->params)->photomap;
}

// Finds the parameters that describe how a source's data is encoded, either in the client's
// definition or in the imported photomap. The returned pointer is borrowed from one of these and
// lives no longer than it does. Both results are cleared first, so a null return comes with
// technique 0 and 0 bytes.
const uint8_t *XieGetSourceDecodeParams(const FloElement *element, uint16_t *technique, uint32_t *bytes) {
  *technique = 0;
  *bytes = 0;
  if (XieElementTypeOf(element) == ElementImportClientPhoto) {
    uint32_t words = XieField16(element, ImportPhotoTechniqueOffset + 2);
    // The word count comes from the client, so the length is limited to what the definition holds
    // after the offset: 5 words claimed with 8 bytes left gives 8, not 20.
    uint32_t inside = element->definitionSize - ImportPhotoParamsOffset;
    *technique = XieField16(element, ImportPhotoTechniqueOffset);
    *bytes = words * 4 < inside ? words * 4 : inside;
    return element->definition + ImportPhotoParamsOffset;
  }
  const Photomap *photomap = XieImportedPhotomap(element);
  // StorePhotomap frees the old parameters before it stores new data, so a photomap can exist
  // without any.
  if (!photomap || !photomap->decodeParams) return nullptr;
  *technique = photomap->decodeTechnique;
  *bytes = photomap->decodeParamsLength;
  return static_cast<const uint8_t *>(photomap->decodeParams);
}
