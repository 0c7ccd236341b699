// Level-1 surfaces: fill areas and triangle strips drawn through the fill
// GC (interiors, in a flat colour from the facets or the averaged vertex
// colours) and the edge GC (the visible edges).
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/scratch_lists.h"
#include "gc.h"
#include "mi_spans.h"
#include "mi_zero_line_walk.h"
#include "x_protocol.h"

namespace {

enum InteriorStyle : int16_t { Hollow = 1, Empty = 5 };
constexpr uint16_t UnknownShape = 3;

bool HasColours(const miVertexListSet *set) { return (set->vertexType >> DD_VERT_COLOUR_SHIFT) & 7; }
// While highlighted, facet and vertex colours are ignored and interiors take the surface colour.
bool Highlighted(const miDDContext *context) { return context->stateTop->filterFlags & PEXHighlighted; }
// Styles 1 to 4 draw an interior; Empty and values outside that range do not.
bool DrawsInterior(int16_t style) { return style >= Hollow && style < Empty; }
// Facets with only a normal do not count, because SetFillColour reads three colour floats from the
// start of the facet.
bool FacetsHaveColour(const miFacetList *facets) {
  return facets && facets->numFacets && facets->facetType != DD_FACET_NONE && facets->facetType != DD_FACET_NORM;
}

WirePoint *PointsOf(const miVertexList &list) { return reinterpret_cast<WirePoint *>(list.points); }

// A facet's colour as it is: only the means of vertex colours are limited
// to 1.0, where they are made.
ddColourSpecifier RgbFloat(const float *c) {
  ddColourSpecifier colour = {};
  colour.colourType = PEXColourRgbFloat;
  std::memcpy(colour.value.components, c, 3 * sizeof(float));
  return colour;
}

// Adds to `sum` without clearing it, so callers start it at zero and divide by their own count.
void AddColour(const uint8_t *vertex, const miVertexLayout &layout, float sum[3]) {
  float c[3];
  std::memcpy(c, vertex + layout.colour, sizeof c);
  for (int i = 0; i < 3; i++) sum[i] += c[i];
}

// One RGB float facet per colour, in the next facet header.
int FacetsOfColours(miDDContext *context, const float (*colours)[3], uint32_t count, miFacetList **out) {
  miFacetList *facets = miNextScratchFacets(context);
  // The checked product makes a count whose byte size overflows fail here, before anything is
  // copied.
  if (int error = miReserveFacets(facets, CheckedSize(count) * 12)) return error;
  facets->facetType = DD_FACET_RGBFLOAT;
  facets->numFacets = count;
  if (count) std::memcpy(facets->facets, colours, uint64_t(count) * 12);
  *out = facets;
  return ErrorSuccess;
}

// A fill area's one colour: the mean of its vertices' colours, leaving
// out the last vertex of each boundary (which repeats the first).
int AverageFacet(miDDContext *context, const miVertexListSet *device, miFacetList **out) {
  // The vertices must carry float colours. The loop compares k + 1 with the count because
  // numPoints - 1 would wrap around for an empty list; a list of one point adds nothing.
  const miVertexLayout layout = miVertexLayout::Of(device->vertexType);
  float sum[3] = {0, 0, 0};
  uint64_t n = 0;
  for (uint32_t i = 0; i < device->numLists; i++)
    for (uint32_t k = 0; k + 1 < device->lists[i].numPoints; k++, n++)
      AddColour(device->lists[i].points + uint64_t(k) * layout.size, layout, sum);
  float mean[1][3] = {{0, 0, 0}};
  // A channel that sums to 3.6 over three vertices has the mean 1.2 and is stored as 1.0. With no
  // vertices counted, the mean stays 0.
  for (int i = 0; i < 3 && n; i++) mean[0][i] = sum[i] / float(n) > 1.0f ? 1.0f : sum[i] / float(n);
  return FacetsOfColours(context, mean, 1, out);
}

// Takes the colour of the given facet, or the surface colour when the facets are null or
// colourless or the primitive is highlighted. In both cases the echo colour wins while echoing.
// `facet` must be below numFacets, as it is not checked here.
void SetFillColour(ddRenderer *renderer, miDDContext *context, GCRecord *gc, const miFacetList *facets,
                   uint32_t facet) {
  if (FacetsHaveColour(facets) && !Highlighted(context)) {
    const uint8_t *at = facets->facets + uint64_t(facet) * miFacetTypeBytes(facets->facetType);
    ddColourSpecifier colour = RgbFloat(reinterpret_cast<const float *>(at));
    if (miSetGCForeground(renderer, context, gc, miEchoOr(context, colour))) context->flags |= miFillGCStale;
    return;
  }
  miSetGCForeground(renderer, context, gc, miEchoOr(context, context->renderAttrs->surfaceColour));
}

// The order matters: splitting needs the edge flags, and the filter after it removes them to leave
// the bare points that PolyLine takes.
int DrawEdgeLists(ddRenderer *renderer, miDDContext *context, miVertexListSet *edges) {
  GCRecord *gc = context->gc[miEdgeGC];
  if (edges->vertexType & DD_VERT_EDGE)
    if (int error = miSplitAtInvisibleEdges(context, edges, &edges)) return error;
  if (edges->vertexType != DD_2D_SHORT)
    if (int error = miFilterVertexAttributes(context, edges, &edges, miKeepCoordinates)) return error;
  if (context->flags & miEdgeGCStale) miUpdateEdgeGC(renderer, context, gc);
  // Validation follows the update, which may have just changed the GC.
  miValidateGC(renderer, gc);
  for (uint32_t i = 0; i < edges->numLists; i++)
    if (edges->lists[i].numPoints)
      gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, int(edges->lists[i].numPoints),
                        PointsOf(edges->lists[i]));
  return ErrorSuccess;
}

