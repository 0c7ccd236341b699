// The shared stages every primitive goes through on its way to the screen:
// vertex transformation (to homogeneous clip coordinates, or to 16-bit
// device points), the model clipping half-spaces, the point and polyline
// clippers, the level-1 drawing and pick-test procedures, and the render
// procedures of the primitives built on them.
#pragma once
#include <cstdint>

#include "ext/pex/dd/matrix.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_forms.h"

struct GCRecord;
struct ddRenderer;

// Vertex types by coordinate part.
constexpr uint16_t DD_2D_FLOAT = 2;
constexpr uint16_t DD_2D_SHORT = 3;
constexpr uint16_t DD_3D_SHORT = 5;

// The two clipping modes: the model clipping half-spaces, or the clip
// volume -w <= x, y, z <= w.
enum class miClipMode : int { Model = 0, View = 1 };

// The vertex parts miFilterVertexAttributes keeps.
enum miVertexPart : uint16_t { miKeepCoordinates = 1, miKeepColour = 2, miKeepNormal = 4, miKeepEdge = 8 };

// Transforms every vertex of `in` by `matrix` into the output type, whose
// coordinate part is 4D float (into the next scratch header) or 2D 16-bit
// (into the context's device list).  Device conversion divides by w'
// (unless it is exactly 1), rounds 3D and 4D input half away from zero and
// truncates 2D input, limiting every value to the 16-bit range; a vertex
// whose w' is not positive or whose values are not finite is left out.
// `normals` may be null (the normal part is then dropped).  0, 1 for a
// combination of types it does not take (*out null), BadAlloc.
int miTransformVertices(miDDContext *context, const miVertexListSet *in, miVertexListSet **out, const ddMatrix matrix,
                        const ddMatrix normals, uint16_t outType);
// The context's mcClipPlanes brought to the current modelling transform.
int miUpdateModelClipPlanes(ddRenderer *renderer, miDDContext *context);
// 0, 1 (input not 4D), BadAlloc.
int miClipPointLists(miDDContext *context, miVertexListSet *in, miVertexListSet **out, miClipMode mode);
int miClipPolylines(miDDContext *context, miVertexListSet *in, miVertexListSet **out, miClipMode mode);
// Copies of the lists into the next scratch header: with only the parts
// asked for (and present), or unchanged.  0 or BadAlloc.
int miFilterVertexAttributes(miDDContext *context, miVertexListSet *in, miVertexListSet **out, uint16_t keep);
int miCopyVertexLists(miDDContext *context, miVertexListSet *in, miVertexListSet **out);

// The byte size of one vertex of a type and the offsets of its parts.
struct miVertexLayout {
  uint32_t size, colour, normal, edge;
  static miVertexLayout Of(uint16_t vertexType);
};

// Level 1: the GC updates and the ten procedures of the level-1 table
// (drawing set first, pick set second, each in slot order).
int miUpdateLineGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc);
int miUpdateEdgeGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc);
int miUpdateMarkerGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc);
int miUpdateTextGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc);
int miUpdateFillGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc);
// A GC's foreground becomes the pixel of an RGB float colour (through the
// current colour-approximation entry) when it differs; true when it changed.
bool miSetGCForeground(ddRenderer *renderer, miDDContext *context, GCRecord *gc, const ddColourSpecifier &colour);
// The colour level 1 draws in: the echo colour while echoing, else `own`.
const ddColourSpecifier &miEchoOr(const miDDContext *context, const ddColourSpecifier &own);
// Validates the GC against the renderer's drawable when their serial
// numbers differ.
void miValidateGC(ddRenderer *renderer, GCRecord *gc);
// A line or edge width as a GC line width: thin (0) up to 1.0 and for a
// width that is not a number, else truncated and limited to miMaxLineWidth.
uint16_t miGCLineWidth(float width);
constexpr uint16_t miMaxLineWidth = 1024;

int miGCPolylines(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
int miGCFillAreas(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets,
                  uint16_t shape, uint8_t noEdges);
int miGCTextStrokes(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
int miGCMarkers(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
int miGCTriangles(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets);
int miPickTestPolylines(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
int miPickTestFillAreas(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets,
                        uint16_t shape, uint8_t noEdges);
int miPickTestTextStrokes(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
int miPickTestMarkers(ddRenderer *renderer, miDDContext *context, miVertexListSet *device);
int miPickTestTriangles(ddRenderer *renderer, miDDContext *context, miVertexListSet *device, miFacetList *facets);
// The drawing set and the pick set, as the context's level1 holds them.
extern const miLevel1Procs miLevel1DrawProcs;
extern const miLevel1Procs miLevel1PickProcs;

// The largest circle marker radius and the cells a cell array is drawn
// with along each side.
constexpr float miMaxMarkerScale = 16383.0f;
constexpr uint32_t miMaxCellArrayCells = 4096;

// Render procedures of the primitives.
int miRenderPolylines(ddRenderer *renderer, ddElement *element);
int miRenderMarkers(ddRenderer *renderer, ddElement *element);
int miRenderText(ddRenderer *renderer, ddElement *element);
int miRenderText2D(ddRenderer *renderer, ddElement *element);
int miRenderAnnotationText(ddRenderer *renderer, ddElement *element);
int miRenderAnnotationText2D(ddRenderer *renderer, ddElement *element);

// Annotation text's characters one by one as strokes in clip coordinates:
// the text faces the screen at the NPC point `at`, shifted by the form's
// offset, npcToCc taking NPC to clip coordinates.  A nonzero result of
// `each` ends the walk and is returned; otherwise 0 or an error of the
// layout.  Picking and drawing place the text alike.
using miCharacterStrokesProc = int (*)(ddRenderer *renderer, miDDContext *context, miVertexListSet *strokes,
                                       void *closure);
int miAnnotationStrokes(ddRenderer *renderer, const miAnnotationTextForm &form, bool three, const ddPoint4 &at,
                        const ddMatrix npcToCc, miCharacterStrokesProc each, void *closure);
// Whether a point in modelling coordinates lies inside every model clip
// plane of the context.
bool miInsideModelClip(const miDDContext *context, const float p[3]);
int miRenderCellArrays(ddRenderer *renderer, ddElement *element);
