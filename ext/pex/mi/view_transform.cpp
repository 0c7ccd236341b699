// The view matrices of the top state level: world to NPC from the view
// entry, NPC to clipping coordinates from its clip limits (the limits
// become the cube -1..1 on the axes it clips), clipping to device
// coordinates through the context's NPC-to-device matrix, and the
// composites with the modelling transform.
#include <cmath>
#include <cstring>

#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/transforms.h"

namespace {

// Axis a of NPC [lo, hi] onto CC [-1, 1] in N, and back in K.
void Axis(ddMatrix N, ddMatrix K, int a, float lo, float hi) {
  N[a][a] = 2 / (hi - lo);
  N[a][3] = (hi + lo) / (lo - hi);
  K[a][a] = (hi - lo) / 2;
  K[a][3] = (hi + lo) / 2;
}

void ClipMatrices(uint16_t clipFlags, const float (&limits)[6], ddMatrix N, ddMatrix K) {
  PEXMatrixIdentity(N);
  PEXMatrixIdentity(K);
  float volume[6];
  miViewClipVolume(clipFlags, limits, volume);
  for (int a = 0; a < 3; a++) Axis(N, K, a, volume[a], volume[a + 3]);
}

}  // namespace

void miViewClipVolume(uint16_t clipFlags, const float limits[6], float volume[6]) {
  bool xy = clipFlags & PEXClipXY, back = clipFlags & PEXClipBack, front = clipFlags & PEXClipFront;
  // Front clipping alone keeps z up to 1 from zmin, back clipping alone
  // z from 0 up to zmax.
  const bool clips[6] = {xy, xy, front, xy, xy, back};
  for (int i = 0; i < 6; i++) volume[i] = clips[i] ? limits[i] : i < 3 ? 0.0f : 1.0f;
  // A range that holds nothing (equal limits are accepted in view entries)
  // is the whole 0..1.
  for (int a = 0; a < 3; a++)
    if (!(volume[a + 3] - volume[a] > 0) || !std::isfinite(volume[a + 3] - volume[a]))
      volume[a] = 0, volume[a + 3] = 1;
}

void miComputeViewTransform(ddRenderer *renderer, miDDContext *context) {
  miDDStateNode *N = context->stateTop;
  float limits[6] = {0, 0, 0, 1, 1, 1};
  PEXMatrixIdentity(N->wcToNpc);
  N->viewClipFlags = 0;
  if (ddLutHandle *views = renderer->lut[PEXViewLUT]) {
    uint16_t status = 0;
    void *found = nullptr;
    ddLutEntryForRender(PEXViewLUT, views, N->attrs->viewIndex, &status, &found);
    auto *view = static_cast<const miViewEntry *>(found);
    PEXMatrixCopy(view->viewComposite, N->wcToNpc);
    N->viewClipFlags = view->clipFlags;
    std::memcpy(limits, view->clipLimits, sizeof limits);
  }
  ddMatrix K;
  ClipMatrices(N->viewClipFlags, limits, N->npcToCc, K);
  PEXMatrixMultiply(N->ccToDc, K, context->npcToDc);
  PEXMatrixMultiply(N->wcToCc, N->wcToNpc, N->npcToCc);
  PEXMatrixMultiply(N->mcToWc, N->attrs->localMat, N->attrs->globalMat);
  PEXMatrixMultiply(N->mcToNpc, N->mcToWc, N->wcToNpc);
  PEXMatrixMultiply(N->mcToCc, N->mcToWc, N->wcToCc);
  PEXMatrixMultiply(N->mcToDc, N->mcToCc, N->ccToDc);
  context->flags |= miDepthCueStale | miInvWcToCcStale | miInvMcToCcStale | miLightingStale;
}
