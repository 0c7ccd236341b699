// ExportDrawable and ExportDrawablePlane at run time: the source drawn
// into the window or pixmap as it arrives, a strip per PutImage where its
// lines are in the screen's layout, a line at a time where they must be
// converted; bit images through the GC's foreground and background, or for
// a stippled GC through a scratch bitmap and FillThroughBitmap.  The
// drawable and GC are looked up again at every activation, and positions
// are worked out in 32 bits and kept inside the 16-bit coordinate range the
// drawing code is built for.
#include <algorithm>
#include <cstring>

#include "drawable.h"
#include "ext/xie/export/export_vectors.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/import/drawable_image.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"
#include "gc.h"
#include "privates.h"
#include "screen.h"

namespace {

constexpr int32_t CoordinateMax = 32767, CoordinateMin = -32768;
// Lines of the scratch bitmap of the stippled drawing.
constexpr uint32_t StippleChunk = 64;

using ConvertProc = void (*)(const uint8_t *from, uint8_t *to, uint32_t width);

struct DrawableExportState {
  ConvertProc converter;
  uint8_t *lineBuffer;  // one output line, for lines that are converted or shorter than the screen's
};

DrawableExportState &StateOf(const ElementPrivate *ep) { return *static_cast<DrawableExportState *>(ep->priv); }

// Each 4-byte pixel becomes its low three bytes.
void Narrow24(const uint8_t *from, uint8_t *to, uint32_t width) {
  for (uint32_t i = 0; i < width; i++) std::memcpy(to + 3 * size_t(i), from + 4 * size_t(i), 3);
}

// Byte pixels two to a byte, pixel 0 in the high nibble.
void Pack4(const uint8_t *from, uint8_t *to, uint32_t width) {
  for (uint32_t i = 0; i < width; i += 2)
    to[i / 2] = uint8_t((from[i] & 0x0F) << 4 | (i + 1 < width ? from[i + 1] & 0x0F : 0));
}

// Where a run of source lines lands, clipped to the coordinate range: the
// first line to draw, how many, at which y, and the width that fits.
struct Placement {
  uint32_t skip;   // lines of the run above the range
  uint32_t lines;  // lines to draw
  int32_t y;
  int32_t x;
  uint32_t width;  // pixels to draw; less than the source's when clipped
};

int16_t DestinationX(const FloElement *element) { return int16_t(XieField16(element, ExportDrawableXOffset)); }

// The pixels of a line that fall inside the coordinate range.
uint32_t ClippedWidth(const FloElement *element, uint32_t width) {
  return uint32_t(std::min<int64_t>(width, int64_t(CoordinateMax) - DestinationX(element) + 1));
}

bool Place(const FloElement *element, uint32_t first, uint32_t lines, uint32_t width, Placement *p) {
  int64_t x = DestinationX(element);
  int64_t y = int64_t(int16_t(XieField16(element, ExportDrawableYOffset))) + first;
  int64_t top = std::max<int64_t>(y, CoordinateMin), bottom = std::min<int64_t>(y + lines, int64_t(CoordinateMax) + 1);
  if (top >= bottom) return false;
  p->skip = uint32_t(top - y);
  p->lines = uint32_t(bottom - top);
  p->y = int32_t(top);
  p->x = int32_t(x);
  p->width = ClippedWidth(element, width);
  return p->width > 0;
}

// Calls draw(address, x, y, width, height) for the run of `lines` source
// lines from `first` at `data`; a run whose width had to be clipped is
// drawn a line at a time (a shorter width would change the line pitch).
template <typename Draw>
void DrawRun(const FloElement *element, uint8_t *data, uint32_t pitch, uint32_t first, uint32_t lines, uint32_t width,
             uint32_t chunk, Draw draw) {
  Placement p;
  if (!Place(element, first, lines, width, &p)) return;
  if (p.width < width) chunk = 1;
  for (uint32_t done = 0; done < p.lines;) {
    uint32_t n = std::min(chunk, p.lines - done);
    draw(data + size_t(p.skip + done) * pitch, p.x, p.y + int32_t(done), p.width, n);
    done += n;
  }
}

// The drawable and GC of this activation, still of the depth and layout
// validation measured.
bool LookUp(Photoflo *flo, FloElement *element, DrawableHeader **drawable, GCRecord **gc) {
  if (!XieLookupDrawableAndGC(flo, element)) return false;
  auto *params = XieParams<ExportDrawableParams>(element);
  *drawable = params->drawable;
  *gc = params->gc;
  const BandFormat &out = element->outFormats[0];
  if (XieElementTypeOf(element) == ElementExportDrawable &&
      ((*drawable)->depth != out.depth || (*drawable)->bitsPerPixel != out.stride)) {
    XieSetElementFloError(flo, element, FloErrorMatch);
    return false;
  }
  return true;
}

// Every strip of the source from its current line: draw(strip address of
// the current line, first line, lines).
template <typename Draw>
int EachStrip(Photoflo *flo, ElementPrivate *ep, Draw draw) {
  ElementBandState &in = ep->inputs[0].bands[0];
  while (XieGetSrcLines(flo, ep, &in, 1, 0)) {
    uint32_t lines = in.stripEnd - in.current;
    draw(in.lineAddr, in.current, lines);
    in.current = in.stripEnd;
  }
  XieReleaseSrcLines(flo, ep, &in);
  return !FloFailed(flo);
}

int CreateDrawable(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(DrawableExportState), false, false);
}

