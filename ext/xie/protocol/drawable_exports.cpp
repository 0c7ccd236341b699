// The definitions of the exports that draw into a window or pixmap
// (ExportDrawable, ExportDrawablePlane): their layouts, the lookup of the
// drawable and GC through the core's drawing-request lookup (made by
// validation and again by every activation), and the format ExportDrawable
// delivers, the screen's pixmap format of the drawable's depth.
#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

// Byte offsets within the element as sent: a 4-byte head and four 16-bit fields put the drawable
// ID at 12 and the GC ID at 16.
constexpr uint32_t DrawableOffset = 12, GCOffset = 16;

// The lookup comes first because it fills params->drawable, whose depth the source must match. The
// source must also be a single band of a constrained class.
int ValidateDrawable(Photoflo *flo, FloElement *element) {
  if (!XieLookupDrawableAndGC(flo, element)) return 0;
  const DrawableHeader *drawable = XieParams<ExportDrawableParams>(element)->drawable;
  const FloElement *source = element->inputs[0].srcElement;
  const BandFormat &image = source->outFormats[0];
  if (source->bandCount != 1 || image.dataClass >= BandClassUnconstrained || image.depth != drawable->depth)
    return XieMatchFailure(flo, element);
  XieTakeExportSource(element);
  const PixmapFormat *format = XiePixmapFormatOf(drawable->depth);
  BandFormat &out = element->outFormats[0];
  // scanlinePad is in bits and XieLinePitch takes bytes. With 8 bits per pixel, a pad of 32 and a
  // width of 101, the line's 808 bits are padded to 832. A pitch beyond 32 bits fails like a
  // missing pixmap format, as a Drawable error.
  if (!format || !XieLinePitch(format->bitsPerPixel, out.width, 0, uint8_t(format->scanlinePad / 8), &out.pitch)) {
    XieSetElementFloResourceError(flo, element, FloErrorDrawable, XieField32(element, DrawableOffset));
    return 0;
  }
  // The stride is the storage size of a pixel, which can exceed the depth, for instance 32 bits
  // for depth 24.
  out.stride = format->bitsPerPixel;
  return 1;
}

// Takes a single bitonal band and does not compare its depth with the drawable's; stride and pitch
// are not set here either.
int ValidateDrawablePlane(Photoflo *flo, FloElement *element) {
  if (!XieLookupDrawableAndGC(flo, element)) return 0;
  const FloElement *source = element->inputs[0].srcElement;
  if (source->bandCount != 1 || source->outFormats[0].dataClass != BandClassBit) return XieMatchFailure(flo, element);
  XieTakeExportSource(element);
  return 1;
}

const ElementCheckOps DrawableChecks = {ValidateDrawable, nullptr};
const ElementCheckOps DrawablePlaneChecks = {ValidateDrawablePlane, nullptr};

// Both exports share one element layout and differ only in their checks. The five words are the
// 4-byte head plus the 16 bytes that "ssssll" describes.
FloElement *Define(Photoflo *flo, uint16_t phototag, const uint8_t *element, const ElementCheckOps *checks) {
  FloElement *made = XieDefineElement(flo, phototag, element,
                                      {.words = 5,
                                       .exact = true,
                                       .inputCount = 1,
                                       .paramSize = sizeof(ExportDrawableParams),
                                       .flags = ElementIsExport,
                                       .layout = "ssssll",
                                       .checkOps = checks,
                                       .required = {4}});
  // The source's phototag is the 16-bit field at byte 4; it is read only if the element was made.
  if (made) made->inputs[0].srcTag = XieField16(made, 4);
  return made;
}

}  // namespace

// Returns 1 with the drawable and GC stored in the element's parameters, or 0 with the flo error
// recorded. The parameters are written only after the last check, so a failed lookup leaves them
// unchanged.
int XieLookupDrawableAndGC(Photoflo *flo, FloElement *element) {
  ClientRecord *client = flo->runClient;
  // The IDs are resolved on behalf of the running client, so without one the lookup ends in an
  // Access error.
  if (!client || client->gone) {
    XieSetElementFloError(flo, element, FloErrorAccess);
    return 0;
  }
  uint32_t drawableId = XieField32(element, DrawableOffset), gcId = XieField32(element, GCOffset);
  DrawableHeader *drawable;
  GCRecord *gc;
  // Turns the core's error codes into flo errors: a bad drawable or GC is reported with its ID,
  // and other failures become a Match error.
  switch (LookUpDrawableAndGC(client, drawableId, gcId, &drawable, &gc)) {
    case ErrorSuccess:
      break;
    case ErrorBadDrawable:
      XieSetElementFloResourceError(flo, element, FloErrorDrawable, drawableId);
      return 0;
    case ErrorBadGC:
      XieSetElementFloResourceError(flo, element, FloErrorGC, gcId);
      return 0;
    default:
      return XieMatchFailure(flo, element);
  }
  // Input-only windows cannot be drawn into, even when the core lookup succeeds.
  if (drawable->type == DrawableInputOnlyWindow) return XieMatchFailure(flo, element);
  auto *params = XieParams<ExportDrawableParams>(element);
  params->drawable = drawable;
  params->gc = gc;
  return 1;
}

FloElement *DefineExportDrawable(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, &DrawableChecks);
}
FloElement *DefineExportDrawablePlane(Photoflo *flo, uint16_t phototag, const uint8_t *element) {
  return Define(flo, phototag, element, &DrawablePlaneChecks);
}
