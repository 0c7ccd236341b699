// Stored photoflos as resources: CreatePhotoflo builds one from its element
// list, DestroyPhotoflo frees it (ending a run quietly), ExecutePhotoflo
// runs it, ModifyPhotoflo replaces a range of its elements and
// RedefinePhotoflo replaces the whole graph; a graph the request could not
// build is reported as one Flo error and changes nothing.
#include "ext/extension_requests.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"
#include "request_io.h"

namespace {

constexpr uint32_t ElementListOffset = 12;

uint8_t *ElementList(ClientRecord *client) { return client->requestBuffer + ElementListOffset; }
uint32_t ElementListBytes(ClientRecord *client) { return client->requestLength * 4 - ElementListOffset; }

// The stored photoflo the request names, or null with the Photoflo error
// sent.
Photoflo *RequestPhotoflo(ClientRecord *client) {
  uint32_t id = RequestCard32(client, 4);
  auto *flo = static_cast<Photoflo *>(FindResourceByType(id, Xie.photofloType));
  if (!flo) XieSendResourceError(client, XieErrorPhotoflo, id);
  return flo;
}

// A request that needs the flo inactive: FloAccess sent when it runs.
bool RefuseWhileActive(ClientRecord *client, Photoflo *flo) {
  if (!(flo->flags & PhotofloActive)) return false;
  XieSendFloAccessError(client, flo);  // the run goes on
  return true;
}

// The end of a request that found a flo error: the Flo error is sent and
// the request itself succeeds.
int FinishWithFloError(ClientRecord *client, Photoflo *flo) {
  if (int error = XieSendFloError(client, flo)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

// The flo the request's element list builds, or null (BadAlloc, or the
// build's error sent and the flo freed).
Photoflo *BuildRequestFlo(ClientRecord *client, uint32_t id, int *result) {
  Photoflo *flo = XieBuildFlo(client, RequestCard16(client, 8), ElementList(client), ElementListBytes(client));
  if (!flo) {
    *result = FailRequest(client, ErrorBadAlloc, id);
    return nullptr;
  }
  flo->floId = id;
  if (!FloFailed(flo)) return flo;
  *result = FinishWithFloError(client, flo);
  XieDeletePhotoflo(flo, id);
  return nullptr;
}

}  // namespace

int XieDeletePhotoflo(void *value, ResourceId) {
  auto *flo = static_cast<Photoflo *>(value);
  if (flo->flags & PhotofloActive) XieAbortFlo(flo, flo->runClient, true);
  if (flo->managerOps) flo->managerOps->destroy(flo);
  XieFreeFloElements(flo);
  return 0;
}

int XieHandleCreatePhotoflo(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  int result = ErrorSuccess;
  Photoflo *flo = BuildRequestFlo(client, id, &result);
  if (!flo) return result;
  if (!AddResource(id, Xie.photofloType, flo)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleDestroyPhotoflo(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  if (Photoflo *flo = RequestPhotoflo(client)) ReleaseResourceOfType(flo->floId, Xie.photofloType, false);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleExecutePhotoflo(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  Photoflo *flo = RequestPhotoflo(client);
  if (!flo || RefuseWhileActive(client, flo)) return FinishRequest(client, ErrorSuccess);
  if (client->requestBuffer[8] & 1)
    flo->flags |= PhotofloNotify;
  else
    flo->flags &= uint8_t(~PhotofloNotify);
  XieClearFloError(flo);
  if (int error = XieExecuteFlo(client, flo)) return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleModifyPhotoflo(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  Photoflo *flo = RequestPhotoflo(client);
  if (!flo || RefuseWhileActive(client, flo)) return FinishRequest(client, ErrorSuccess);
  // A stored flo keeps the error of its last run until the next one: this
  // request reports only what it finds itself.
  XieClearFloError(flo);
  flo->reqClient = client;
  uint16_t start = RequestCard16(client, 8), count = RequestCard16(client, 10);
  uint32_t last = uint32_t(start) + count - 1;
  if (start == 0 || start > flo->elementCount)
    XieSetFloError(flo, start, 0, FloErrorSource);
  else if (last > flo->elementCount)
    XieSetFloError(flo, flo->elementCount, 0, FloErrorElement);
  else
    XieModifyFloElements(flo, start, uint16_t(last), ElementList(client), ElementListBytes(client));
  if (FloFailed(flo)) return FinishWithFloError(client, flo);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleRedefinePhotoflo(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  Photoflo *old = RequestPhotoflo(client);
  if (!old || RefuseWhileActive(client, old)) return FinishRequest(client, ErrorSuccess);
  uint32_t id = old->floId;
  int result = ErrorSuccess;
  Photoflo *flo = BuildRequestFlo(client, id, &result);
  if (!flo) return result;
  ReleaseResourceOfType(id, Xie.photofloType, false);
  if (!AddResource(id, Xie.photofloType, flo)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}