// Triangle k of every strip with its own facet colour, numbered across
// the strips.
int TriangleColours(miDDContext *context, const miVertexListSet *device, miFacetList **out) {
  const miVertexLayout layout = miVertexLayout::Of(device->vertexType);
  // A strip of n vertices has n - 2 triangles, so strips of 4 and 5 vertices give 2 + 3 = 5
  // facets. Shorter strips are left out, as the unsigned subtraction would wrap around.
  CheckedSize count;
  for (uint32_t i = 0; i < device->numLists; i++)
    if (device->lists[i].numPoints >= 3) count = count + (device->lists[i].numPoints - 2);
  miFacetList *facets = miNextScratchFacets(context);
  if (int error = miReserveFacets(facets, count * 12)) return error;
  facets->facetType = DD_FACET_RGBFLOAT;
  facets->numFacets = uint32_t(count.value());
  auto *colours = reinterpret_cast<float (*)[3]>(facets->facets);
  // t is not reset between strips: with strips of 4 and 5 vertices, the second one starts at facet
  // 2. miGCTriangles counts in the same way, and the two loops must stay in step for each triangle
  // to find its colour.
  uint64_t t = 0;
  for (uint32_t i = 0; i < device->numLists; i++) {
    const miVertexList &strip = device->lists[i];
    for (uint32_t k = 0; k + 2 < strip.numPoints; k++, t++) {
      float sum[3] = {0, 0, 0};
      for (uint32_t j = k; j < k + 3; j++) AddColour(strip.points + uint64_t(j) * layout.size, layout, sum);
      // Each vertex colour weighs one third, and the mean is limited to 1.0 per channel.
      for (int c = 0; c < 3; c++) colours[t][c] = sum[c] / 3.0f > 1.0f ? 1.0f : sum[c] / 3.0f;
    }
  }
  *out = facets;
  return ErrorSuccess;
}

// Each vertex's flag governs two edges: bit 1 the one to the next vertex, bit 2 the one back to
// the vertex two before. In a strip of four, bit 1 covers 0-1, 1-2 and 2-3, and bit 2 covers 0-2
// and 1-3, so every edge is drawn at most once.
void DrawStripEdges(ddRenderer *renderer, miDDContext *context, const miVertexListSet *edges) {
  GCRecord *gc = context->gc[miEdgeGC];
  if (context->flags & miEdgeGCStale) miUpdateEdgeGC(renderer, context, gc);
  miValidateGC(renderer, gc);
  // Without edge flags no strip edge is drawn, whereas DrawEdgeLists then draws its lists whole.
  if (!(edges->vertexType & DD_VERT_EDGE)) return;
  const miVertexLayout layout = miVertexLayout::Of(edges->vertexType);
  for (uint32_t i = 0; i < edges->numLists; i++) {
    const miVertexList &strip = edges->lists[i];
    for (uint32_t j = 0; j < strip.numPoints; j++) {
      const uint8_t *v = strip.points + uint64_t(j) * layout.size;
      uint32_t flag;
      std::memcpy(&flag, v + layout.edge, 4);
      WirePoint segment[2];
      std::memcpy(&segment[0], v, sizeof(WirePoint));
      // The last vertex has no successor, so its bit 1 is ignored.
      if ((flag & 1) && j + 1 < strip.numPoints) {
        std::memcpy(&segment[1], v + layout.size, sizeof(WirePoint));
        gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, 2, segment);
      }
      // The first two vertices have nothing two places back; the test also keeps the read inside
      // the strip.
      if ((flag & 2) && j >= 2) {
        std::memcpy(&segment[1], v - 2 * uint64_t(layout.size), sizeof(WirePoint));
        gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, 2, segment);
      }
    }
  }
}

}  // namespace

