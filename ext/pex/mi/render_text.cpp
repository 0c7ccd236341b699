// Stroke text (Text, Text2D) and annotation text (AnnotationText and its 2D
// form): each character's glyph strokes placed by its character matrix,
// clipped as polylines and drawn by the level-1 text slot.  Annotation text
// lies in a plane facing the screen at its origin's NPC position, shifted
// by its offset, and is drawn only when the origin itself is visible.
#include "allocator.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/clip_planes.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/text_layout.h"
#include "x_protocol.h"

namespace {

// Frees the character records however the procedure ends.
struct LayoutOwner {
  miTextLayout layout;
  // Only the array of records is released; the glyphs that the records point at are left alone.
  ~LayoutOwner() { ServerFree(layout.characters); }
};

// The strokes of one character through the clip volume to level 1; 4D
// strokes in clip coordinates are given.
int DrawStrokes(ddRenderer *renderer, miDDContext *context, miVertexListSet *strokes) {
  if (int error = miClipPolylines(context, strokes, &strokes, miClipMode::View)) return error;
  // Strokes wholly outside the view are a success, and level 1 is not called for them.
  if (strokes->numLists == 0) return ErrorSuccess;
  // The type is given outright instead of merged into the old one, because glyph strokes carry
  // coordinates and neither colours nor normals.
  if (int error = miTransformVertices(context, strokes, &strokes, context->stateTop->ccToDc, nullptr, DD_2D_SHORT))
    return error;
  return context->level1.textStrokes(renderer, context, strokes);
}

// Where a string is placed: its origin and, for Text, its two direction
// vectors (none for Text2D).
struct TextPlacement {
  const float *origin;
  const float *vectors;
};

// Text: the character matrices are M's (modelling coordinates, clipped by
// the model clipping volume before mcToCc) or mcToCc x M's.
int DrawText(ddRenderer *renderer, const TextPlacement &placement, uint16_t numEncodings, const uint8_t *encodings) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *node = context->stateTop;
  uint64_t numChars = miCountCharacters(numEncodings, encodings);
  // Returns before the layout is made, so a string without characters allocates nothing.
  if (numChars == 0) return ErrorSuccess;
  LayoutOwner owner;
  miTextLayout &layout = owner.layout;
  if (int error = miLayoutText(renderer, context, numEncodings, encodings, numChars, &layout)) return error;
  ddMatrix M, Mc;
  if (placement.vectors)
    miTextMatrix3D(placement.origin, placement.vectors, *context->renderAttrs, layout.alignment, M, false);
  else
    miTextMatrix2D(placement.origin, *context->renderAttrs, layout.alignment, M, false);
  // The left operand applies first: M places the string in modelling coordinates, then mcToCc
  // takes it to clip coordinates.
  PEXMatrixMultiply(Mc, M, node->mcToCc);
  bool modelClip = node->attrs->modelClip == 0;
  if (modelClip)
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
  for (uint32_t k = 0; k < layout.count; k++) {
    const miVertexListSet &glyphStrokes = layout.characters[k].glyph->strokes;
    if (glyphStrokes.numLists == 0) continue;  // a space only moves the origin
    ddMatrix C;
    // With model clipping on, the strokes must stop in modelling coordinates, where the planes
    // are, so M is used and mcToCc follows after the clip. Otherwise Mc does both steps in one
    // pass over the points.
    miCharacterMatrix(modelClip ? M : Mc, miCharacterOrigin(layout, k), layout.expansion, C);
    miVertexListSet *strokes;
    // The glyph's own strokes are const input; the placed copy comes back through the local
    // pointer, which the clipping steps then redirect.
    if (int error = miTransformVertices(context, &glyphStrokes, &strokes, C, nullptr, DD_HOMOGENOUS_POINT))
      return error;
    if (modelClip) {
      if (int error = miClipPolylines(context, strokes, &strokes, miClipMode::Model)) return error;
      if (int error = miTransformVertices(context, strokes, &strokes, node->mcToCc, nullptr, DD_HOMOGENOUS_POINT))
        return error;
    }
    if (int error = DrawStrokes(renderer, context, strokes)) return error;
  }
  return ErrorSuccess;
}

}  // namespace

