// The pick procedures of the primitives: each makes the current state's
// transforms map the pick aperture onto the clip volume, then runs the
// render procedure of the element's type with the pick tests in the
// level-1 slots.  The aperture and view handling is what searching uses
// too, with the search cube for the aperture.
#include "ext/pex/mi/pick_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/clip_planes.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/mi/render_pipeline.h"
#include "ext/pex/mi/search_primitives.h"
#include "ext/pex/mi/text_layout.h"
#include "ext/pex/mi/transforms.h"
#include "x_protocol.h"

namespace {

// The view entry of the current view index (the default view without a
// view table).
struct CurrentView {
  miViewClipPart clip;
  ddMatrix matrix;
};

// Fills in a complete default first: no clip flags, limits 0..1 and an identity matrix. Without a
// view table that default is the answer, so callers need no special case.
void ViewOf(ddRenderer *renderer, CurrentView *view) {
  view->clip = {0, {0, 0, 0, 1, 1, 1}};
  PEXMatrixIdentity(view->matrix);
  ddLutHandle *views = renderer->lut[PEXViewLUT];
  if (!views) return;
  uint16_t status = 0;
  void *found = nullptr;
  ddLutEntryForRender(PEXViewLUT, views, renderer->ddContext->stateTop->attrs->viewIndex, &status, &found);
  auto *entry = static_cast<const miViewEntry *>(found);
  view->clip.clipFlags = entry->clipFlags;
  std::memcpy(view->clip.limits, entry->clipLimits, sizeof view->clip.limits);
  // PEXMatrixCopy takes its source first, whereas PEXMatrixMultiply takes its destination first.
  PEXMatrixCopy(entry->viewComposite, view->matrix);
}

// Gives either kind of aperture one layout, the three minima followed by the three maxima, which
// the clipping and matrix code below relies on.
void ApertureBox(const ddRenderer *renderer, float box[6]) {
  const miDDContext *context = renderer->ddContext;
  if (context->pickApertureType == PEXPickDCHitBox) {
    miDcHitBoxToNpc(renderer, box);
    return;
  }
  const ddNPCHitVolume &volume = context->pickAperture.npcHitVolume;
  for (int i = 0; i < 3; i++) box[i] = volume.min[i], box[i + 3] = volume.max[i];
}

// The state's transforms take modelling coordinates through the view onto
// the aperture's clip cube; false when the aperture misses the view.
bool AimAtAperture(ddRenderer *renderer, const CurrentView &view, ddMatrix aperture) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *state = context->stateTop;
  float box[6], clipped[6];
  ApertureBox(renderer, box);
  // A miss leaves here before any transform is written.
  if (miClipAperture(box, view.clip, clipped)) return false;
  miApertureMatrix(clipped, aperture);
  // The matrix applied first is the first factor. mcToNpc must be ready before mcToCc, which is
  // built from it.
  PEXMatrixMultiply(state->mcToNpc, state->mcToWc, view.matrix);
  PEXMatrixMultiply(state->wcToCc, view.matrix, aperture);
  PEXMatrixMultiply(state->mcToCc, state->mcToNpc, aperture);
  // Inverses kept from the earlier matrices no longer match. The ccToDc inverse is included
  // because both callers set that matrix to identity.
  context->flags |= miInvWcToCcStale | miInvMcToCcStale | miInvCcToDcStale;
  return true;
}

// Run on the strokes that miAnnotationStrokes produces. Clipping redirects strokes to the clipped
// set, so numLists counts what survives inside the aperture. Returns 0 for nothing left, 1 for a
// hit, or a clipping error.
int HitWhenAnyStrokeLeft(ddRenderer *, miDDContext *context, miVertexListSet *strokes, void *) {
  if (int error = miClipPolylines(context, strokes, &strokes, miClipMode::View)) return error;
  return strokes->numLists ? 1 : 0;
}

// Shares one int with the error codes, so PickAnnotation tests for it before passing a result on
// as an error.
constexpr int Hit = 1;

// Tests run from cheap to costly: model clipping of the origin, the origin against the view, an
// empty string, the aperture, and last the strokes.
int PickAnnotation(ddRenderer *renderer, ddElement *element, bool three) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *state = context->stateTop;
  const auto &form = *miFormOf<miAnnotationTextForm>(element);
  const float origin[3] = {form.origin[0], form.origin[1], three ? form.origin[2] : 0.0f};
  // Cleared first, so that each early return below means no hit.
  context->pickHit = 0;
  // The value 0 is the one that turns model clipping on. The planes are brought up to date before
  // the origin, still in modelling coordinates, is tested against them.
  if (state->attrs->modelClip == 0) {
    if (int error = miUpdateModelClipPlanes(renderer, context)) return error;
    if (!miInsideModelClip(context, origin)) return ErrorSuccess;
  }
  CurrentView view;
  ViewOf(renderer, &view);
  PEXMatrixIdentity(state->ccToDc);
  PEXMatrixMultiply(state->mcToNpc, state->mcToWc, view.matrix);
  ddPoint4 at;
  PEXTransformPoint4({origin[0], origin[1], origin[2], 1}, state->mcToNpc, &at);
  // The origin is held against the view's limits, not the aperture. Text whose origin lies outside
  // is not picked even if its characters reach inside; text whose origin is in view can be hit
  // away from it.
  if (miNpcOutcode(view.clip, at)) return ErrorSuccess;
  if (miCountCharacters(form.numEncodings, form.encodings) == 0) return ErrorSuccess;
  ddMatrix aperture;
  if (!AimAtAperture(renderer, view, aperture)) return ErrorSuccess;
  int result = miAnnotationStrokes(renderer, form, three, at, aperture, HitWhenAnyStrokeLeft, nullptr);
  if (result == Hit) {
    context->pickHit = 1;
    return ErrorSuccess;
  }
  return result;
}

}  // namespace

