// The attribute output commands with effects beyond one value: modelling
// transforms and their composites, model clip volumes, the view index,
// light state (a bounded set), the depth-cue index, parametric surface
// characteristics (their level values copied into the state), the current
// name set, and structure execution.
#include <bitset>
#include <cstring>

#include "allocator.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/attribute_ocs.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/mi/transforms.h"
#include "x_protocol.h"

namespace {

constexpr uint64_t BodyAt = 4;
constexpr uint16_t IntersectVolume = 2;
enum Compose : uint16_t { PreConcatenate = 0, PostConcatenate = 1, Replace = 2 };
constexpr uint32_t NameSetFilterChanges = 0x30003;

// A 4x4 matrix at `at`; a 2-D command's 3x3 values a..i become the rows
// (a, b, 0, c), (d, e, 0, f), (0, 0, 1, 0), (g, h, 0, i).
void ReadMatrix(const miCommand &c, uint64_t at, bool twoD, ddMatrix m) {
  if (!twoD) {
    for (int i = 0; i < 16; i++) m[i / 4][i % 4] = c.F(at + 4 * uint64_t(i));
    return;
  }
  float v[9];
  for (int i = 0; i < 9; i++) v[i] = c.F(at + 4 * uint64_t(i));
  const float rows[4][4] = {{v[0], v[1], 0, v[2]}, {v[3], v[4], 0, v[5]}, {0, 0, 1, 0}, {v[6], v[7], 0, v[8]}};
  std::memcpy(m, rows, sizeof rows);
}

// The modelling composites after a change of the local or global matrix.
void Recompose(miDDContext *context) {
  miDDStateNode *N = context->stateTop;
  PEXMatrixMultiply(N->mcToWc, N->attrs->localMat, N->attrs->globalMat);
  PEXMatrixMultiply(N->mcToCc, N->mcToWc, N->wcToCc);
  PEXMatrixMultiply(N->mcToDc, N->mcToCc, N->ccToDc);
  // The model clipping planes follow the modelling transform.
  context->flags |= miInvMcToWcStale | miInvWcToCcStale | miInvMcToCcStale | miModelClipStale;
}

bool HasLevels(int16_t pscType) { return pscType == PEXPSCMcLevelCurves || pscType == PEXPSCWcLevelCurves; }

// Replaces the list's contents; the old contents stay when it cannot grow.
int ReplaceList(PEXTypedList *list, const void *items, uint32_t n) {
  uint32_t old = list->count;
  list->count = 0;
  if (!PEXTypedListAdd(items, n, list)) return ErrorSuccess;
  list->count = old;
  return ErrorBadAlloc;
}

}  // namespace

int miSetLocalTransform(ddRenderer *renderer, ddElement *element) {
  miCommand c = miCommand::Of(ddElementForm(element));
  ddMatrix m;
  ReadMatrix(c, BodyAt + 4, element->elementType == miOCLocalTransform2D, m);
  ddMatrix &local = renderer->ddContext->stateTop->attrs->localMat;
  switch (c.U16(BodyAt)) {
    case PreConcatenate: PEXMatrixMultiply(local, m, local); break;
    case PostConcatenate: PEXMatrixMultiply(local, local, m); break;
    case Replace: PEXMatrixCopy(m, local); break;
    default: break;
  }
  Recompose(renderer->ddContext);
  return ErrorSuccess;
}

int miSetGlobalTransform(ddRenderer *renderer, ddElement *element) {
  miCommand c = miCommand::Of(ddElementForm(element));
  ReadMatrix(c, BodyAt, element->elementType == miOCGlobalTransform2D, renderer->ddContext->stateTop->attrs->globalMat);
  Recompose(renderer->ddContext);
  return ErrorSuccess;
}

int miSetModelClipVolume(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miModelClipVolumeForm>(element);
  miDDContext *context = renderer->ddContext;
  miDDStateNode *top = context->stateTop;
  PEXTypedList *volume = top->attrs->modelClipVolume;
  if (form->clipOperator != IntersectVolume) volume->count = 0;
  context->flags |= miModelClipStale;
  ddMatrix normals;
  PEXMatrixCopy(top->mcToWc, normals);
  PEXMatrixInverseTranspose(normals);
  const ddHalfSpace *given = PEXTypedListItems<ddHalfSpace>(form->halfSpaces);
  // The volume holds as many planes as the implementation advertises.
  for (uint32_t i = 0; i < form->halfSpaces->count && volume->count < PEXMaxModelClipPlanes; i++) {
    ddHalfSpace plane = given[i];
    const ddPoint4 point = {plane.origPoint[0], plane.origPoint[1], plane.origPoint[2], plane.origPoint[3]};
    ddPoint4 moved;
    PEXTransformPoint4(point, top->mcToWc, &moved);
    plane.point[0] = moved.x, plane.point[1] = moved.y, plane.point[2] = moved.z, plane.point[3] = moved.w;
    ddVector3 normal = {plane.origVector[0], plane.origVector[1], plane.origVector[2]}, turned;
    PEXTransformVector3(normal, normals, &turned);
    plane.vector[0] = turned.x, plane.vector[1] = turned.y, plane.vector[2] = turned.z;
    if (PEXTypedListAdd(&plane, 1, volume)) return ErrorBadAlloc;
  }
  return ErrorSuccess;
}

