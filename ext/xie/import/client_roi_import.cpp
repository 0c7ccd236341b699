// ImportClientROI at run time: the client's rectangles, 16 bytes each in
// any number of PutClientData requests, become boxes of a region that
// grows as they arrive; once the element's count is reached (or the data
// ends short of it: FloValue) the region is made valid and goes on as one
// ROI record.  A rectangle split between requests is read when its last
// byte has come; rectangles of no width or height cover nothing and are
// dropped.
#include <algorithm>
#include <climits>
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/roi_region.h"
#include "ext/xie/import/import_vectors.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

constexpr uint32_t RectangleBytes = 16;

struct ClientROIState {
  XieRegion *region;
  uint32_t count;  // rectangles read so far
};

ClientROIState &StateOf(const ElementPrivate *ep) { return *static_cast<ClientROIState *>(ep->priv); }

int32_t ClampedEnd(int32_t start, uint32_t extent) {
  return int32_t(std::min<int64_t>(int64_t(start) + extent, INT32_MAX));
}

// x, y (signed) and width, height as PutClientData left them (host order).
bool XieRectToBox(const uint8_t *rectangle, XieBox *box) {
  int32_t x, y;
  uint32_t width, height;
  std::memcpy(&x, rectangle, 4);
  std::memcpy(&y, rectangle + 4, 4);
  std::memcpy(&width, rectangle + 8, 4);
  std::memcpy(&height, rectangle + 12, 4);
  *box = {x, y, ClampedEnd(x, width), ClampedEnd(y, height)};
  return box->x1 < box->x2 && box->y1 < box->y2;
}

// The region's boxes double as they fill, up to the element's count.
bool AddBox(XieRegion *region, const XieBox &box, uint32_t expected) {
  XieBoxArray *array = region->data;
  if (!array || array->count == array->size) {
    uint32_t held = array ? array->count : 0;
    uint32_t more = std::min(std::max<uint32_t>(held, 16), expected - held);
    if (!XieRegionGrow(region, std::max<uint32_t>(more, 2))) return false;
    array = region->data;
  }
  XieBoxesOf(array)[array->count++] = box;
  return true;
}

int Create(Photoflo *flo, FloElement *element) {
  return XieCreateElementPrivate(flo, element, sizeof(ClientROIState), false, false);
}

int Initialize(Photoflo *flo, FloElement *element) {
  ClientROIState &state = StateOf(element->runPrivate);
  state.region = XieRegionCreate(nullptr, 0);
  state.count = 0;
  if (!state.region) return XieElementFailure(flo, element, FloErrorAlloc);
  return XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
}

// The valid region written as the band's one strip.
int EmitRecord(Photoflo *flo, ElementPrivate *ep, XieRegion *region) {
  bool overlap;
  if (!XieRegionValidate(region, &overlap)) return XieElementFailure(flo, ep->element, FloErrorAlloc);
  CheckedSize size = XieROIRecordSize(region);
  if (!size.fits(XieMaxStripBytes)) return XieElementFailure(flo, ep->element, FloErrorAlloc);
  ElementBandState &out = ep->outputs[0];
  out.current = 0;
  uint8_t *record = XieGetDestLines(flo, ep, &out, uint32_t(size.value()), 0);
  if (!record) return 0;
  XieWriteROIRecord(region, record);
  XieListLast<XieStrip>(out.strips)->final = 1;
  out.final = 1;
  out.current = uint32_t(size.value());
  XieForwardDestStrips(flo, ep, &out);
  return 1;
}

int Activate(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ClientROIState &state = StateOf(ep);
  ElementBandState &in = ep->inputs[0].bands[0];
  if (!(ep->openOutputs & 1)) {
    in.current = in.availEnd;
    XieReleaseSrcLines(flo, ep, &in);
    return 1;
  }
  uint32_t expected = XieField32(element, 4);
  while (state.count < expected) {
    const uint8_t *rectangle = XieGetSrcLines(flo, ep, &in, RectangleBytes, 0);
    if (!rectangle) break;
    XieBox box;
    if (XieRectToBox(rectangle, &box) && !AddBox(state.region, box, expected))
      return XieElementFailure(flo, element, FloErrorAlloc);
    state.count++;
    in.current += RectangleBytes;
  }
  if (FloFailed(flo)) return 0;
  if (state.count < expected && !in.final) {
    // The partial rectangle stays queued; the band waits for more.
    XieReleaseSrcLines(flo, ep, &in);
    in.threshold = in.queued + 1;
    in.inputState->ready &= uint8_t(~1u);
    return 1;
  }
  if (state.count < expected) {
    XieSetElementFloValueError(flo, element, expected);
    return 0;
  }
  in.threshold = 1;
  in.current = in.availEnd;
  XieReleaseSrcLines(flo, ep, &in);
  return EmitRecord(flo, ep, state.region);
}

int Reset(Photoflo *flo, FloElement *element) {
  if (ElementPrivate *ep = element->runPrivate) {
    ClientROIState &state = StateOf(ep);
    XieRegionDestroy(state.region);
    state.region = nullptr;
  }
  return XieResetElement(flo, element);
}

}  // namespace

const ElementOps ImportClientROIVector = {
    .create = Create, .initialize = Initialize, .activate = Activate, .reset = Reset, .destroy = XieDestroyElement};