// The point is in modelling coordinates, and miUpdateModelClipPlanes has to run before the call so
// that the planes match the current transform. A point on a plane is inside: with vector (1, 0, 0)
// and d = 2, x = 2 passes and x = 1.5 fails. With no planes every point is inside.
bool miInsideModelClip(const miDDContext *context, const float p[3]) {
  const PEXTypedList *planes = context->mcClipPlanes;
  for (uint32_t i = 0; i < planes->count; i++) {
    const ddHalfSpace &h = PEXTypedListItems<ddHalfSpace>(planes)[i];
    if (h.vector[0] * p[0] + h.vector[1] * p[1] + h.vector[2] * p[2] < h.d) return false;
  }
  return true;
}

namespace {

bool InsideClipVolume(const ddPoint4 &o) {
  const float p[4] = {o.x, o.y, o.z, o.w};
  // The planes are tested on the homogeneous point, without dividing by w first; one plane with
  // the point outside settles it.
  for (int i = 0; i < miClipVolumePlanes; i++)
    if (miClipPlane::Outside(miVolumePlane(i).Distance(p))) return false;
  return true;
}

// The connecting line from the origin to the offset point, in the line GC.
int DrawConnector(ddRenderer *renderer, const ddPoint4 &o, const float offset[3]) {
  miDDContext *context = renderer->ddContext;
  float points[2][4] = {{o.x, o.y, o.z, o.w}, {o.x + offset[0], o.y + offset[1], o.z + offset[2], o.w}};
  // Two points of four floats, 32 bytes, on this stack frame. The separate pointer `lines` lets
  // the clipper put its result there without touching `line`.
  miVertexList list = {2, sizeof points, reinterpret_cast<uint8_t *>(points)};
  miVertexListSet line = {DD_HOMOGENOUS_POINT, 0, 1, 1, &list}, *lines = &line;
  if (int error = miClipPolylines(context, lines, &lines, miClipMode::View)) return error;
  if (lines->numLists == 0) return ErrorSuccess;
  if (int error = miTransformVertices(context, lines, &lines, context->stateTop->ccToDc, nullptr, DD_2D_SHORT))
    return error;
  return context->level1.polylines(renderer, context, lines);
}

enum class Dimensions { Two, Three };

// Gives DrawStrokes the signature that miAnnotationStrokes calls for each character; the closure
// is not needed.
int DrawCharacterStrokes(ddRenderer *renderer, miDDContext *context, miVertexListSet *strokes, void *) {
  return DrawStrokes(renderer, context, strokes);
}

int DrawAnnotation(ddRenderer *renderer, const miAnnotationTextForm &form, Dimensions dimensions) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *node = context->stateTop;
  const bool three = dimensions == Dimensions::Three;
  // Both dimensions share one form type; for the 2D element its third components are not read and
  // z is 0.
  const float origin[3] = {form.origin[0], form.origin[1], three ? form.origin[2] : 0.0f};
  const float given[3] = {form.offset[0], form.offset[1], three ? form.offset[2] : 0.0f};
  if (node->attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    // Model clipping decides on the origin alone: the string is dropped whole or kept whole, and
    // its strokes are never cut by the model planes.
    if (!miInsideModelClip(context, origin)) return ErrorSuccess;
  }
  const ddPoint4 p = {origin[0], origin[1], origin[2], 1};
  ddPoint4 o, on;
  PEXTransformPoint4(p, node->mcToCc, &o);
  // The origin also decides for the view. The strokes of a visible origin are still clipped one
  // character at a time in DrawStrokes.
  if (!InsideClipVolume(o)) return ErrorSuccess;
  ddMatrix mcToNpc;
  PEXMatrixMultiply(mcToNpc, node->mcToWc, node->wcToNpc);
  PEXTransformPoint4(p, mcToNpc, &on);
  if (int error = miAnnotationStrokes(renderer, form, three, on, node->npcToCc, DrawCharacterStrokes, nullptr))
    return error;
  // miAnnotationStrokes also reports success for a string without characters, so the count is
  // tested again; otherwise an empty string could still get a connecting line.
  if (miCountCharacters(form.numEncodings, form.encodings) == 0) return ErrorSuccess;
  // A displacement takes only the scales of npcToCc, not its translation. With a scale of 2, an
  // offset of 0.1 becomes 0.2. miAnnotationStrokes scales the same way, so the line ends where the
  // text was shifted to.
  const float offset[3] = {given[0] * node->npcToCc[0][0], given[1] * node->npcToCc[1][1],
                           given[2] * node->npcToCc[2][2]};
  constexpr int16_t Connected = 2;
  if (context->renderAttrs->atextStyle == Connected) return DrawConnector(renderer, o, offset);
  return ErrorSuccess;
}

}  // namespace

