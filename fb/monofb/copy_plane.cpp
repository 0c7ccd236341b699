// CopyPlane into depth-1 drawables: from a bitmap through CopyArea with the
// function adjusted to the GC's colours, from a colour drawable through the
// procedure its screen registered for copying one of its planes.
#include "diagnostics.h"
#include "monofb.h"
#include "privates.h"
#include "screen.h"

namespace {

struct CopyPlaneRegistry {
  int index;
  uint32_t generation;
};
CopyPlaneRegistry monofbCopyPlaneRegistry = {-1, 0};

monofbCopyPlaneProc RegisteredProc(ScreenRecord *screen) {
  if (monofbCopyPlaneRegistry.index < 0 || monofbCopyPlaneRegistry.generation != PrivateIndices.generation) return nullptr;
  return reinterpret_cast<monofbCopyPlaneProc>(screen->privates[monofbCopyPlaneRegistry.index]);
}

}  // namespace

bool monofbRegisterCopyPlane(ScreenRecord *screen, monofbCopyPlaneProc proc) {
  if (monofbCopyPlaneRegistry.index < 0 || monofbCopyPlaneRegistry.generation != PrivateIndices.generation) {
    int index = NextScreenPrivateIndex();
    if (index < 0) return false;
    monofbCopyPlaneRegistry = {index, PrivateIndices.generation};
  }
  screen->privates[monofbCopyPlaneRegistry.index] = reinterpret_cast<void *>(proc);
  return true;
}

BoxRegion *monofbCopyPlane(DrawableHeader *source, DrawableHeader *destination, GCRecord *gc, int sourceX,
                           int sourceY, int width, int height, int destinationX, int destinationY, uint32_t plane) {
  if (source->depth != 1) {
    monofbCopyPlaneProc proc = RegisteredProc(source->screen);
    if (!proc) FatalServerError("No copyPlane proc registered for depth %d\n", source->depth);
    return proc(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY, plane);
  }
  if (plane != 1) return nullptr;
  unsigned foreground = gc->foreground & 1, background = gc->background & 1;
  if (foreground == 1 && background == 0)
    return gc->ops->CopyArea(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY);
  uint8_t function = gc->function;
  // Background 1 under foreground 0 copies the inverted bits; equal colours
  // paint the one colour wherever the area lies.
  gc->function = foreground == 0 && background == 1 ? monofbInverseRop[function & 15]
                                                     : monofbSimplifyRop(function, foreground);
  BoxRegion *exposed =
      gc->ops->CopyArea(source, destination, gc, sourceX, sourceY, width, height, destinationX, destinationY);
  gc->function = function;
  return exposed;
}