int miRestoreModelClip(ddRenderer *renderer, ddElement *) {
  miDDContext *context = renderer->ddContext;
  miDDStateNode *top = context->stateTop;
  context->flags |= miModelClipStale;
  if (!top->next) {
    top->attrs->modelClipVolume->count = 0;
    return ErrorSuccess;
  }
  return PEXTypedListCopy(top->next->attrs->modelClipVolume, top->attrs->modelClipVolume) ? ErrorBadAlloc
                                                                                          : ErrorSuccess;
}

int miSetViewIndex(ddRenderer *renderer, ddElement *element) {
  uint16_t index = miCommand::Of(ddElementForm(element)).U16(BodyAt);
  ddPipelineAttributes *attrs = renderer->ddContext->stateTop->attrs;
  if (index == attrs->viewIndex) return ErrorSuccess;
  attrs->viewIndex = index;
  miComputeViewTransform(renderer, renderer->ddContext);
  return ErrorSuccess;
}

// The union of the state and the enabled lights, less the disabled ones,
// in the order first seen, at most as many lights as are advertised.  Each
// index is looked up in a set of all 16-bit indices, so a long list costs
// one step per index.
int miSetLightState(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miLightStateForm>(element);
  PEXTypedList *state = renderer->ddContext->stateTop->attrs->lightState;
  uint16_t lights[PEXMaxLightStateIndices];
  uint32_t n = 0;
  std::bitset<65536> present, disabled;
  const uint16_t *old = PEXTypedListItems<uint16_t>(state);
  for (uint32_t i = 0; i < state->count && n < PEXMaxLightStateIndices; i++)
    if (!present[old[i]]) present.set(old[i]), lights[n++] = old[i];
  const uint16_t *enable = PEXTypedListItems<uint16_t>(form->enable);
  for (uint32_t i = 0; i < form->enable->count && n < PEXMaxLightStateIndices; i++)
    if (!present[enable[i]]) present.set(enable[i]), lights[n++] = enable[i];
  const uint16_t *disable = PEXTypedListItems<uint16_t>(form->disable);
  for (uint32_t i = 0; i < form->disable->count; i++) disabled.set(disable[i]);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; i++)
    if (!disabled[lights[i]]) lights[kept++] = lights[i];
  return ReplaceList(state, lights, kept);
}

int miSetDepthCueIndex(ddRenderer *renderer, ddElement *element) {
  miDDContext *context = renderer->ddContext;
  context->stateTop->attrs->depthCueIndex = miCommand::Of(ddElementForm(element)).U16(BodyAt);
  context->flags |= miDepthCueStale;
  return miRevalidateAttributes(renderer, context, PEXContentsChange(PEXDepthCueChange), 0, 0);
}

// The state keeps its own copy of the level values: an immediate command's
// element is freed as soon as it has run.
int miSetParaSurfCharacteristics(ddRenderer *renderer, ddElement *element) {
  auto *form = miFormOf<miPSCForm>(element);
  ddParaSurfCharacteristics next = {};
  next.pscType = form->pscType;
  if (form->pscType == PEXPSCIsoCurves) {
    auto *iso = static_cast<const miPSCIsoCurves *>(form->data);
    next.data.iso = {iso->placement, iso->uCount, iso->vCount};
  } else if (HasLevels(form->pscType)) {
    auto *level = static_cast<const miPSCLevelCurves *>(form->data);
    ddPSCLevelCurves &to = next.data.level;
    std::memcpy(to.origin, level->origin, sizeof to.origin);
    std::memcpy(to.direction, level->direction, sizeof to.direction);
    to.numLevels = level->numLevels;
    if (to.numLevels) {
      to.levels = static_cast<float *>(ServerAlloc(long(to.numLevels * sizeof(float))));
      if (!to.levels) return ErrorBadAlloc;
      std::memcpy(to.levels, level->levels, to.numLevels * sizeof(float));
    }
  }
  ddParaSurfCharacteristics &psc = renderer->ddContext->stateTop->attrs->psc;
  if (HasLevels(psc.pscType)) ServerFree(psc.data.level.levels);
  psc = next;
  return ErrorSuccess;
}

int miUpdateNameSet(ddRenderer *renderer, ddElement *element) {
  miCommand c = miCommand::Of(ddElementForm(element));
  ddNameBits &names = renderer->ddContext->stateTop->currentNameSet;
  bool add = element->elementType == miOCAddToNameSet;
  for (uint64_t at = BodyAt; at + 4 <= c.size; at += 4) {
    uint32_t name = c.U32(at);
    if (name >= PEXNameCount) continue;
    uint32_t bit = 1u << (name % 32);
    names.words[name / 32] = add ? names.words[name / 32] | bit : names.words[name / 32] & ~bit;
  }
  ddEvaluateNameSetFilters(renderer, renderer->ddContext, NameSetFilterChanges);
  return ErrorSuccess;
}

int miExecuteStructure(ddRenderer *renderer, ddElement *element) {
  return ddExecuteStructureRender(renderer, miFormOf<miExecuteStructureForm>(element)->structure);
}