int ActivateDirect(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!XieGetSrcLines(flo, ep, &in, 1, 0)) {
    XieReleaseSrcLines(flo, ep, &in);
    return !FloFailed(flo);
  }
  DrawableHeader *drawable;
  GCRecord *gc;
  if (!LookUp(flo, element, &drawable, &gc)) return 0;
  const uint32_t pitch = in.pitch, width = in.format->width;
  return EachStrip(flo, ep, [&](uint8_t *data, uint32_t first, uint32_t lines) {
    DrawRun(element, data, pitch, first, lines, width, lines, [&](uint8_t *at, int x, int y, uint32_t w, uint32_t h) {
      gc->ops->PutImage(drawable, gc, drawable->depth, x, y, int(w), int(h), 0, XieZPixmap, at);
    });
  });
}

// A line at a time: converted into the line buffer, or copied there when
// it is shorter than the screen's line.
int ActivateConvert(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!XieGetSrcLines(flo, ep, &in, 1, 0)) {
    XieReleaseSrcLines(flo, ep, &in);
    return !FloFailed(flo);
  }
  DrawableHeader *drawable;
  GCRecord *gc;
  if (!LookUp(flo, element, &drawable, &gc)) return 0;
  DrawableExportState &state = StateOf(ep);
  const uint32_t pitch = in.pitch, width = in.format->width;
  return EachStrip(flo, ep, [&](uint8_t *data, uint32_t first, uint32_t lines) {
    DrawRun(element, data, pitch, first, lines, width, 1, [&](uint8_t *at, int x, int y, uint32_t w, uint32_t h) {
      uint8_t *line = at;
      if (state.converter) {
        state.converter(at, state.lineBuffer, width);
        line = state.lineBuffer;
      } else if (state.lineBuffer) {
        std::memcpy(state.lineBuffer, at, pitch);
        line = state.lineBuffer;
      }
      gc->ops->PutImage(drawable, gc, drawable->depth, x, y, int(w), int(h), 0, XieZPixmap, line);
    });
  });
}

int InitializeDrawable(Photoflo *flo, FloElement *element) {
  DrawableExportState &state = StateOf(element->runPrivate);
  state = DrawableExportState{};
  const BandFormat &in = element->inputs[0].formats[0], &out = element->outFormats[0];
  element->ops.activate = ActivateDirect;
  if (in.stride != out.stride || in.pitch != out.pitch) {
    element->ops.activate = ActivateConvert;
    if (in.stride == 32 && out.stride == 24)
      state.converter = Narrow24;
    else if (in.stride == 8 && out.stride == 4)
      state.converter = Pack4;
    else if (in.stride != out.stride) {
      XieSetElementFloError(flo, element, FloErrorImplementation);
      return 0;
    }
    if (state.converter || in.pitch < out.pitch) {
      state.lineBuffer = static_cast<uint8_t *>(XieAllocForElement(flo, element, CheckedSize(out.pitch / 8)));
      if (!state.lineBuffer) return 0;
    }
  }
  return XieInitAllInputs(flo, element, 0, 1);
}

int ResetDrawable(Photoflo *, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) {
    StateOf(ep).lineBuffer = XieCountedFree(StateOf(ep).lineBuffer);
    StateOf(ep).converter = nullptr;
  }
  XieResetInputBands(element);
  return 1;
}

int DestroyDrawable(Photoflo *flo, FloElement *element) {
  ResetDrawable(flo, element);
  return XieDestroyElement(flo, element);
}

int CreatePlane(Photoflo *flo, FloElement *element) { return XieCreateElementPrivate(flo, element, 0, false, false); }