// Returns ErrorSuccess whether or not something was hit. The state's transforms stay aimed at the
// aperture afterwards; nothing here puts them back.
int miPickPrimitive(ddRenderer *renderer, ddElement *element) {
  miDDStateNode *state = renderer->ddContext->stateTop;
  PEXMatrixIdentity(state->ccToDc);
  CurrentView view;
  ViewOf(renderer, &view);
  ddMatrix aperture;
  if (!AimAtAperture(renderer, view, aperture)) return ErrorSuccess;
  miRunRenderProcedure(renderer, element);
  return ErrorSuccess;
}

int miPickAnnotationText(ddRenderer *renderer, ddElement *element) { return PickAnnotation(renderer, element, true); }

int miPickAnnotationText2D(ddRenderer *renderer, ddElement *element) {
  return PickAnnotation(renderer, element, false);
}

int miTestPickGdp3d(ddRenderer *, ddElement *) {
  static uint32_t logged = 0;
  miLogOncePerGeneration("miTestPickGdp3d\n", &logged);
  return ErrorSuccess;
}

int miTestPickGdp2d(ddRenderer *, ddElement *) {
  static uint32_t logged = 0;
  miLogOncePerGeneration("miTestPickGdp2d\n", &logged);
  return ErrorSuccess;
}

// With an x range of 0.4..0.6 and a view starting at 0.5, the result is 0.5..0.6. An aperture at
// 0.1..0.2 gives 0.5..0.2, which is empty, so 1 is returned.
int miClipAperture(const float box[6], const miViewClipPart &view, float result[6]) {
  // The aperture meets the volume the view's primitives are clipped to, so
  // that what is picked is what is drawn.
  float volume[6];
  miViewClipVolume(view.clipFlags, view.limits, volume);
  for (int i = 0; i < 3; i++) {
    result[i] = std::max(box[i], volume[i]);
    result[i + 3] = std::min(box[i + 3], volume[i + 3]);
  }
  for (int i = 0; i < 3; i++)
    if (!(result[i] <= result[i + 3])) return 1;
  return 0;
}

void miApertureMatrix(const float box[6], ddMatrix matrix) {
  PEXMatrixIdentity(matrix);
  // An axis range of 0.4..0.6, for instance, needs scale 10 and offset -5 to land on -1..1.
  for (int i = 0; i < 3; i++) miMapAxisOntoClip(matrix, i, box[i], box[i + 3], miAxisWithoutExtent::Widen);
}

// The distance is half the side of a square: x 100, y 50 and distance 5 give corners (95, 45) and
// (105, 55). Only x and y of the transformed corners are used, without dividing by w, so dcToNpc
// is taken to be affine and to keep the low corner low.
void miDcHitBoxToNpc(const ddRenderer *renderer, float box[6]) {
  const miDDContext *context = renderer->ddContext;
  const ddDCHitBox &hit = context->pickAperture.dcHitBox;
  const float x = hit.x, y = hit.y, d = hit.distance;
  ddPoint4 low, high;
  PEXTransformPoint4({x - d, y - d, 0, 1}, context->dcToNpc, &low);
  PEXTransformPoint4({x + d, y + d, 0, 1}, context->dcToNpc, &high);
  box[0] = low.x, box[1] = low.y, box[2] = renderer->viewport.minZ;
  box[3] = high.x, box[4] = high.y, box[5] = renderer->viewport.maxZ;
}

// Returns 0 for a point inside or exactly on the limits. With limits 0..1, the point (1.2, -0.1,
// 0.5) with w 1 gives 2 + 8 = 10. The clip flags are not consulted.
uint32_t miNpcOutcode(const miViewClipPart &view, const ddPoint4 &point) {
  const float *L = view.limits;
  // Tested before the division; 63 sets all six bits, so such a point counts as outside.
  if (!(point.w > 0)) return 63;  // no point of NPC
  const float x = point.x / point.w, y = point.y / point.w, z = point.z / point.w;
  uint32_t code = 0;
  if (x < L[0]) code |= 1;
  if (x > L[3]) code |= 2;
  if (y < L[1]) code |= 8;
  if (y > L[4]) code |= 4;
  if (z < L[2]) code |= 16;
  if (z > L[5]) code |= 32;
  return code;
}
