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

enum Limit { XMin, YMin, ZMin, XMax, YMax, ZMax };

// Axis a of NPC [lo, hi] onto CC [-1, 1] in N, and back in K.  A range that
// holds nothing (equal limits are accepted in view entries) maps as the
// whole 0..1.
void Axis(ddMatrix N, ddMatrix K, int a, float lo, float hi) {
  if (!(hi - lo > 0) || !std::isfinite(hi - lo)) lo = 0, hi = 1;
  N[a][a] = 2 / (hi - lo);
  N[a][3] = (hi + lo) / (lo - hi);
  K[a][a] = (hi - lo) / 2;
  K[a][3] = (hi + lo) / 2;
}

void ClipMatrices(uint16_t clipFlags, const float (&limits)[6], ddMatrix N, ddMatrix K) {
  PEXMatrixIdentity(N);
  PEXMatrixIdentity(K);
  bool xy = clipFlags & PEXClipXY, back = clipFlags & PEXClipBack, front = clipFlags & PEXClipFront;
  Axis(N, K, 0, xy ? limits[XMin] : 0, xy ? limits[XMax] : 1);
  Axis(N, K, 1, xy ? limits[YMin] : 0, xy ? limits[YMax] : 1);
  // Front clipping alone keeps z up to 1 from zmin, back clipping alone
  // z from 0 up to zmax.
  Axis(N, K, 2, front ? limits[ZMin] : 0, back ? limits[ZMax] : 1);
}

}  // namespace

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
