// NPC to device coordinates: the renderer's NPC subvolume scaled uniformly
// into its viewport (or the whole drawable), y turned downwards while
// rendering, and the viewport and clip list as the clip of the rendering
// context's GCs.  Also the clip list as X rectangles, which the clear of
// BeginRendering and revalidation share.
#include <cmath>
#include <memory>

#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/transforms.h"
#include "gc.h"
#include "region.h"

namespace {

struct RegionFree {
  void operator()(BoxRegion *region) const { miRegionFree(region); }
};
using Region = std::unique_ptr<BoxRegion, RegionFree>;

struct RectanglesFree {
  void operator()(WireRectangle *rectangles) const { ServerFree(rectangles); }
};
using Rectangles = std::unique_ptr<WireRectangle, RectanglesFree>;

// 1 / range, or 0 for a range that is empty, inverted or not finite (the
// requests refuse those; a degenerate subvolume collapses instead of
// dividing by zero).
double Reciprocal(float range) { return range > 0 && std::isfinite(range) ? 1.0 / range : 0.0; }

// A box [x1, x2) x [y1, y2) in wide coordinates as an X rectangle inside
// the coordinate range; false when nothing of it is left.
bool BoxRectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, WireRectangle *rectangle) {
  RegionBox box = ClampedBox(long(x1), long(y1), long(x2), long(y2));
  if (box.x1 >= box.x2 || box.y1 >= box.y2) return false;
  *rectangle = {box.x1, box.y1, uint16_t(box.x2 - box.x1), uint16_t(box.y2 - box.y1)};
  return true;
}

}  // namespace

int miClipGCsToViewport(ddRenderer *renderer, DrawableHeader *drawable, miDDContext *context) {
  const ddRendererViewport &v = renderer->viewport;
  int32_t height = drawable->height;
  WireRectangle box = {0, 0, 0, 0};
  bool boxLeft = BoxRectangle(v.minX, height - int32_t(v.maxY), v.maxX, height - int32_t(v.minY), &box);
  if (renderer->clipList->count == 0) {
    for (GCRecord *gc : context->gc)
      if (gc) SetGCClipRectangles(gc, 0, 0, boxLeft ? 1 : 0, &box, OrderingYXBanded);
    return ErrorSuccess;
  }
  WireRectangle *list = nullptr;
  int count = 0;
  if (int error = miClipListRectangles(renderer->clipList, height, &list, &count)) return error;
  Rectangles owned(list);
  Region clip(miRegionFromRectangles(count, list, OrderingUnsorted));
  Region viewport(miRegionFromRectangles(boxLeft ? 1 : 0, &box, OrderingYXBanded));
  if (!clip || !viewport || !miRegionIntersect(clip.get(), clip.get(), viewport.get())) return ErrorBadAlloc;
  for (GCRecord *gc : context->gc)
    if (gc)
      if (int error = miSetGCClipRegion(gc, clip.get())) return error;
  return ErrorSuccess;
}

int miClipListRectangles(const PEXTypedList *clipList, int32_t height, WireRectangle **rectangles, int *count) {
  *rectangles = nullptr;
  *count = 0;
  if (clipList->count == 0) return ErrorSuccess;
  CheckedSize bytes = CheckedSize(clipList->count) * sizeof(WireRectangle);
  if (!bytes.fits()) return ErrorBadAlloc;
  auto *out = static_cast<WireRectangle *>(ServerAlloc(long(bytes.value())));
  if (!out) return ErrorBadAlloc;
  int kept = 0;
  for (uint32_t i = 0; i < clipList->count; i++) {
    const ddDeviceRect &r = PEXTypedListItems<ddDeviceRect>(clipList)[i];
    if (r.xmin > r.xmax || r.ymin > r.ymax) continue;
    if (BoxRectangle(r.xmin, int64_t(height) - r.ymax, int64_t(r.xmax) + 1, int64_t(height) - r.ymin + 1, &out[kept]))
      kept++;
  }
  *rectangles = out;
  *count = kept;
  return ErrorSuccess;
}

int miSetGCClipRegion(GCRecord *gc, const BoxRegion *region) {
  BoxRegion *copy = miRegionNew(nullptr, 1);
  if (!copy) return ErrorBadAlloc;
  if (!miRegionAssign(copy, const_cast<BoxRegion *>(region))) {
    miRegionFree(copy);
    return ErrorBadAlloc;
  }
  gc->clipOrigin = {0, 0};
  gc->serialNumber |= GCSerialChanged;
  gc->changedMask |= GCClipXOrigin | GCClipYOrigin;
  gc->funcs->ReplaceClip(gc, ClipRegion, copy, 0);
  if (gc->funcs->ChangeGC) gc->funcs->ChangeGC(gc, GCClipXOrigin | GCClipYOrigin | GCClipMask);
  return ErrorSuccess;
}

int miComputeNpcToDcTransform(ddRenderer *renderer, DrawableHeader *drawable, ddMatrix M, miDDContext *context) {
  const ddNpcSubvolume &npc = renderer->npcSubvolume;
  const ddRendererViewport &v = renderer->viewport;
  PEXMatrixIdentity(M);
  bool rendering = context && renderer->traversalPurpose == PEXTraverseRender;
  bool picking = !context || renderer->traversalPurpose == PEXTraversePick;
  double height = drawable ? drawable->height : 0;
  double sx = Reciprocal(npc.max[0] - npc.min[0]), sy = Reciprocal(npc.max[1] - npc.min[1]);
  double sz = Reciprocal(npc.max[2] - npc.min[2]);
  double tx = 0, ty = 0;
  if (v.useDrawable) {
    sx *= drawable ? drawable->width : 0;
    sy *= height;
    ty = rendering ? height : 0;
  } else {
    int32_t w = int32_t(v.maxX) - v.minX, h = int32_t(v.maxY) - v.minY;
    sx *= w;
    sy *= h;
    tx = v.minX;
    ty = rendering ? (drawable ? height - v.minY : 0) : v.minY;
    if (rendering && drawable)
      if (int error = miClipGCsToViewport(renderer, drawable, context)) return error;
  }
  double s = sx < sy ? sx : sy;
  M[0][0] = float(s);
  M[0][3] = float(tx - s * npc.min[0]);
  M[2][2] = float(sz);
  M[2][3] = float(-sz * npc.min[2]);
  if (picking) {
    M[1][1] = float(s);
    M[1][3] = float(ty - s * npc.min[1]);
  } else if (rendering) {
    M[1][1] = float(-s);
    M[1][3] = float(ty + s * npc.min[1]);
  }
  if (context) context->flags |= miInvCcToDcStale;
  return ErrorSuccess;
}
