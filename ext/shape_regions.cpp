// A window's bounding and clip shapes: their defaults and the arithmetic
// that combines a source region into them.  The shapes live in the window's
// optional record, in window coordinates; the window code cuts the window's
// extents by them whenever the screen's reshape procedure runs.
#include "ext/shape.h"

#include "client.h"
#include "ext/extension_requests.h"
#include "screen.h"
#include "window.h"

BoxRegion *shapeDefaultBounding(WindowRecord *window) {
  long bw = window->borderWidth;
  RegionBox box = ClampedBox(-bw, -bw, window->drawable.width + bw, window->drawable.height + bw);
  return miRegionNew(&box, 1);
}

BoxRegion *shapeDefaultClip(WindowRecord *window) {
  RegionBox box = ClampedBox(0, 0, window->drawable.width, window->drawable.height);
  return miRegionNew(&box, 1);
}

BoxRegion *shapeOfKind(WindowRecord *window, uint8_t kind) {
  return kind == ShapeBounding ? WindowBoundingShape(window) : WindowClipShape(window);
}

namespace {

// The shape pointer of a kind; the window has its optional record.
BoxRegion *&ShapeSlot(WindowRecord *window, uint8_t kind) {
  return kind == ShapeBounding ? window->optional->boundingShape : window->optional->clipShape;
}

BoxRegion *EmptyRegion() { return miRegionNew(nullptr, 1); }

// The new shape from the old one and the source; a source that becomes the
// shape is taken from its owner.  False for an unknown operation.
bool Combine(uint8_t operation, BoxRegion *&shape, OwnedRegion &source, WindowRecord *window,
             ShapeDefaultMaker makeDefault) {
  switch (operation) {
    case ShapeSet:
      if (shape) miRegionFree(shape);
      shape = source.release();
      return true;
    case ShapeUnion:
      if (shape) miRegionUnite(shape, shape, source.get());
      return true;
    case ShapeIntersect:
      if (shape)
        miRegionIntersect(shape, shape, source.get());
      else
        shape = source.release();
      return true;
    case ShapeSubtract:
      if (!shape) shape = makeDefault(window);
      miRegionSubtract(shape, shape, source.get());
      return true;
    case ShapeInvert:
      if (shape)
        miRegionSubtract(shape, source.get(), shape);
      else
        shape = EmptyRegion();
      return true;
  }
  return false;
}

}  // namespace

int shapeApplyRegion(ClientRecord *client, WindowRecord *window, uint8_t kind, uint8_t operation,
                     OwnedRegion source, int xOffset, int yOffset, ShapeDefaultMaker makeDefault) {
  if (source && (xOffset || yOffset)) miRegionShift(source.get(), xOffset, yOffset);
  if (!window->parent) return FinishRequest(client, ErrorSuccess);
  if (!EnsureWindowOptional(window)) return ErrorBadAlloc;
  // No source (a Mask of None) removes the shape whatever the operation, so
  // that the default shape applies again.
  if (!source && operation <= ShapeInvert) operation = ShapeSet;
  bool known = Combine(operation, ShapeSlot(window, kind), source, window, makeDefault);
  if (!known) return FailRequest(client, ErrorBadValue, operation);
  window->drawable.screen->WindowReshape(window);
  shapeSendNotify(window, kind);
  return FinishRequest(client, ErrorSuccess);
}
