// The model clipping half-spaces in modelling coordinates: the volume the
// pipeline attributes hold (in world coordinates) carried back through the
// current modelling transform, redone only when the volume or the
// modelling transform changed since the last primitive.
#include <cmath>

#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/render_pipeline.h"
#include "x_protocol.h"

int miUpdateModelClipPlanes(ddRenderer *, miDDContext *context) {
  if (!(context->flags & miModelClipStale)) return ErrorSuccess;
  miDDStateNode *node = context->stateTop;
  if (context->flags & miInvMcToWcStale) {
    PEXMatrixCopy(node->mcToWc, context->invMcToWc);
    PEXMatrixInverseTranspose(context->invMcToWc);
    context->flags &= ~miInvMcToWcStale;
  }
  ddMatrix points, normals;  // the inverse of mcToWc, and its transpose
  PEXMatrixCopy(context->invMcToWc, points);
  PEXMatrixTranspose(points);
  PEXMatrixCopy(node->mcToWc, normals);
  PEXMatrixTranspose(normals);
  PEXTypedList *planes = context->mcClipPlanes;
  planes->count = 0;
  const PEXTypedList *volume = node->attrs->modelClipVolume;
  for (uint32_t i = 0; i < volume->count; i++) {
    ddHalfSpace h = PEXTypedListItems<ddHalfSpace>(volume)[i];
    ddPoint4 p;
    PEXTransformPoint4({h.point[0], h.point[1], h.point[2], h.point[3]}, points, &p);
    ddVector3 n;
    PEXTransformVector3({h.vector[0], h.vector[1], h.vector[2]}, normals, &n);
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length != 0) n = {n.x / length, n.y / length, n.z / length};
    h.point[0] = p.x, h.point[1] = p.y, h.point[2] = p.z, h.point[3] = p.w;
    h.vector[0] = n.x, h.vector[1] = n.y, h.vector[2] = n.z;
    h.d = n.x * p.x + n.y * p.y + n.z * p.z;
    if (PEXTypedListAdd(&h, 1, planes)) return ErrorBadAlloc;
  }
  context->flags &= ~miModelClipStale;
  return ErrorSuccess;
}