// A window (or a pixmap deeper than one plane) takes the bits as a bitmap
// painted with the GC's foreground and background; a bitmap takes them
// as they are.
int ActivatePlane(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!XieGetSrcLines(flo, ep, &in, 1, 0)) return !FloFailed(flo);
  DrawableHeader *drawable;
  GCRecord *gc;
  if (!LookUp(flo, element, &drawable, &gc)) return 0;
  unsigned format = drawable->type == DrawablePixmap && drawable->depth == 1 ? XieXYPixmap : XieXYBitmap;
  const uint32_t pitch = in.pitch, width = in.format->width;
  return EachStrip(flo, ep, [&](uint8_t *data, uint32_t first, uint32_t lines) {
    DrawRun(element, data, pitch, first, lines, width, lines, [&](uint8_t *at, int x, int y, uint32_t w, uint32_t h) {
      gc->ops->PutImage(drawable, gc, 1, x, y, int(w), int(h), 0, int(format), at);
    });
  });
}

// The scratch bitmap and GC of the stippled drawing, given back when it
// ends.
class StippleBitmap {
 public:
  StippleBitmap(ScreenRecord *screen, uint32_t width)
      : screen_(screen),
        gc_(BorrowScratchGC(1, screen)),
        pixmap_(gc_ ? screen->CreatePixmap(screen, int(width), int(StippleChunk), 1) : nullptr) {}
  ~StippleBitmap() {
    if (pixmap_) screen_->FreePixmap(pixmap_);
    if (gc_) ReturnScratchGC(gc_);
  }
  StippleBitmap(const StippleBitmap &) = delete;
  StippleBitmap &operator=(const StippleBitmap &) = delete;
  bool ready() const { return gc_ && pixmap_; }
  GCRecord *gc() { return gc_; }
  PixmapRecord *pixmap() { return pixmap_; }

 private:
  ScreenRecord *screen_;
  GCRecord *gc_;
  PixmapRecord *pixmap_;
};

// Set bits are painted with the foreground, clear bits leave the drawable
// as it is: each chunk is put into the bitmap and filled through it with
// the GC made solid for the time.
int ActivatePlaneStippled(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!XieGetSrcLines(flo, ep, &in, 1, 0)) return !FloFailed(flo);
  DrawableHeader *drawable;
  GCRecord *gc;
  if (!LookUp(flo, element, &drawable, &gc)) return 0;
  const uint32_t pitch = in.pitch, width = in.format->width;
  StippleBitmap bitmap(drawable->screen, std::max<uint32_t>(ClippedWidth(element, width), 1));
  if (!bitmap.ready()) {
    XieSetElementFloError(flo, element, FloErrorAlloc);
    return 0;
  }
  const uint32_t bits[] = {1, 0};
  ChangeGCValues(bitmap.gc(), GCForeground | GCBackground, bits);
  const uint32_t fillStyle = gc->fillStyle, solid[] = {FillSolid};
  ChangeGCValues(gc, GCFillStyle, solid);
  DrawableHeader *pixmap = &bitmap.pixmap()->drawable;
  int ok = EachStrip(flo, ep, [&](uint8_t *data, uint32_t first, uint32_t lines) {
    DrawRun(element, data, pitch, first, lines, width, StippleChunk,
            [&](uint8_t *at, int x, int y, uint32_t w, uint32_t h) {
              GCRecord *scratch = bitmap.gc();
              if (scratch->serialNumber != pixmap->serialNumber) ValidateGCForDrawable(pixmap, scratch);
              scratch->ops->PutImage(pixmap, scratch, 1, 0, 0, int(w), int(h), 0, XieXYPixmap, at);
              if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
              int tx = gc->translate ? drawable->x : 0, ty = gc->translate ? drawable->y : 0;
              gc->ops->FillThroughBitmap(gc, bitmap.pixmap(), drawable, int(w), int(h), x + tx, y + ty);
            });
  });
  const uint32_t restored[] = {fillStyle};
  ChangeGCValues(gc, GCFillStyle, restored);
  ValidateGCForDrawable(drawable, gc);
  return ok;
}

int InitializePlane(Photoflo *flo, FloElement *element) {
  if (!XieLookupDrawableAndGC(flo, element)) return 0;
  bool stippled = XieParams<ExportDrawableParams>(element)->gc->fillStyle == FillStippled;
  element->ops.activate = stippled ? ActivatePlaneStippled : ActivatePlane;
  return XieInitAllInputs(flo, element, 0, 1);
}

int ResetPlane(Photoflo *, FloElement *element) {
  XieResetInputBands(element);
  return 1;
}

}  // namespace

const ElementOps ExportDrawableVector = {.create = CreateDrawable,
                                         .initialize = InitializeDrawable,
                                         .activate = ActivateDirect,
                                         .reset = ResetDrawable,
                                         .destroy = DestroyDrawable};
const ElementOps ExportDrawablePlaneVector = {.create = CreatePlane,
                                              .initialize = InitializePlane,
                                              .activate = ActivatePlane,
                                              .reset = ResetPlane,
                                              .destroy = XieDestroyElement};