int miRenderText(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miTextForm>(element);
  return DrawText(renderer, {form->origin, form->vectors}, form->numEncodings, form->encodings);
}

int miRenderText2D(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miText2DForm>(element);
  // The null vectors make DrawText choose the 2D matrix.
  return DrawText(renderer, {form->origin, nullptr}, form->numEncodings, form->encodings);
}

int miRenderAnnotationText(ddRenderer *renderer, ddElement *element) {
  return DrawAnnotation(renderer, *miFormOf<miAnnotationTextForm>(element), Dimensions::Three);
}

int miRenderAnnotationText2D(ddRenderer *renderer, ddElement *element) {
  return DrawAnnotation(renderer, *miFormOf<miAnnotationTextForm>(element), Dimensions::Two);
}

// Hands the strokes of each character to `each` in clip coordinates, unclipped. `at` is the
// origin's NPC position, and npcToCc is a parameter, so the caller chooses the mapping. Visibility
// of the origin is not tested here; DrawAnnotation does that before the call.
int miAnnotationStrokes(ddRenderer *renderer, const miAnnotationTextForm &form, bool three, const ddPoint4 &at,
                        const ddMatrix npcToCc, miCharacterStrokesProc each, void *closure) {
  miDDContext *context = renderer->ddContext;
  const float origin[3] = {form.origin[0], form.origin[1], three ? form.origin[2] : 0.0f};
  const float given[3] = {form.offset[0], form.offset[1], three ? form.offset[2] : 0.0f};
  const float offset[3] = {given[0] * npcToCc[0][0], given[1] * npcToCc[1][1], given[2] * npcToCc[2][2]};
  uint64_t numChars = miCountCharacters(form.numEncodings, form.encodings);
  if (numChars == 0) return ErrorSuccess;
  LayoutOwner owner;
  miTextLayout &layout = owner.layout;
  if (int error = miLayoutAnnotationText(renderer, context, form.numEncodings, form.encodings, numChars, &layout))
    return error;
  ddMatrix M, A;
  // Fixed x and y directions in place of an element's own vectors, which keep the text plane
  // parallel to the screen.
  static const float Plane[6] = {1, 0, 0, 0, 1, 0};
  if (three)
    miTextMatrix3D(origin, Plane, *context->renderAttrs, layout.alignment, M, true);
  else
    miTextMatrix2D(origin, *context->renderAttrs, layout.alignment, M, true);
  // M places the text at the modelling origin, and T moves that point to `at`: with origin x 5 and
  // at.x 0.3 the shift is -4.7. The modelling transform thus moves the text but does not scale or
  // turn it.
  const ddMatrix T = {{1, 0, 0, at.x - origin[0]}, {0, 1, 0, at.y - origin[1]}, {0, 0, 1, at.z - origin[2]},
                      {0, 0, 0, 1}};
  PEXMatrixMultiply(A, M, T);
  PEXMatrixMultiply(A, A, npcToCc);
  // The offset is already in clip units, so it is added to the translation column after npcToCc;
  // added earlier it would be scaled twice.
  for (int i = 0; i < 3; i++) A[i][3] += offset[i];
  for (uint32_t k = 0; k < layout.count; k++) {
    const miVertexListSet &glyphStrokes = layout.characters[k].glyph->strokes;
    if (glyphStrokes.numLists == 0) continue;
    ddMatrix C;
    miCharacterMatrix(A, miCharacterOrigin(layout, k), layout.expansion, C);
    miVertexListSet *strokes;
    if (int error = miTransformVertices(context, &glyphStrokes, &strokes, C, nullptr, DD_HOMOGENOUS_POINT))
      return error;
    // Any non-zero result stops the string at this character and becomes the return value; the
    // owner still frees the layout.
    if (int result = each(renderer, context, strokes, closure)) return result;
  }
  return ErrorSuccess;
}
