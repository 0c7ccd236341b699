// ImportDrawable and ImportDrawablePlane at run time: a strip of lines at
// a time read from the window or pixmap (looked up again at every
// activation and measured against what validation saw, so that a
// drawable freed and made again under the same ID cannot make GetImage
// write past a strip), lines of other layouts widened to canonical ones,
// and the covered parts of a window reported as ImportObscured events
// when the run ends well.
#include <cstring>

#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/import/drawable_image.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/process/pixel_lines.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/protocol/xie_memory.h"
#include "region.h"
#include "resource.h"

namespace {

// Element fields: drawable 4, source x and y 8 and 10, width 12, height
// 14, fill 16; ImportDrawable's notify at 20, the plane's bit plane at 20
// and notify at 24.
constexpr uint32_t DrawableOffset = 4, FillOffset = 16, BitPlaneOffset = 20;

using WidenProc = void (*)(uint8_t *line, uint32_t width);

struct DrawableImportState {
  BoxRegion *obscured;  // &obscuredRegion while covered parts are to be reported
  BoxRegion obscuredRegion;
  WidenProc widen;
  uint8_t *lineBuffer;  // lines of the drawable longer than the output's
};

DrawableImportState &StateOf(const ElementPrivate *ep) { return *static_cast<DrawableImportState *>(ep->priv); }

bool IsPlane(const FloElement *element) { return XieElementTypeOf(element) == ElementImportDrawablePlane; }

int16_t SourceX(const FloElement *element) { return int16_t(XieField16(element, 8)); }
int16_t SourceY(const FloElement *element) { return int16_t(XieField16(element, 10)); }

// Pixel i's three bytes (first byte lowest) become 32-bit word i; from the
// end, so nothing is overwritten before it is read.
void Widen24(uint8_t *line, uint32_t width) {
  for (uint32_t i = width; i-- > 0;) {
    uint8_t b0 = line[3 * i], b1 = line[3 * i + 1], b2 = line[3 * i + 2];
    line[4 * i] = b0, line[4 * i + 1] = b1, line[4 * i + 2] = b2, line[4 * i + 3] = 0;
  }
}

// Pixel j (the high nibble of byte j / 2 for even j) becomes byte j.
void Widen4(uint8_t *line, uint32_t width) {
  for (uint32_t j = width; j-- > 0;) line[j] = j % 2 ? line[j / 2] & 0x0F : line[j / 2] >> 4;
}

DrawableHeader *LookUp(Photoflo *flo, FloElement *element) {
  ClientRecord *client = flo->runClient;
  if (!client || client->gone) {
    XieSetElementFloError(flo, element, FloErrorAccess);
    return nullptr;
  }
  uint32_t id = XieField32(element, DrawableOffset);
  DrawableHeader *drawable = LookUpRequestDrawable(client, id);
  if (!drawable) {
    XieSetElementFloResourceError(flo, element, FloErrorDrawable, id);
    return nullptr;
  }
  const BandFormat &in = element->inputs[0].formats[0];
  if (drawable->type == DrawableInputOnlyWindow || drawable->depth != in.depth || drawable->bitsPerPixel != in.stride) {
    XieSetElementFloError(flo, element, FloErrorMatch);
    return nullptr;
  }
  // A pixmap is read straight: it must still hold the rectangle (a window
  // is measured by the read).
  if (drawable->type == DrawablePixmap &&
      (SourceX(element) + in.width > drawable->width || SourceY(element) + in.height > drawable->height)) {
    XieSetElementFloResourceError(flo, element, FloErrorDrawable, id);
    return nullptr;
  }
  return drawable;
}

// Reads `lines` lines from output line `first` on; 0 with the error
// recorded.
int Read(Photoflo *flo, FloElement *element, DrawableHeader *drawable, uint32_t first, uint32_t lines, uint8_t *to) {
  DrawableImportState &state = StateOf(element->runPrivate);
  const BandFormat &in = element->inputs[0].formats[0];
  bool plane = IsPlane(element);
  DrawableRead read =
      XieGetDrawableImage(drawable, SourceX(element), SourceY(element) + int(first), int(in.width), int(lines),
                          plane ? XieXYPixmap : XieZPixmap, plane ? XieField32(element, BitPlaneOffset) : 0xFFFFFFFFu,
                          to, XieField32(element, FillOffset), state.obscured);
  if (read == DrawableRead::Done) return 1;
  if (read == DrawableRead::NoMemory)
    XieSetElementFloError(flo, element, FloErrorAlloc);
  else
    XieSetElementFloResourceError(flo, element, FloErrorDrawable, XieField32(element, DrawableOffset));
  return 0;
}

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(DrawableImportState), false, false);
}

// The lines of a drawable whose layout is the canonical one are read a
// strip at a time; others a line at a time and widened.
int Initialize(Photoflo *flo, FloElement *element);