int miGCFillAreas(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets,
                  uint16_t shape, uint8_t noEdges) {
  GCRecord *gc = context->gc[miFillGC];
  // Without a fill GC or a drawable, neither interior nor edges are drawn, and that is not an
  // error.
  if (!gc || !renderer->drawable) return ErrorSuccess;
  const miRenderAttrs &a = *context->renderAttrs;
  bool edges = a.edgeFlag && !noEdges;
  miVertexListSet *edgeList = device;
  // The interior pass works on the bare points, while the edges still need their flags, so they
  // get a copy made beforehand. With style Empty there is no interior pass and the list itself
  // will do.
  if (edges && a.intStyle != Empty)
    if (int error = miCopyVertexLists(context, device, &edgeList)) return error;
  if (context->flags & miFillGCStale) miUpdateFillGC(renderer, context, gc);
  if (DrawsInterior(a.intStyle)) {
    // Must come before the filter, which strips the vertex colours. The average takes the place of
    // any facets passed in.
    if (HasColours(device) && !Highlighted(context))
      if (int error = AverageFacet(context, device, &facets)) return error;
    if (device->vertexType != DD_2D_SHORT)
      if (int error = miFilterVertexAttributes(context, device, &device, miKeepCoordinates)) return error;
    // One colour serves all the boundaries, so it is set and validated once, ahead of the loop.
    SetFillColour(renderer, context, gc, facets, 0);
    miValidateGC(renderer, gc);
    // An unknown shape is drawn as complex, the one X shape that promises nothing about the
    // polygon.
    int fillShape = shape == UnknownShape ? ShapeComplex : shape;
    for (uint32_t i = 0; i < device->numLists; i++) {
      miVertexList &boundary = device->lists[i];
      if (!boundary.numPoints) continue;
      if (a.intStyle == Hollow)
        gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, int(boundary.numPoints), PointsOf(boundary));
      else
        gc->ops->FillPoly(renderer->drawable, gc, fillShape, CoordModeOrigin, int(boundary.numPoints),
                          PointsOf(boundary));
    }
  }
  // Edges come last so that they lie on top of the interior.
  return edges ? DrawEdgeLists(renderer, context, edgeList) : ErrorSuccess;
}

int miGCTriangles(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets) {
  // Tested ahead of the GC, so an empty set is reported even when there is nothing to draw on.
  if (device->numLists == 0) return miMalformed;
  GCRecord *gc = context->gc[miFillGC];
  if (!gc || !renderer->drawable) return ErrorSuccess;
  const miRenderAttrs &a = *context->renderAttrs;
  miVertexListSet *edgeList = device;
  if (a.edgeFlag)
    if (int error = miCopyVertexLists(context, device, &edgeList)) return error;
  if (context->flags & miFillGCStale) miUpdateFillGC(renderer, context, gc);
  if (DrawsInterior(a.intStyle)) {
    if (HasColours(device) && !Highlighted(context))
      if (int error = TriangleColours(context, device, &facets)) return error;
    if (device->vertexType != DD_2D_SHORT)
      if (int error = miFilterVertexAttributes(context, device, &device, miKeepCoordinates)) return error;
    // Evaluated after TriangleColours, which may have supplied the facets.
    bool perTriangle = FacetsHaveColour(facets) && !Highlighted(context);
    // Passing null facets selects the surface colour, set once for all triangles.
    if (!perTriangle) SetFillColour(renderer, context, gc, nullptr, 0);
    uint32_t t = 0;
    for (uint32_t i = 0; i < device->numLists; i++) {
      const WirePoint *p = PointsOf(device->lists[i]);
      for (uint32_t k = 0; k + 2 < device->lists[i].numPoints; k++, t++) {
        // Triangles beyond the last facet fall back to the surface colour: with two facets and
        // three triangles, the third gets it.
        if (perTriangle) SetFillColour(renderer, context, gc, t < facets->numFacets ? facets : nullptr, t);
        // Repeated for each triangle because the colour may have just changed.
        miValidateGC(renderer, gc);
        // The fourth point repeats the first, which closes the outline when the style is Hollow.
        WirePoint path[4] = {p[k], p[k + 1], p[k + 2], p[k]};
        if (a.intStyle == Hollow)
          gc->ops->PolyLine(renderer->drawable, gc, CoordModeOrigin, 4, path);
        else
          gc->ops->FillPoly(renderer->drawable, gc, ShapeConvex, CoordModeOrigin, 4, path);
      }
    }
  }
  // Drawn after all the triangles, so that no later interior covers an edge.
  if (a.edgeFlag) DrawStripEdges(renderer, context, edgeList);
  return ErrorSuccess;
}
