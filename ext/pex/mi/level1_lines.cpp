// Level-1 lines: device polylines drawn through the line GC (a list with
// per-vertex colours segment by segment, each in its first vertex's
// colour) and text strokes through the text GC.
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/render_pipeline.h"
#include "gc.h"
#include "mi_zero_line_walk.h"
#include "x_protocol.h"

namespace {

constexpr uint16_t DeviceBare = DD_2D_SHORT;

bool HasColours(const miVertexListSet *set) { return (set->vertexType >> DD_VERT_COLOUR_SHIFT) & 7; }

// Every list with points as one PolyLine of bare device points.
int DrawBare(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, GCRecord *gc) {
  if (device->vertexType != DeviceBare)
    if (int error = miFilterVertexAttributes(context, device, &device, miKeepCoordinates)) return error;
  miValidateGC(renderer, gc);
  for (uint32_t i = 0; i < device->numLists; i++) {
    miVertexList &list = device->lists[i];
    if (list.numPoints)
      gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, int(list.numPoints),
                        reinterpret_cast<WirePoint *>(list.points));
  }
  return ErrorSuccess;
}

// Segment by segment, each in the colour of its first vertex (the line
// colour while highlighted).
int DrawColouredSegments(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, GCRecord *gc) {
  const miVertexLayout layout = miVertexLayout::Of(device->vertexType);
  bool highlighted = context->stateTop->filterFlags & PEXHighlighted;
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourRgbFloat;
  for (uint32_t i = 0; i < device->numLists; i++) {
    const miVertexList &list = device->lists[i];
    for (uint32_t k = 0; k + 1 < list.numPoints; k++) {
      const uint8_t *v = list.points + uint64_t(k) * layout.size;
      if (highlighted)
        colour = context->renderAttrs->lineColour;
      else
        std::memcpy(colour.value.components, v + layout.colour, sizeof colour.value.components);
      // The next primitive puts the line colour back.
      if (miSetGCForeground(renderer, context, gc, miEchoOr(context, colour))) context->flags |= miLineGCStale;
      miValidateGC(renderer, gc);
      WirePoint segment[2];
      std::memcpy(&segment[0], v, sizeof(WirePoint));
      std::memcpy(&segment[1], v + layout.size, sizeof(WirePoint));
      gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, 2, segment);
    }
  }
  return ErrorSuccess;
}

}  // namespace

int miGCPolylines(ddRenderer *renderer, miDDContext *context, miVertexListSet *device) {
  GCRecord *gc = context->gc[miLineGC];
  if (!gc || !renderer->drawable) return ErrorSuccess;
  if (context->flags & miLineGCStale) miUpdateLineGC(renderer, context, gc);
  if (HasColours(device)) return DrawColouredSegments(renderer, context, device, gc);
  return DrawBare(renderer, context, device, gc);
}

int miGCTextStrokes(ddRenderer *renderer, miDDContext *context, miVertexListSet *device) {
  GCRecord *gc = context->gc[miTextGC];
  if (!gc || !renderer->drawable) return ErrorSuccess;
  if (context->flags & miTextGCStale) miUpdateTextGC(renderer, context, gc);
  return DrawBare(renderer, context, device, gc);
}
