// The search procedures of the primitives: the current state's transforms
// are made to map the search cube onto the clip volume, then the render
// procedure of the element's type runs and the pick tests report whether
// anything was left.  Also what picking shares with searching: the box's
// axes onto the clip cube, the render procedure run, the log of the
// generalized drawing primitives.
#include "ext/pex/mi/search_primitives.h"

#include <algorithm>
#include <cmath>

#include "diagnostics.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_forms.h"
#include "generation.h"

namespace {

constexpr float SmallestDistance = 0.0001f;

}  // namespace

void miLogOncePerGeneration(const char *name, uint32_t *generation) {
  // Held one above the generation so that 0 means never.
  if (*generation == GenerationNumber + 1) return;
  *generation = GenerationNumber + 1;
  PrintError("%s", name);
}

void miRunRenderProcedure(ddRenderer *renderer, ddElement *element) {
  if (auto render = miOCProcTables[element->elementType].render) render(renderer, element);
}

void miMapAxisOntoClip(ddMatrix matrix, int axis, float low, float high, miAxisWithoutExtent without) {
  if (!(high - low >= 2 * SmallestDistance)) {
    if (without == miAxisWithoutExtent::Skip && !(high > low)) return;
    if (without == miAxisWithoutExtent::Widen) {
      const float centre = low / 2 + high / 2;
      if (!std::isfinite(centre)) return;
      const float half = std::max(SmallestDistance, std::fabs(centre) * 1e-6f);
      low = centre - half;
      high = centre + half;
    }
  }
  matrix[axis][axis] = 2 / (high - low);
  matrix[axis][3] = (high + low) / (low - high);
}

void miSearchBox(const miDDContext *context, float box[6]) {
  float d = context->searchDistance > 0 ? context->searchDistance : SmallestDistance;
  for (int i = 0; i < 3; i++) {
    box[i] = context->searchPosition[i] - d;
    box[i + 3] = context->searchPosition[i] + d;
  }
}

void miSearchBoxMatrix(const float box[6], ddMatrix matrix) {
  PEXMatrixIdentity(matrix);
  if (box[0] == box[3]) return;
  // A position too large for its distance leaves no extent: no scale.
  for (int i = 0; i < 3; i++) miMapAxisOntoClip(matrix, i, box[i], box[i + 3], miAxisWithoutExtent::Skip);
}

int miSearchPrimitive(ddRenderer *renderer, ddElement *element) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *state = context->stateTop;
  float box[6];
  miSearchBox(context, box);
  ddMatrix search;
  miSearchBoxMatrix(box, search);
  PEXMatrixMultiply(state->wcToCc, state->wcToNpc, search);
  PEXMatrixMultiply(state->mcToCc, state->mcToWc, state->wcToCc);
  context->flags |= miInvWcToCcStale | miInvMcToCcStale;
  context->pickHit = 0;
  miRunRenderProcedure(renderer, element);
  if (context->pickHit == 1) context->searchStatus = uint16_t(ddSearchStatus::Found);
  context->pickHit = 0;
  return 0;
}

int miTestSearchGdp3d(ddRenderer *, ddElement *) {
  static uint32_t logged = 0;
  miLogOncePerGeneration("miTestSearchGdp3d\n", &logged);
  return 0;
}

int miSearchPickGdp2d(ddRenderer *, ddElement *) {
  static uint32_t logged = 0;
  miLogOncePerGeneration("miSearchPickGdp2d\n", &logged);
  return 0;
}
