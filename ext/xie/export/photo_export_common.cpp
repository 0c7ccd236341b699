// The parts every photo export shares: where its encode parameters are,
// when the client form raises ExportAvailable, how an encoded band ends,
// and the mapping of the lines ready for an encoder.
#include <algorithm>

#include "ext/xie/export/photo_export.h"
#include "ext/xie/protocol/coding_params.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"

// Helpers that the photo export writers call around their own packing or encoding. A writer saves
// the element's dataAvailable mask, fills an output band, ends the band and then hands the saved
// mask back, so that an event goes out only for a band that gained data meanwhile. Cutting and
// ending rely on the band's current byte, which the writer must first advance past what it wrote.
const uint8_t *XiePhotoExportParams(FloElement *element) {
  auto *encoding = XieParams<ExportEncoding>(element);
  return encoding ? static_cast<const uint8_t *>(encoding->encodeParams) : nullptr;
}

void XiePhotoExportAvailable(Photoflo *flo, FloElement *element, uint8_t wasAvailable, uint8_t band) {
  if (!(element->flags & ElementIsClientExport) || band >= 3) return;
  uint8_t bit = uint8_t(1u << band);
  if ((wasAvailable & bit) || !(element->dataAvailable & bit)) return;
  uint8_t notify = element->definition[ExportNotifyOffset];
  if (notify == ExportNotifyFirstData) {
    // The oldest strip still listed starts at 0 only while nothing has been taken from the front;
    // an empty list raises no event.
    const XieStrip *first = XieListFirst<XieStrip>(element->outStrips[band]);
    if (!first || first->first != 0) return;
  } else if (notify != ExportNotifyNewData) {
    return;
  }
  XieSendElementEvent(flo, element, XieEventExportAvailable, band, ExportAvailableFields{.data = {0, 0, 0}});
}

void XieCutEncodedBand(ElementBandState *out) {
  XieStrip *last = XieListLast<XieStrip>(out->strips);
  if (!last || XieStripEnd(last) <= out->current) return;
  // With a last strip of first 1000 and 500 units and current at 1200, 200 units stay, 300 leave
  // the queued count and last becomes 1199.
  uint32_t keep = out->current > last->first ? out->current - last->first : 0;
  uint32_t cut = last->units - keep;
  last->units = keep;
  last->last = last->first + keep - 1;
  out->availEnd = out->current;
  out->queued = out->queued > cut ? out->queued - cut : 0;
}

int XieFinishEncodedBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *out) {
  uint8_t bit = uint8_t(1u << out->band);
  if (!(ep->openOutputs & bit)) return 1;
  XieCutEncodedBand(out);
  XieStrip *last = XieListLast<XieStrip>(out->strips);
  // The final mark needs a strip to carry it.
  if (!last) {
    last = XieAllocStrip(flo, out->format, out->current, 0, 0, false);
    if (!last) {
      XieSetElementFloError(flo, ep->element, FloErrorAlloc);
      return 0;
    }
    XieListAppend(out->strips, *last);
  }
  last->final = 1;
  out->final = 1;
  XieForwardDestStrips(flo, ep, out);
  XieCloseDestBand(flo, ep, out);
  return 1;
}

uint32_t XieMapAvailableLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, uint32_t wanted) {
  uint32_t there = in->availEnd > in->current ? in->availEnd - in->current : 0;
  uint32_t count = std::min({there, wanted, in->lineArrayCount});
  // Zero means either no lines or a failed mapping; 10 lines there, 16 wanted and 8 slots give 8.
  if (!count || !XieMapSrcLines(flo, ep, in, 0, in->current, count, 1)) return 0;
  return count;
}