// One GetImage fills the band's next strip.
int ActivateDirect(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  DrawableHeader *drawable = LookUp(flo, element);
  if (!drawable) return 0;
  ElementBandState &out = ep->outputs[0];
  if (!XieCurrentDestLine(flo, ep, &out)) return 0;
  XieStrip *strip = out.curStrip;
  if (!Read(flo, element, drawable, strip->first, strip->units, XieUnitAddress(strip, strip->first, out.pitch)))
    return 0;
  out.current = out.stripEnd;
  out.lineAddr = nullptr;
  XieForwardDestStrips(flo, ep, &out);
  return 1;
}

int ActivateConvert(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  DrawableHeader *drawable = LookUp(flo, element);
  if (!drawable) return 0;
  DrawableImportState &state = StateOf(ep);
  ElementBandState &out = ep->outputs[0];
  const BandFormat &in = element->inputs[0].formats[0];
  for (uint8_t *line = XieCurrentDestLine(flo, ep, &out); line; line = XieNextDestLine(flo, ep, &out)) {
    uint8_t *to = state.lineBuffer ? state.lineBuffer : line;
    if (!Read(flo, element, drawable, out.current, 1, to)) return 0;
    if (state.lineBuffer) std::memcpy(line, state.lineBuffer, out.pitch);
    if (state.widen) state.widen(line, in.width);
  }
  return !FloFailed(flo);
}

int Initialize(Photoflo *flo, FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  DrawableImportState &state = StateOf(ep);
  state = DrawableImportState{};
  const BandFormat &in = element->inputs[0].formats[0], &out = element->outFormats[0];
  bool plane = IsPlane(element);
  if (!plane && (in.stride != out.stride || in.pitch != out.pitch)) {
    element->ops.activate = ActivateConvert;
    if (in.stride == 24 && out.stride == 32)
      state.widen = Widen24;
    else if (in.stride == 4 && out.stride == 8)
      state.widen = Widen4;
    else if (in.stride != out.stride) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
    if (in.pitch > out.pitch) {
      state.lineBuffer = static_cast<uint8_t *>(XieAllocForElement(flo, element, CheckedSize(in.pitch / 8)));
      if (!state.lineBuffer) return 0;
    }
  } else if (!plane) {
    element->ops.activate = ActivateDirect;
  }
  DrawableHeader *drawable = XieParams<ImportDrawableParams>(element)->drawable;
  if (element->definition[plane ? 24 : 20] && drawable->type == DrawableWindow) {
    miRegionInitInPlace(&state.obscuredRegion, nullptr, 0);
    state.obscured = &state.obscuredRegion;
  }
  return XieInitOutputBands(flo, element, 0, -1);
}

void ReleaseState(DrawableImportState &state) {
  if (state.obscured) miRegionRelease(state.obscured);
  state.obscured = nullptr;
  state.lineBuffer = XieCountedFree(state.lineBuffer);
}

// One ImportObscured event per covered box, for a run that ended well and
// a window that is still there.
void ReportObscured(Photoflo *flo, FloElement *element) {
  DrawableImportState &state = StateOf(element->runPrivate);
  if (!state.obscured) return;
  uint32_t id = XieField32(element, DrawableOffset);
  bool found = FindResourceByClass(id, ResourceClassDrawable) != nullptr;
  if (found && !FloFailed(flo) && !(flo->flags & PhotofloAborted) && miRegionHasArea(state.obscured)) {
    const RegionBox *boxes = miRegionBoxArray(state.obscured);
    for (int i = 0; i < miRegionBoxCount(state.obscured); i++) {
      const RegionBox &b = boxes[i];
      XieSendElementEvent(
          flo, element, XieEventImportObscured, 0,
          ImportObscuredFields{
              .window = id, .x = b.x1, .y = b.y1, .width = uint16_t(b.x2 - b.x1), .height = uint16_t(b.y2 - b.y1)});
    }
  }
}

int Reset(Photoflo *flo, FloElement *element) {
  if (element->runPrivate) {
    ReportObscured(flo, element);
    ReleaseState(StateOf(element->runPrivate));
  }
  XieResetOutputBands(element);
  return 1;
}

int Destroy(Photoflo *flo, FloElement *element) {
  if (element->runPrivate) ReleaseState(StateOf(element->runPrivate));
  return XieDestroyElement(flo, element);
}

}  // namespace

const ElementOps ImportDrawableVector = {
    .create = Create, .initialize = Initialize, .activate = ActivateDirect, .reset = Reset, .destroy = Destroy};
const ElementOps ImportDrawablePlaneVector = {
    .create = Create, .initialize = Initialize, .activate = ActivateDirect, .reset = Reset, .destroy = Destroy};
