// Photospaces, the homes of immediate photoflos: CreatePhotospace,
// DestroyPhotospace (which ends the runs inside quietly) and
// ExecuteImmediate, which builds a flo into a photospace and runs it; the
// flo lives until its one run ends.
#include "ext/extension_requests.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"
#include "request_io.h"

namespace {

// Keeps each photospace as a resource with a list of immediate photoflos. A flo joins the list
// before its run starts, and XieFinishFlo unlinks and frees it when the run ends. The list and
// floCount change together, here on entry and in XieFreeImmediateFlo on exit.
constexpr uint32_t ImmediateElementsOffset = 16;

}  // namespace

int XieDeletePhotospace(void *value, ResourceId) {
  auto *space = static_cast<Photospace *>(value);
  // Each abort ends in XieFreeImmediateFlo, which unlinks the flo and lowers floCount, so the loop
  // takes the first entry afresh.
  while (space->floCount && !XieListEmpty(space->flos)) {
    auto *flo = XieListFirst<Photoflo>(space->flos);
    XieAbortFlo(flo, flo->runClient, true);
  }
  XieCountedFree(space);
  return 0;
}

int XieHandleCreatePhotospace(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  auto *space = XieAllocZeroed<Photospace>();
  if (!space) return FailRequest(client, ErrorBadAlloc, id);
  space->id = id;
  XieListInit(space->flos);
  if (!AddResource(id, Xie.photospaceType, space)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleDestroyPhotospace(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (FindResourceByType(id, Xie.photospaceType))
    ReleaseResourceOfType(id, Xie.photospaceType, false);
  else
    XieSendResourceError(client, XieErrorPhotospace, id);
  return FinishRequest(client, ErrorSuccess);
}

// Photospace at 4, flo ID at 8, element count at 12, notify at 14, the
// elements from 16.
int XieHandleExecuteImmediate(ClientRecord *client) {
  // A request under 4 words would make the unsigned element byte count below wrap; exactly 4 words
  // give 0 bytes.
  if (client->requestLength < ImmediateElementsOffset / 4) return ErrorBadLength;
  uint32_t spaceId = RequestCard32(client, 4), floId = RequestCard32(client, 8);
  Photospace *space;
  // Refuses a flo ID already in use in this photospace, or an unknown photospace; the lookup sets
  // space on every path.
  if (XieLookupImmediateFlo(spaceId, floId, &space) || !space) {
    XieSendFloIdError(client, spaceId, floId);
    return FinishRequest(client, ErrorSuccess);
  }
  Photoflo *flo = XieBuildFlo(client, RequestCard16(client, 12), client->requestBuffer + ImmediateElementsOffset,
                              client->requestLength * 4 - ImmediateElementsOffset);
  if (!flo) return FailRequest(client, ErrorBadAlloc, floId);
  flo->space = space;
  // A non-zero spaceId makes XieFinishFlo free the flo, even when XieBuildFlo recorded an error
  // and the run never starts.
  flo->spaceId = spaceId;
  flo->floId = floId;
  if (client->requestBuffer[14] & 1) flo->flags |= PhotofloNotify;
  space->floCount++;
  XieListAppend(space->flos, *flo);
  // The run can end inside this call and free flo, so it must not be used afterwards.
  if (int error = XieExecuteFlo(client, flo)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}
